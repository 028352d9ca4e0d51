/*
 * Builds the settings dialog's content. Free functions turn the library, the guide's programme
 * count and the app version into label/value rows. The dialog state copies those rows once, at
 * construction, into QVariantMaps for QML. The switch properties and the actions forward to the
 * home shell through a QPointer, so after the shell is destroyed the reads return false and the
 * writes and actions do nothing.
 */
#include "settingsdialogstate.h"

#include "epgguide.h"
#include "homeshellstate.h"

#include <QVariantMap>

namespace zelvani {

QString formatExpiryDate(const AccountInfo &account)
{
    if (!account.expiresAt)
        return QStringLiteral("Unlimited");
    // An English month table, so the date does not follow the system locale.
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = account.expiresAt->toLocalTime().date();
    // The month index runs from 0 to 11, the day is not padded, and the year is zero-padded to
    // four digits, so the 5th of March 2027 gives "5 Mar 2027".
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(months[date.month() - 1])).arg(date.year(), 4, 10, QLatin1Char('0'));
}

// Builds seven rows when the library has an account (Status, Expires, Connections first) and four
// otherwise (Library, Source, EPG, App). Only Connections and App are emphasised.
QList<InfoRow> settingsInfoRows(const PlaylistLibrary &library, qsizetype guideProgrammes, bool guideSyncing,
                                const QString &appVersion, int appBuild)
{
    QList<InfoRow> rows;
    if (library.account) {
        const AccountInfo &account = *library.account;
        rows.append({QStringLiteral("Status"), account.status, false});
        rows.append({QStringLiteral("Expires"), formatExpiryDate(account), false});
        rows.append({QStringLiteral("Connections"),
                     QStringLiteral("%1 / %2").arg(account.activeConnections).arg(account.maxConnections), true});
    }
    rows.append({QStringLiteral("Library"), QStringLiteral("%1 Live · %2 Movies · %3 Series")
                                                .arg(library.live.size()).arg(library.movies.size()).arg(library.series.size()),
                 false});
    QString source = library.isXtream ? QStringLiteral("Player API") : QStringLiteral("M3U");
    // Bytes are divided by 1048576 and shown with one decimal, so 5242880 bytes from the cache
    // reads "M3U · 5.0 MB (Cached)".
    source += QStringLiteral(" · ") + QString::number(double(library.sizeBytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (library.fromCache)
        source += QStringLiteral(" (Cached)");
    rows.append({QStringLiteral("Source"), source, false});
    QString guide;
    // Syncing is checked before the count, and a count below 1 shows "None".
    if (guideSyncing)
        guide = QStringLiteral("Syncing...");
    else if (guideProgrammes < 1)
        guide = QStringLiteral("None");
    else
        guide = QStringLiteral("%1 shows").arg(guideProgrammes);
    rows.append({QStringLiteral("EPG"), guide, false});
    rows.append({QStringLiteral("App"), QStringLiteral("v%1 (build %2)").arg(appVersion).arg(appBuild), true});
    return rows;
}

SettingsDialogState::SettingsDialogState(HomeShellState *shell, QObject *parent) : QObject(parent), m_shell(shell)
{
    // The shell, its library and the guide's count are read only here, so the shell and its
    // library must be non-null at construction. A null guide counts as 0 programmes.
    m_title = shell->sourceLabel();
    const GuidePtr guide = shell->guide();
    const auto rows = settingsInfoRows(*shell->library(), guide ? guide->programmeCount : 0, shell->guideSyncing(),
                                       shell->appVersion(), shell->appBuild());
    for (const InfoRow &row : rows)
        m_rows.append(QVariantMap{{QStringLiteral("label"), row.label},
                                  {QStringLiteral("value"), row.value},
                                  {QStringLiteral("emphasised"), row.emphasised}});
    // The switch block follows the shell; the rows above it stay as they were at opening.
    connect(shell, &HomeShellState::changed, this, &SettingsDialogState::switchesChanged);
}

bool SettingsDialogState::preferHls() const
{
    // m_shell becomes null once the shell is destroyed, and then every switch reads false.
    return m_shell && m_shell->preferHls();
}

void SettingsDialogState::setPreferHls(bool prefer)
{
    if (m_shell)
        m_shell->setPreferHls(prefer);
}

bool SettingsDialogState::hideOffline() const
{
    return m_shell && m_shell->hideOffline();
}

void SettingsDialogState::setHideOffline(bool hide)
{
    if (m_shell)
        m_shell->setHideOffline(hide);
}

bool SettingsDialogState::hideAdult() const
{
    return m_shell && m_shell->hideAdult();
}

void SettingsDialogState::setHideAdult(bool hide)
{
    if (m_shell)
        m_shell->setHideAdult(hide);
}

void SettingsDialogState::checkUpdates()
{
    if (m_shell)
        m_shell->checkForUpdates(false);
}

void SettingsDialogState::reloadPlaylist()
{
    if (m_shell)
        m_shell->reloadLibrary();
}

void SettingsDialogState::dialogClosed()
{
    // std::exchange returns the earlier flag, so closed is emitted only on the first call, however
    // many close paths call this.
    if (std::exchange(m_closed, true))
        return;
    Q_EMIT closed();
}

} // namespace zelvani
