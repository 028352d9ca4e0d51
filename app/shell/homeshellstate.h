#pragma once

// The home screen's state for one configured source: the loaded library and guide, the loading
// and error facts the layout shows, the user lists and switches, the page shown and Back.
// It is the only writer of the user lists: it changes its state first (always a new list object,
// so screens see the change by identity) and then writes the store without waiting.

#include "homeloader.h"
#include "homeshellinterface.h"
#include "librarymodel.h"
#include "rootappstate.h"
#include "settingsstore.h"
#include "updatecontext.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

class SettingsDialogState;
class UpdateDialogState;
struct UpdateCheckResult;

// The base is named in full: Qt 6.4's type registrar finds a base of another module only so.
class HomeShellState : public zelvani::HomeShellInterface, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("settingsdialogstate.h")
    Q_MOC_INCLUDE("updatedialogstate.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    enum AppPage { Live, Vod, Saved };
    Q_ENUM(AppPage)

    static constexpr qint64 backExitWindowUs = 2'000'000;
    static constexpr int backSnackMs = 2000;
    static constexpr int updateCheckDelayMs = 2000;

    // Microseconds on a steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit HomeShellState(QObject *parent = nullptr);
    HomeShellState(SettingsStore *store, const PlaylistSource &source, std::unique_ptr<HomeLoader> loader,
                   QObject *parent = nullptr);
    ~HomeShellState() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Reads the lists and switches, starts the library load and the version read.
    void start();

    // Set from QML; the state then takes its store, source and loader from the root app.
    Q_PROPERTY(zelvani::RootAppState *rootState READ rootState WRITE setRootState NOTIFY changed FINAL)
    RootAppState *rootState() const { return m_rootState; }
    void setRootState(RootAppState *rootState);

    bool loading() const override { return m_loading; }
    bool guideSyncing() const override { return m_guideSyncing; }
    // "" when the last load did not fail. Shown redacted.
    QString loadError() const override { return m_loadError.value_or(QString()); }
    bool hasLoadError() const override { return m_loadError.has_value(); }

    const LoadProgress &progress() const { return m_progress; }
    QString progressStage() const override { return m_progress.stage; }
    QString progressMessage() const override { return m_progress.message; }
    // -1 while the step has no fraction (an indeterminate bar).
    double progressFraction() const override { return m_progress.fraction.value_or(-1.0); }

    LibraryPtr library() const { return m_library; }
    GuidePtr guide() const { return m_guide; }
    std::shared_ptr<XtreamClient> xtreamClient() const { return m_xtreamClient; }
    int liveCount() const override { return int(m_library->live.size()); }

    // Favourite ids in the order they were added (a set: each id once).
    std::shared_ptr<const QStringList> favouriteIdSet() const { return m_favouriteIds; }
    QStringList favouriteIds() const { return *m_favouriteIds; }
    int favouriteCount() const override { return int(m_favouriteIds->size()); }
    Q_INVOKABLE bool isFavourite(const QString &id) const { return m_favouriteIds->contains(id); }
    std::shared_ptr<const QStringList> pinnedCategorySet() const { return m_pinnedCategories; }
    std::shared_ptr<const QList<CustomFilter>> customFilterList() const { return m_customFilters; }

    bool preferHls() const override { return m_preferHls; }
    void setPreferHls(bool prefer) override;
    bool hideAdult() const override { return m_hideAdult; }
    void setHideAdult(bool hide) override;
    bool hideOffline() const override { return m_hideOffline; }
    void setHideOffline(bool hide) override;

    int currentPage() const override { return m_currentPage; }
    bool railExpanded() const override { return m_railExpanded; }
    void setRailExpanded(bool expanded) override;

    QString appVersion() const { return m_appVersion; }
    int appBuild() const { return m_appBuild; }
    bool updateCheckRunning() const { return m_updateCheckRunning; }
    void setUpdateCheckRunning(bool running);

    // A change of a shared object always comes as a new object.
    LibraryHandle libraryValue() const override { return m_library; }
    GuideHandle guideValue() const override { return m_guide; }
    XtreamClientHandle xtreamClientValue() const override { return m_xtreamClient; }
    StringListHandle favouriteIdsValue() const override { return m_favouriteIds; }
    StringListHandle pinnedCategoriesValue() const override { return m_pinnedCategories; }
    CustomFilterListHandle customFiltersValue() const override { return m_customFilters; }

    // The companion service's base URL as stored (the metadata client trims it).
    QString serverUrl() const override { return m_store ? m_store->serverUrl() : QString(); }

    QString sourceLabel() const { return m_source.label; }
    const PlaylistSource &source() const { return m_source; }

    // The tabs' callbacks.
    void toggleFavourite(const PlaylistEntry &entry) { toggleFavouriteId(entry.id); }
    void toggleFavouriteId(const QString &id) override;
    void togglePinnedCategory(const QString &name) override;
    void addCustomFilter(const CustomFilter &filter);
    void addCustomFilter(const QString &id, const QString &name, const QStringList &categories,
                         const QString &keyword) override
    {
        addCustomFilter(CustomFilter{id, name, categories, keyword});
    }
    void removeCustomFilter(const QString &id) override;
    void recordRecent(const PlaylistEntry &entry) { recordRecentId(entry.id); }
    void recordRecentId(const QString &id) override;

    void showPage(int page) override;
    void reloadLibrary() override { loadLibrary(true); }
    // The platform's Back reaching the home screen.
    Q_INVOKABLE void backRequested();

    void loadLibrary(bool force);
    void loadGuide(const QString &url, bool force);

    // Shows the settings dialog over the home shell (settingsDialogOpened) and returns at once.
    Q_INVOKABLE void openSettingsDialog();
    // Fetches the version manifest. A silent check shows only an offer the user has not skipped
    // (or a forced one) and never an error; a requested one always reports. One check at a time:
    // updateCheckRunning stays set until the dialog it opened has closed.
    Q_INVOKABLE void checkForUpdates(bool silent);
    // The app checks against the running program; a shell built without a context (tests of
    // other parts) never checks.
    void setUpdateContext(const UpdateContext &context) { m_updateContext = context; }

    // Runs the store writes that are still queued (before the program closes itself).
    Q_INVOKABLE void flushPendingWrites();
    bool hasPendingWrites() const { return !m_pendingWrites.isEmpty(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void snackBarRequested(const QString &text, int durationMs);
    void snackBarHidden();
    // Back twice on Live: the window should close (pending writes are flushed already).
    void closeRequested();
    // Two seconds after the installed version was read: the silent update check may run.
    void silentUpdateCheckDue();
    void settingsDialogOpened(zelvani::SettingsDialogState *dialog);
    void updateDialogOpened(zelvani::UpdateDialogState *dialog);

private:
    void queueWrite(std::function<void()> write);
    // A playback switch: the state first, then the store.
    void setSwitch(bool &field, bool value, void (SettingsStore::*write)(bool));
    void startVersionCheck();
    void runSilentUpdateCheck();
    void showUpdateDialog(const UpdateCheckResult &result);
    void reportUpdateCheckFailure(std::exception_ptr error);
    void loadM3u(bool force);
    void finishLibrary(PlaylistLibrary library, bool force);
    void failLibrary(const QString &errorText);
    void reportProgress(const LoadProgress &progress);
    ProgressCallback progressCallback();

    QPointer<RootAppState> m_rootState;
    SettingsStore *m_store = nullptr;
    PlaylistSource m_source;
    std::unique_ptr<HomeLoader> m_loader;
    Clock m_clock;
    bool m_started = false;

    bool m_loading = true;
    bool m_guideSyncing = false;
    std::optional<QString> m_loadError;
    LoadProgress m_progress;
    LibraryPtr m_library;
    std::shared_ptr<XtreamClient> m_xtreamClient;
    GuidePtr m_guide;
    std::shared_ptr<const QStringList> m_favouriteIds;
    std::shared_ptr<const QStringList> m_pinnedCategories;
    std::shared_ptr<const QList<CustomFilter>> m_customFilters;
    bool m_preferHls = false;
    bool m_hideAdult = true;
    bool m_hideOffline = true;
    int m_currentPage = Live;
    bool m_railExpanded = true;
    std::optional<qint64> m_lastBackPress;
    QString m_appVersion = QStringLiteral("1.1.0");
    int m_appBuild = 2;
    bool m_updateCheckRunning = false;

    std::optional<UpdateContext> m_updateContext;

    QList<std::function<void()>> m_pendingWrites;
};

} // namespace zelvani
