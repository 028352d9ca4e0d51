#pragma once

#include "homeshellinterface.h"

// A stand-in for the home shell's state: the layout's facts are set by the test, the shared
// objects are empty and the operations only count.
class TestHomeShell : public zelvani::HomeShellInterface
{
    Q_OBJECT

public:
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY changed)
    bool loading() const override { return m_loading; }
    void setLoading(bool value) { m_loading = value; Q_EMIT changed(); }
    Q_PROPERTY(bool hasLoadError READ hasLoadError WRITE setHasLoadError NOTIFY changed)
    bool hasLoadError() const override { return m_hasLoadError; }
    void setHasLoadError(bool value) { m_hasLoadError = value; Q_EMIT changed(); }
    Q_PROPERTY(QString loadError READ loadError WRITE setLoadError NOTIFY changed)
    QString loadError() const override { return m_loadError; }
    void setLoadError(const QString &value) { m_loadError = value; Q_EMIT changed(); }
    Q_PROPERTY(QString progressStage READ progressStage WRITE setProgressStage NOTIFY changed)
    QString progressStage() const override { return m_progressStage; }
    void setProgressStage(const QString &value) { m_progressStage = value; Q_EMIT changed(); }
    Q_PROPERTY(QString progressMessage READ progressMessage WRITE setProgressMessage NOTIFY changed)
    QString progressMessage() const override { return m_progressMessage; }
    void setProgressMessage(const QString &value) { m_progressMessage = value; Q_EMIT changed(); }
    Q_PROPERTY(double progressFraction READ progressFraction WRITE setProgressFraction NOTIFY changed)
    double progressFraction() const override { return m_progressFraction; }
    void setProgressFraction(double value) { m_progressFraction = value; Q_EMIT changed(); }
    Q_PROPERTY(int liveCount READ liveCount WRITE setLiveCount NOTIFY changed)
    int liveCount() const override { return m_liveCount; }
    void setLiveCount(int value) { m_liveCount = value; Q_EMIT changed(); }
    Q_PROPERTY(int favouriteCount READ favouriteCount WRITE setFavouriteCount NOTIFY changed)
    int favouriteCount() const override { return m_favouriteCount; }
    void setFavouriteCount(int value) { m_favouriteCount = value; Q_EMIT changed(); }
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY changed)
    int currentPage() const override { return m_currentPage; }
    void setCurrentPage(int value) { m_currentPage = value; Q_EMIT changed(); }
    Q_PROPERTY(int reloads READ reloads NOTIFY changed)
    int reloads() const { return m_reloads; }

    bool railExpanded() const override { return m_railExpanded; }
    void setRailExpanded(bool expanded) override { m_railExpanded = expanded; Q_EMIT changed(); }
    bool guideSyncing() const override { return false; }
    bool preferHls() const override { return false; }
    void setPreferHls(bool) override {}
    bool hideAdult() const override { return true; }
    void setHideAdult(bool) override {}
    bool hideOffline() const override { return true; }
    void setHideOffline(bool) override {}
    QString serverUrl() const override { return {}; }
    // Settable, for a host that hands a screen its library as the shell would.
    Q_PROPERTY(zelvani::LibraryHandle libraryValue READ libraryValue WRITE setLibraryValue NOTIFY changed)
    zelvani::LibraryHandle libraryValue() const override { return m_library; }
    void setLibraryValue(const zelvani::LibraryHandle &library) { m_library = library; Q_EMIT changed(); }
    zelvani::GuideHandle guideValue() const override { return {}; }
    zelvani::XtreamClientHandle xtreamClientValue() const override { return {}; }
    zelvani::StringListHandle favouriteIdsValue() const override { return {}; }
    zelvani::StringListHandle pinnedCategoriesValue() const override { return {}; }
    zelvani::CustomFilterListHandle customFiltersValue() const override { return {}; }
    void toggleFavouriteId(const QString &) override {}
    void togglePinnedCategory(const QString &) override {}
    void addCustomFilter(const QString &, const QString &, const QStringList &, const QString &) override {}
    void removeCustomFilter(const QString &) override {}
    void recordRecentId(const QString &) override {}
    void showPage(int page) override { setCurrentPage(page); }
    void reloadLibrary() override { ++m_reloads; Q_EMIT changed(); }

private:
    bool m_loading = false;
    bool m_hasLoadError = false;
    QString m_loadError;
    QString m_progressStage;
    QString m_progressMessage;
    double m_progressFraction = -1;
    int m_liveCount = 0;
    int m_favouriteCount = 0;
    int m_currentPage = 0;
    bool m_railExpanded = true;
    int m_reloads = 0;
    zelvani::LibraryHandle m_library;
};
