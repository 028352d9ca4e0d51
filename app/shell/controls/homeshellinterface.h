#pragma once

// What the screens below the home shell see of it: the loading facts and the user lists and
// switches it shares, and the operations that change them. HomeShellState (Zelvani.Shell, above
// the screens' modules) implements it; the screens declare `property HomeShellInterface shell`.

#include "sharedhandles.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class HomeShellInterface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home shell's state is made by the home shell")

public:
    using QObject::QObject;

    // The layout's facts.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    virtual bool loading() const = 0;
    Q_PROPERTY(bool guideSyncing READ guideSyncing NOTIFY changed)
    virtual bool guideSyncing() const = 0;
    // "" when the last load did not fail. Shown redacted.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    virtual QString loadError() const = 0;
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY changed)
    virtual bool hasLoadError() const = 0;
    Q_PROPERTY(QString progressStage READ progressStage NOTIFY changed)
    virtual QString progressStage() const = 0;
    Q_PROPERTY(QString progressMessage READ progressMessage NOTIFY changed)
    virtual QString progressMessage() const = 0;
    // -1 while the step has no fraction (an indeterminate bar).
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY changed)
    virtual double progressFraction() const = 0;
    Q_PROPERTY(int liveCount READ liveCount NOTIFY changed)
    virtual int liveCount() const = 0;
    Q_PROPERTY(int favouriteCount READ favouriteCount NOTIFY changed)
    virtual int favouriteCount() const = 0;
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    virtual int currentPage() const = 0;
    Q_PROPERTY(bool railExpanded READ railExpanded WRITE setRailExpanded NOTIFY changed)
    virtual bool railExpanded() const = 0;
    virtual void setRailExpanded(bool expanded) = 0;

    // The switches.
    Q_PROPERTY(bool preferHls READ preferHls WRITE setPreferHls NOTIFY changed)
    virtual bool preferHls() const = 0;
    virtual void setPreferHls(bool prefer) = 0;
    Q_PROPERTY(bool hideAdult READ hideAdult WRITE setHideAdult NOTIFY changed)
    virtual bool hideAdult() const = 0;
    virtual void setHideAdult(bool hide) = 0;
    Q_PROPERTY(bool hideOffline READ hideOffline WRITE setHideOffline NOTIFY changed)
    virtual bool hideOffline() const = 0;
    virtual void setHideOffline(bool hide) = 0;
    // The companion service's base URL as stored (the metadata client trims it).
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY changed)
    virtual QString serverUrl() const = 0;

    // The shared objects for the tabs' controllers.
    Q_PROPERTY(zelvani::LibraryHandle libraryValue READ libraryValue NOTIFY changed)
    virtual LibraryHandle libraryValue() const = 0;
    Q_PROPERTY(zelvani::GuideHandle guideValue READ guideValue NOTIFY changed)
    virtual GuideHandle guideValue() const = 0;
    Q_PROPERTY(zelvani::XtreamClientHandle xtreamClientValue READ xtreamClientValue NOTIFY changed)
    virtual XtreamClientHandle xtreamClientValue() const = 0;
    Q_PROPERTY(zelvani::StringListHandle favouriteIdsValue READ favouriteIdsValue NOTIFY changed)
    virtual StringListHandle favouriteIdsValue() const = 0;
    Q_PROPERTY(zelvani::StringListHandle pinnedCategoriesValue READ pinnedCategoriesValue NOTIFY changed)
    virtual StringListHandle pinnedCategoriesValue() const = 0;
    Q_PROPERTY(zelvani::CustomFilterListHandle customFiltersValue READ customFiltersValue NOTIFY changed)
    virtual CustomFilterListHandle customFiltersValue() const = 0;

    // The tabs' operations.
    Q_INVOKABLE virtual void toggleFavouriteId(const QString &id) = 0;
    Q_INVOKABLE virtual void togglePinnedCategory(const QString &name) = 0;
    Q_INVOKABLE virtual void addCustomFilter(const QString &id, const QString &name, const QStringList &categories,
                                             const QString &keyword) = 0;
    Q_INVOKABLE virtual void removeCustomFilter(const QString &id) = 0;
    Q_INVOKABLE virtual void recordRecentId(const QString &id) = 0;
    Q_INVOKABLE virtual void showPage(int page) = 0;
    Q_INVOKABLE virtual void reloadLibrary() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace zelvani
