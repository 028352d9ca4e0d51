/*
 * Drives one update offer for the dialog. downloadAndInstall starts the download, whose reports
 * and result come back to this object's thread; install then unpacks and launches the installer,
 * and the program exits after exitDelayMs. Each state change emits changed so QML rereads the
 * properties. m_busy blocks a second run, and a verified file is kept in m_downloadedFile, so a
 * retry after the protected-folder notice goes straight to install.
 */
#include "updatedialogstate.h"

#include "apperror.h"
#include "futureutil.h"
#include "updateinstall.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

namespace zelvani {

QString formatMegabytes(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("0 MB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

std::optional<double> downloadProgressFraction(const UpdateProgress &progress)
{
    if (progress.total < 1)
        return std::nullopt;
    // Clamped because received can pass a total taken from the manifest or a response header.
    return std::clamp(double(progress.received) / double(progress.total), 0.0, 1.0);
}

UpdateDialogState::UpdateDialogState(UpdateCheckResult result, UpdateContext context, std::function<void()> onLater,
                                     std::function<void()> beforeExit, QObject *parent)
    : QObject(parent), m_result(std::move(result)), m_context(std::move(context)), m_onLater(std::move(onLater)),
      m_beforeExit(std::move(beforeExit))
{
}

UpdateDialogState::~UpdateDialogState()
{
    // A download of a dialog that is gone has no one to report to.
    if (m_cancelFlag)
        *m_cancelFlag = true;
}

QString UpdateDialogState::sizeText() const
{
    return m_result.package && m_result.package->size > 0 ? formatMegabytes(m_result.package->size) : QString();
}

QString UpdateDialogState::stageText() const
{
    if (!m_progress)
        return {};
    if (m_progress->stage == u"downloading")
        return QStringLiteral("Downloading update...");
    if (m_progress->stage == u"verifying")
        return QStringLiteral("Verifying SHA-256 signature...");
    return QStringLiteral("Launching installer...");
}

double UpdateDialogState::progressFraction() const
{
    // -1 for verifying and installing too: they have no measurable fraction.
    if (!m_progress || m_progress->stage != u"downloading")
        return -1;
    return downloadProgressFraction(*m_progress).value_or(-1);
}

QString UpdateDialogState::progressAmount() const
{
    if (!m_progress || m_progress->stage != u"downloading" || m_progress->total <= 0)
        return {};
    return formatMegabytes(m_progress->received) + QStringLiteral(" / ") + formatMegabytes(m_progress->total);
}

void UpdateDialogState::downloadAndInstall()
{
    if (m_busy)
        return;
    if (!m_result.package) {
        m_error = QStringLiteral("No update package found for this device.");
        Q_EMIT changed();
        return;
    }
    m_busy = true;
    m_cancelRequested = false;
    m_error.reset();
    m_info.reset();
    // A verified file still on disk is installed again without a fresh download; one that has
    // vanished is forgotten and fetched anew.
    if (m_downloadedFile && QFile::exists(*m_downloadedFile)) {
        install(*m_downloadedFile);
        return;
    }
    m_downloadedFile.reset();
    // The manifest size is the first total, so the bar can show a fraction before the response
    // headers give the real length.
    m_progress = UpdateProgress{QStringLiteral("downloading"), 0, m_result.package->size};
    Q_EMIT changed();

    QPointer<UpdateDialogState> self(this);
    PackageDownloadOptions options;
    options.stagingDir = m_context.stagingDir();
    options.headDeadlineMs = m_context.packageHeadDeadlineMs;
    // Read by the download's own thread.
    m_cancelFlag = std::make_shared<std::atomic<bool>>(false);
    downloadUpdatePackage(
        *m_result.package, [flag = m_cancelFlag] { return flag->load(); },
        [self](const UpdateProgress &progress) {
            if (!self)
                return;
            self->m_progress = progress;
            Q_EMIT self->changed();
        },
        options)
        .then(this, [this](QFuture<QString> done) {
            try {
                m_downloadedFile = done.result();
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            install(*m_downloadedFile);
        });
}

void UpdateDialogState::install(const QString &file)
{
    m_progress = UpdateProgress{QStringLiteral("installing"), 0, 0};
    Q_EMIT changed();
    installUpdate(file, m_context).then(this, [this](QFuture<InstallResult> done) {
        InstallResult result;
        try {
            result = done.result();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        m_info = result.message;
        // Only the unwritable-folder case returns started false; unpack and launch failures throw
        // and end in fail instead.
        if (!result.started) {
            // The protected-folder notice: the downloaded file stays for "Install Update".
            m_busy = false;
            Q_EMIT changed();
            return;
        }
        Q_EMIT changed();
        // The installer waits for this process: end it cleanly, pending writes stored first.
        QTimer::singleShot(m_context.exitDelayMs, this, [this] {
            if (m_beforeExit)
                m_beforeExit();
            if (m_context.exit)
                m_context.exit(0);
        });
    });
}

void UpdateDialogState::fail(std::exception_ptr error)
{
    m_busy = false;
    m_error = errorMessage(error);
    Q_EMIT changed();
}

void UpdateDialogState::cancel()
{
    if (!m_busy || m_cancelRequested)
        return;
    m_cancelRequested = true;
    if (m_cancelFlag)
        *m_cancelFlag = true;
    Q_EMIT changed();
}

void UpdateDialogState::later()
{
    // A forced update has no Later, and Later is ignored during a run.
    if (m_busy || m_result.force)
        return;
    if (m_onLater)
        m_onLater();
    Q_EMIT closeRequested();
}

void UpdateDialogState::dialogClosed()
{
    // std::exchange lets closed fire only once, however many ways the dialog reports closing.
    if (std::exchange(m_closed, true))
        return;
    Q_EMIT closed();
}

} // namespace zelvani
