// The home shell's settings dialog and update checks (kept apart from the user-list operations).
#include "homeshellstate.h"

#include "applyupdate.h"
#include "futureutil.h"
#include "settingsdialogstate.h"
#include "updatecheck.h"
#include "updatedialogstate.h"

namespace zelvani {

namespace {

// Snack durations in milliseconds; the failure messages stay up longer.
constexpr int kUpToDateSnackMs = 3000;
constexpr int kCheckFailedSnackMs = 4000;
constexpr int kInstallFailedSnackMs = 6000;

} // namespace

void HomeShellState::openSettingsDialog()
{
    // The dialog deletes itself once closed; the receiver of settingsDialogOpened shows it.
    auto *dialog = new SettingsDialogState(this, this);
    connect(dialog, &SettingsDialogState::closed, dialog, &QObject::deleteLater);
    Q_EMIT settingsDialogOpened(dialog);
}

void HomeShellState::runSilentUpdateCheck()
{
    // Nothing runs without an update context. A stored install failure is shown even though the
    // check that follows is silent.
    if (!m_updateContext)
        return;
    // An installer run that failed put the old release back and restarted it: say so once.
    if (const auto failure = platform::takeInstallFailure(m_updateContext->stagingDir())) {
        Q_EMIT snackBarHidden();
        Q_EMIT snackBarRequested(QStringLiteral("The update could not be installed: ") + *failure, kInstallFailedSnackMs);
    }
    checkForUpdates(true);
}

void HomeShellState::checkForUpdates(bool silent)
{
    // updateCheckRunning keeps checks from overlapping. It is cleared on every path except the
    // dialog path, where the dialog's close clears it.
    if (m_updateCheckRunning || !m_updateContext || !m_store)
        return;
    setUpdateCheckRunning(true);
    fetchUpdateManifest(m_store->serverUrl(), m_updateContext->manifestDeadlineMs)
        .then(this, [this, silent](QFuture<UpdateCheckResult> done) {
            UpdateCheckResult result;
            try {
                // result() rethrows a failure stored in the future; a silent check drops it
                // without a message.
                result = done.result();
            } catch (...) {
                setUpdateCheckRunning(false);
                if (!silent)
                    reportUpdateCheckFailure(std::current_exception());
                return;
            }
            if (isUpdateAvailable(result)) {
                // A silent check opens the dialog only for a forced offer or one above the skipped
                // build. E.g. with skipped build 5, an offer of 5 stays quiet and an offer of 6
                // opens the dialog.
                if (!silent || result.force || m_store->skippedUpdateBuild() < result.offeredBuild) {
                    showUpdateDialog(result);
                    return;
                }
            } else if (!silent) {
                Q_EMIT snackBarHidden();
                Q_EMIT snackBarRequested(QStringLiteral("You are up to date (v%1).").arg(result.installedVersion),
                                         kUpToDateSnackMs);
            }
            setUpdateCheckRunning(false);
        });
}

void HomeShellState::reportUpdateCheckFailure(std::exception_ptr error)
{
    Q_EMIT snackBarHidden();
    Q_EMIT snackBarRequested(errorMessage(error), kCheckFailedSnackMs);
}

void HomeShellState::showUpdateDialog(const UpdateCheckResult &result)
{
    const int offeredBuild = result.offeredBuild;
    // Skipping queues the write. beforeExit flushes both this shell's and the root state's queued
    // writes, so the store has them whenever the dialog calls it.
    auto skip = [this, offeredBuild] {
        queueWrite([store = QPointer(m_store), offeredBuild] {
            if (store)
                store->setSkippedUpdateBuild(offeredBuild);
        });
    };
    auto beforeExit = [this] {
        flushPendingWrites();
        if (m_rootState)
            m_rootState->flushPendingWrites();
    };
    auto *dialog = new UpdateDialogState(result, *m_updateContext, skip, beforeExit, this);
    // The running flag stays set while the dialog is open; its close clears it and deletes the
    // dialog later.
    connect(dialog, &UpdateDialogState::closed, this, [this, dialog] {
        setUpdateCheckRunning(false);
        dialog->deleteLater();
    });
    Q_EMIT updateDialogOpened(dialog);
}

} // namespace zelvani
