/*
 * Runs the home screen's state. It reads the user lists and switches from the settings store once.
 * It then starts the library load through the HomeLoader, follows it with a guide load, and reads
 * the installed version before a delayed silent update check. Each user edit replaces the held
 * list or flag with a new object, emits changed and queues a store write. Queued writes run
 * together on the next event-loop turn, or at once on a flush, on destruction and before closing.
 * A library load tries an Xtream client when the URL yields one and falls back to M3U, and only
 * the M3U failure becomes the error.
 */
#include "homeshellstate.h"

#include "applyupdate.h"
#include "apperror.h"
#include "futureutil.h"
#include "redaction.h"
#include "rootappstate.h"
#include "settingsdialogstate.h"
#include "updatecheck.h"
#include "updatedialogstate.h"

#include <QException>
#include <QLoggingCategory>

#include <chrono>

namespace zelvani {

namespace {

Q_LOGGING_CATEGORY(lcShell, "zelvani.shell")

qint64 steadyMicros()
{
    using namespace std::chrono;
    // The steady clock's epoch is unspecified, so only the difference between two readings means
    // anything; backRequested uses it that way.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The text form of whatever a failed future holds.
template<typename T>
std::optional<QString> failureText(QFuture<T> &future)
{
    // waitForFinished rethrows an exception stored in the future. An AppError keeps its own text,
    // any std::exception gets an "Exception: " prefix, and anything else gets the generic message.
    try {
        future.waitForFinished();
    } catch (const AppError &error) {
        return error.text();
    } catch (const std::exception &error) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Exception: The playlist could not be loaded.");
    }
    // A future that finished without throwing can still hold no value, as when it was cancelled;
    // that counts as a failure too, so callers call result() only after a nullopt.
    if (future.isCanceled() || future.resultCount() == 0)
        return QStringLiteral("Exception: The playlist could not be loaded.");
    return std::nullopt;
}

} // namespace

// Installs the steady clock and empty shared lists, so getters that dereference them (liveCount,
// favouriteCount, isFavourite) work before start. The store, source and loader stay unset until
// the other constructor or componentComplete gives them.
HomeShellState::HomeShellState(QObject *parent)
    : HomeShellInterface(parent), m_clock(steadyMicros), m_library(std::make_shared<PlaylistLibrary>()),
      m_favouriteIds(std::make_shared<QStringList>()), m_pinnedCategories(std::make_shared<QStringList>()),
      m_customFilters(std::make_shared<QList<CustomFilter>>())
{
    // The first progress shown, until loadLibrary replaces it; the empty fraction gives an
    // indeterminate bar.
    m_progress = {QStringLiteral("downloading"), QStringLiteral("Connecting to your playlist..."), std::nullopt};
    // startVersionCheck's timer only emits silentUpdateCheckDue; this connection turns that
    // emission into the check.
    connect(this, &HomeShellState::silentUpdateCheckDue, this, &HomeShellState::runSilentUpdateCheck);
}

// Does not call start, so the caller must. The loader's empty guide is held until a guide fetch
// succeeds.
HomeShellState::HomeShellState(SettingsStore *store, const PlaylistSource &source, std::unique_ptr<HomeLoader> loader,
                               QObject *parent)
    : HomeShellState(parent)
{
    m_store = store;
    m_source = source;
    m_loader = std::move(loader);
    m_guide = m_loader->emptyGuide();
}

HomeShellState::~HomeShellState()
{
    // Writes queued by the last changes still reach the store.
    flushPendingWrites();
}

void HomeShellState::setRootState(RootAppState *rootState)
{
    // Ignored once started, because the store, source and loader were already taken from the
    // earlier root state.
    if (m_rootState == rootState || m_started)
        return;
    m_rootState = rootState;
    Q_EMIT changed();
}

void HomeShellState::componentComplete()
{
    // Without a root state nothing is taken and start is never reached, so the shell stays idle.
    // An update context set earlier through setUpdateContext is kept.
    if (!m_rootState || m_started)
        return;
    m_store = m_rootState->store();
    m_source = m_rootState->source();
    m_loader = m_rootState->makeLoader();
    m_guide = m_loader->emptyGuide();
    if (!m_updateContext)
        m_updateContext = UpdateContext::forRunningProgram();
    start();
}

void HomeShellState::start()
{
    // Runs once. Later calls, and calls before a store and loader exist, return without effect.
    if (m_started || !m_store || !m_loader)
        return;
    m_started = true;
    QStringList favourites = m_store->favorites();
    // Duplicates from the store are dropped, so toggledIn finds each value at most once; e.g.
    // stored [a, b, a] becomes [a, b].
    favourites.removeDuplicates();
    m_favouriteIds = std::make_shared<const QStringList>(favourites);
    QStringList pinned = m_store->pinnedCategories();
    pinned.removeDuplicates();
    m_pinnedCategories = std::make_shared<const QStringList>(pinned);
    m_customFilters = std::make_shared<const QList<CustomFilter>>(m_store->loadCustomFilters());
    m_preferHls = m_store->preferHls();
    m_hideAdult = m_store->hideAdult();
    m_hideOffline = m_store->hideOffline();
    Q_EMIT changed();
    loadLibrary(false);
    startVersionCheck();
}

void HomeShellState::queueWrite(std::function<void()> write)
{
    // Only the first write of a batch schedules the flush. Appending to an empty list makes its
    // size 1 and sets a zero-delay timer; later writes just join the list, and one flush runs them
    // all in order.
    m_pendingWrites.append(std::move(write));
    if (m_pendingWrites.size() == 1)
        QTimer::singleShot(0, this, &HomeShellState::flushPendingWrites);
}

void HomeShellState::flushPendingWrites()
{
    // A write may queue another; take the list first.
    while (!m_pendingWrites.isEmpty()) {
        // Swapping in an empty list first means a write that queues another adds it to the fresh
        // list, which also schedules a new timer. The loop then runs it, and the list being
        // iterated never grows.
        const auto writes = std::exchange(m_pendingWrites, {});
        for (const auto &write : writes)
            write();
    }
}

namespace {

// A new list with `value` removed when present, else added at the end (insertion order kept).
QStringList toggledIn(const QStringList &list, const QString &value)
{
    QStringList next = list;
    // removeAll returns how many it removed, and zero means the value was absent, so it is
    // appended. E.g. toggling b in [a, b, c] gives [a, c], and toggling b again gives [a, c, b].
    if (!next.removeAll(value))
        next.append(value);
    return next;
}

} // namespace

void HomeShellState::toggleFavouriteId(const QString &id)
{
    const QStringList next = toggledIn(*m_favouriteIds, id);
    // Always a fresh list object, never an edit in place, so a view holding the old pointer sees
    // the change by identity.
    m_favouriteIds = std::make_shared<const QStringList>(next);
    Q_EMIT changed();
    // QPointer makes a write that runs after the store is gone do nothing. The list is captured by
    // value, as it stood after this toggle.
    queueWrite([store = QPointer(m_store), next] {
        if (store)
            store->setFavorites(next);
    });
}

void HomeShellState::togglePinnedCategory(const QString &name)
{
    const QStringList next = toggledIn(*m_pinnedCategories, name);
    m_pinnedCategories = std::make_shared<const QStringList>(next);
    Q_EMIT changed();
    queueWrite([store = QPointer(m_store), next] {
        if (store)
            store->setPinnedCategories(next);
    });
}

void HomeShellState::addCustomFilter(const CustomFilter &filter)
{
    QList<CustomFilter> next = *m_customFilters;
    // No id check, so adding a filter whose id already exists keeps both; removeCustomFilter later
    // drops every filter with that id.
    next.append(filter);
    m_customFilters = std::make_shared<const QList<CustomFilter>>(next);
    Q_EMIT changed();
    queueWrite([store = QPointer(m_store), next] {
        if (store)
            store->saveCustomFilters(next);
    });
}

void HomeShellState::removeCustomFilter(const QString &id)
{
    QList<CustomFilter> next;
    for (const CustomFilter &filter : *m_customFilters) {
        if (filter.id != id)
            next.append(filter);
    }
    m_customFilters = std::make_shared<const QList<CustomFilter>>(next);
    Q_EMIT changed();
    queueWrite([store = QPointer(m_store), next] {
        if (store)
            store->saveCustomFilters(next);
    });
}

void HomeShellState::recordRecentId(const QString &id)
{
    // No in-memory recent list exists here: the store alone keeps recents, so this only queues the
    // write.
    queueWrite([store = QPointer(m_store), id] {
        if (store)
            store->addRecent(id);
    });
}

void HomeShellState::setSwitch(bool &field, bool value, void (SettingsStore::*write)(bool))
{
    // An unchanged value returns early, with neither a changed signal nor a store write. The
    // member-function pointer picks the store setter, and it is captured with the value for the
    // queued write.
    if (value == field)
        return;
    field = value;
    Q_EMIT changed();
    queueWrite([store = QPointer(m_store), write, value] {
        if (store)
            (store->*write)(value);
    });
}

void HomeShellState::setPreferHls(bool prefer)
{
    setSwitch(m_preferHls, prefer, &SettingsStore::setPreferHls);
}

void HomeShellState::setHideAdult(bool hide)
{
    setSwitch(m_hideAdult, hide, &SettingsStore::setHideAdult);
}

void HomeShellState::setHideOffline(bool hide)
{
    setSwitch(m_hideOffline, hide, &SettingsStore::setHideOffline);
}

void HomeShellState::setRailExpanded(bool expanded)
{
    // Nothing is written to the store: the rail state lasts only as long as this object.
    if (expanded == m_railExpanded)
        return;
    m_railExpanded = expanded;
    Q_EMIT changed();
}

void HomeShellState::setUpdateCheckRunning(bool running)
{
    if (running == m_updateCheckRunning)
        return;
    m_updateCheckRunning = running;
    Q_EMIT changed();
}

void HomeShellState::showPage(int page)
{
    // Accepts only Live, Vod or Saved (0 to 2); any other number is ignored without a signal.
    if (page < Live || page > Saved)
        return;
    m_currentPage = page;
    Q_EMIT changed();
}

void HomeShellState::backRequested()
{
    // Back on any other page goes to Live first. On Live, a first press, or one at least
    // backExitWindowUs (2 s) after the last, records its time and shows the hint. A press inside
    // the window closes. E.g. presses at 0 s and 1.5 s close the app, while presses at 0 s and 2.5
    // s only restart the window.
    if (m_currentPage != Live) {
        showPage(Live);
        return;
    }
    const qint64 now = m_clock();
    if (!m_lastBackPress || now - *m_lastBackPress >= backExitWindowUs) {
        m_lastBackPress = now;
        Q_EMIT snackBarHidden();
        Q_EMIT snackBarRequested(QStringLiteral("Press Back again to exit"), backSnackMs);
        return;
    }
    // Flushed before closeRequested, so the store has every queued write before the window closes.
    flushPendingWrites();
    Q_EMIT closeRequested();
}

void HomeShellState::startVersionCheck()
{
    // The continuation runs on this object's thread and is dropped if this object is destroyed
    // first. After the version is stored, the silent check is scheduled updateCheckDelayMs (2 s)
    // later.
    m_loader->readInstalledVersion().then(this, [this](const platform::VersionInfo &info) {
        m_appVersion = info.version;
        m_appBuild = info.build;
        Q_EMIT changed();
        QTimer::singleShot(updateCheckDelayMs, this, &HomeShellState::silentUpdateCheckDue);
    });
}

ProgressCallback HomeShellState::progressCallback()
{
    // The callback holds a QPointer rather than this. A report that arrives after the shell is
    // destroyed is dropped, with the pointer checked before posting and again when the posted call
    // runs.
    QPointer<HomeShellState> self(this);
    return [self](const LoadProgress &progress) {
        // Reports may come from any thread; they take effect on the shell's own.
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, progress] {
                if (self)
                    self->reportProgress(progress);
            });
    };
}

