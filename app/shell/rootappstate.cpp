/*
 * Holds the app-wide state above the home shell: the theme flag and the configured playlist
 * source, both read from the settings store at construction. A theme toggle changes the flag at
 * once and writes the store on the next event-loop turn, one write per batch of toggles.
 * configureSource validates its input and writes the source at once.
 */
#include "rootappstate.h"

#include <QTimer>
#include <QUrl>

namespace zelvani {

QString sourceUrlProblem(const QString &url, bool optional)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return optional ? QString() : QStringLiteral("Enter the playlist URL.");
    const QUrl parsed(text, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty()) {
        return optional ? QStringLiteral("The guide URL must start with http:// or https:// (or leave it empty).")
                        : QStringLiteral("The playlist URL must start with http:// or https://.");
    }
    return {};
}

RootAppState::RootAppState(SettingsStore *store, LoaderFactory loaderFactory, QObject *parent)
    : QObject(parent), m_store(store), m_loaderFactory(std::move(loaderFactory))
{
    // Any mode but Light counts as dark.
    m_dark = m_store->themeMode() != SettingsStore::ThemeMode::Light;
    if (m_store->hasPlaylistSource())
        m_source = m_store->playlistSource();
}

RootAppState::~RootAppState()
{
    flushPendingWrites();
}

void RootAppState::toggleThemeMode()
{
    m_dark = !m_dark;
    Q_EMIT themeModeChanged();
    // Only a pending flag is kept, not the value: the flush writes whatever m_dark holds then, so
    // two toggles before it fires write the starting mode back.
    if (m_themeWritePending)
        return;
    m_themeWritePending = true;
    QTimer::singleShot(0, this, &RootAppState::flushPendingWrites);
}

void RootAppState::flushPendingWrites()
{
    if (!m_themeWritePending)
        return;
    m_themeWritePending = false;
    m_store->setThemeMode(m_dark ? SettingsStore::ThemeMode::Dark : SettingsStore::ThemeMode::Light);
}

QString RootAppState::configureSource(const QString &label, const QString &playlistUrl, const QString &guideUrl)
{
    if (label.trimmed().isEmpty())
        return QStringLiteral("Enter a name for this playlist.");
    if (const QString problem = sourceUrlProblem(playlistUrl, false); !problem.isEmpty())
        return problem;
    if (const QString problem = sourceUrlProblem(guideUrl, true); !problem.isEmpty())
        return problem;
    // Stored trimmed, the same text the checks above judged.
    const PlaylistSource source{label.trimmed(), playlistUrl.trimmed(), guideUrl.trimmed()};
    m_store->setPlaylistSource(source);
    m_source = source;
    Q_EMIT sourceChanged();
    return {};
}

} // namespace zelvani