void HomeShellState::reportProgress(const LoadProgress &progress)
{
    m_progress = progress;
    Q_EMIT changed();
}

void HomeShellState::loadLibrary(bool force)
{
    if (!m_loader)
        return;
    // Every load asks the loader again for an Xtream client for the current URL; when there is
    // none, it goes straight to M3U.
    m_xtreamClient = m_loader->xtreamClientFromUrl(m_source.playlistUrl);
    m_loading = true;
    // The previous error is cleared at the start, so the error view gives way to the progress
    // view.
    m_loadError.reset();
    // force picks the refresh or the cached message. It is also passed to the loaders and later to
    // the guide fetch.
    m_progress = force ? LoadProgress{QStringLiteral("downloading"), QStringLiteral("Refreshing library..."), {}}
                       : LoadProgress{QStringLiteral("cached"), QStringLiteral("Opening library..."), {}};
    Q_EMIT changed();
    if (!m_xtreamClient) {
        loadM3u(force);
        return;
    }
    m_loader->loadXtreamLibrary(m_xtreamClient, force, progressCallback())
        .then(this, [this, force](QFuture<PlaylistLibrary> future) {
            if (const auto failure = failureText(future)) {
                // The account's API failed: the same URL is read as an M3U playlist, silently.
                qCInfo(lcShell) << "Xtream load failed, trying M3U:" << redactUrl(*failure);
                // force carries into the M3U attempt, and only that attempt's failure becomes the
                // shown error.
                loadM3u(force);
                return;
            }
            // result() is read only after failureText found a value, so it does not throw here.
            finishLibrary(future.result(), force);
        });
}

void HomeShellState::loadM3u(bool force)
{
    m_loader->loadM3uLibrary(m_source.playlistUrl, force, progressCallback())
        .then(this, [this, force](QFuture<PlaylistLibrary> future) {
            if (const auto failure = failureText(future)) {
                failLibrary(*failure);
                return;
            }
            finishLibrary(future.result(), force);
        });
}

void HomeShellState::finishLibrary(PlaylistLibrary library, bool force)
{
    m_library = std::make_shared<const PlaylistLibrary>(std::move(library));
    m_loading = false;
    // changed is emitted before the guide load, so the library shows without waiting for the
    // guide.
    Q_EMIT changed();
    // The guide URL is taken in order: the source's own, then the library's, then one derived from
    // the playlist URL, each one trimmed. When all three are empty, no guide load starts.
    QString guideUrl = m_source.epgUrl.trimmed();
    if (guideUrl.isEmpty())
        guideUrl = m_library->epgUrl.value_or(QString()).trimmed();
    if (guideUrl.isEmpty())
        guideUrl = m_loader->deriveXmltvUrl(m_source.playlistUrl);
    if (!guideUrl.isEmpty())
        loadGuide(guideUrl, force);
}

void HomeShellState::failLibrary(const QString &errorText)
{
    m_loading = false;
    // Error texts are redacted where they are made, and once more before the error view shows them.
    m_loadError = redactUrl(userMessage(errorText));
    qCWarning(lcShell) << "library load failed:" << *m_loadError;
    Q_EMIT changed();
}

void HomeShellState::loadGuide(const QString &url, bool force)
{
    m_guideSyncing = true;
    Q_EMIT changed();
    // A failed fetch keeps the guide held before, so a failed refresh leaves the old guide in
    // place; syncing clears either way. When two fetches overlap, the successful one that finishes
    // last wins.
    m_loader->fetchGuide(url, force).then(this, [this](QFuture<GuidePtr> future) {
        if (const auto failure = failureText(future)) {
            qCInfo(lcShell) << "guide load failed:" << redactUrl(*failure);
        } else {
            m_guide = future.result();
        }
        m_guideSyncing = false;
        Q_EMIT changed();
    });
}

// The settings dialog and the update checks.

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
    // Skipping queues the write like any user edit. beforeExit flushes this shell's and the root
    // state's queued writes, so the store has them whenever the dialog calls it.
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
    // The running flag stays set while the dialog is open; its close clears the flag and deletes
    // the dialog later.
    connect(dialog, &UpdateDialogState::closed, this, [this, dialog] {
        setUpdateCheckRunning(false);
        dialog->deleteLater();
    });
    Q_EMIT updateDialogOpened(dialog);
}

} // namespace zelvani
