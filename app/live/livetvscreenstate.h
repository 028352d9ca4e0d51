#pragma once

// The Live TV tab's state: the home shell's values (set by identity: an equal pointer changes
// nothing), the user's filter choices, the latest filter pass feeding the channel and category
// models, the selected and the last opened channel, the debounced search and the short guides.
// The home shell's operations are signals; QML wires them to the shell.

#include "categorycolumnmodel.h"
#include "channellisthandle.h"
#include "livechannelmodel.h"
#include "livechoices.h"
#include "livefilters.h"
#include "sharedhandles.h"
#include "shortguideloader.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvani {

class PlayerViewState;
class XtreamClient;

class LiveTvScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("playerviewstate.h")

public:
    static constexpr int searchDebounceMs = 160;

    explicit LiveTvScreenState(QObject *parent = nullptr);
    ~LiveTvScreenState() override;

    // Inputs from the home shell.
    Q_PROPERTY(zelvani::LibraryHandle library READ libraryHandle WRITE setLibrary RESET resetLibrary NOTIFY inputsChanged FINAL)
    LibraryHandle libraryHandle() const { return m_library; }
    void setLibrary(const LibraryHandle &value);
    void resetLibrary() { setLibrary({}); }
    Q_PROPERTY(zelvani::GuideHandle guide READ guideHandle WRITE setGuide RESET resetGuide NOTIFY inputsChanged FINAL)
    GuideHandle guideHandle() const { return m_guide; }
    void setGuide(const GuideHandle &value);
    void resetGuide() { setGuide({}); }
    Q_PROPERTY(zelvani::XtreamClientHandle xtreamClient READ xtreamClientHandle WRITE setXtreamClient RESET resetXtreamClient NOTIFY inputsChanged FINAL)
    XtreamClientHandle xtreamClientHandle() const { return m_shortGuides.client(); }
    void setXtreamClient(const XtreamClientHandle &value);
    void resetXtreamClient() { setXtreamClient({}); }
    Q_PROPERTY(zelvani::StringListHandle favouriteIds READ favouriteIdsHandle WRITE setFavouriteIds RESET resetFavouriteIds NOTIFY inputsChanged FINAL)
    StringListHandle favouriteIdsHandle() const { return m_favouriteIds; }
    void setFavouriteIds(const StringListHandle &value);
    void resetFavouriteIds() { setFavouriteIds({}); }
    Q_PROPERTY(zelvani::StringListHandle pinnedCategories READ pinnedCategoriesHandle WRITE setPinnedCategories RESET resetPinnedCategories NOTIFY inputsChanged FINAL)
    StringListHandle pinnedCategoriesHandle() const { return m_pinned; }
    void setPinnedCategories(const StringListHandle &value);
    void resetPinnedCategories() { setPinnedCategories({}); }
    Q_PROPERTY(zelvani::CustomFilterListHandle customFilters READ customFiltersHandle WRITE setCustomFilters RESET resetCustomFilters NOTIFY inputsChanged FINAL)
    CustomFilterListHandle customFiltersHandle() const { return m_customFilters; }
    void setCustomFilters(const CustomFilterListHandle &value);
    void resetCustomFilters() { setCustomFilters({}); }
    Q_PROPERTY(bool guideSyncing READ guideSyncing WRITE setGuideSyncing NOTIFY inputsChanged FINAL)
    bool guideSyncing() const { return m_guideSyncing; }
    void setGuideSyncing(bool syncing);
    Q_PROPERTY(bool hideAdult READ hideAdult WRITE setHideAdult NOTIFY inputsChanged FINAL)
    bool hideAdult() const { return m_hideAdult; }
    void setHideAdult(bool hide);
    Q_PROPERTY(bool hideOffline READ hideOffline WRITE setHideOffline NOTIFY inputsChanged FINAL)
    bool hideOffline() const { return m_hideOffline; }
    void setHideOffline(bool hide);

    // From the layout: whether the tab shows the preview pane, and the preview's player state.
    Q_PROPERTY(bool previewShown READ previewShown WRITE setPreviewShown NOTIFY inputsChanged FINAL)
    bool previewShown() const { return m_previewShown; }
    void setPreviewShown(bool shown);
    Q_PROPERTY(zelvani::PlayerViewState *playerState READ playerState WRITE setPlayerState NOTIFY inputsChanged FINAL)
    PlayerViewState *playerState() const;
    void setPlayerState(PlayerViewState *state);

    // Filter choices and what the latest pass made of them.
    Q_PROPERTY(bool indexing READ indexing NOTIFY changed FINAL)
    bool indexing() const { return m_indexing; }
    Q_PROPERTY(QString regionFilter READ regionFilter NOTIFY changed FINAL)
    QString regionFilter() const { return m_choices.regionFilter; }
    Q_PROPERTY(QString categoryFilter READ categoryFilter NOTIFY changed FINAL)
    QString categoryFilter() const { return m_choices.categoryFilter; }
    Q_PROPERTY(QString qualityFilter READ qualityFilter NOTIFY changed FINAL)
    QString qualityFilter() const { return m_choices.qualityFilter; }
    Q_PROPERTY(QString genreFilter READ genreFilter NOTIFY changed FINAL)
    QString genreFilter() const { return m_choices.genreFilter; }
    // "" while none is chosen.
    Q_PROPERTY(QString customFilterId READ customFilterId NOTIFY changed FINAL)
    QString customFilterId() const { return m_choices.customFilterId.value_or(QString()); }
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed FINAL)
    QString searchText() const { return m_choices.searchText; }
    Q_PROPERTY(QString groupFilterText READ groupFilterText WRITE setGroupFilterText NOTIFY changed FINAL)
    QString groupFilterText() const { return m_groupFilterText; }
    void setGroupFilterText(const QString &text);
    Q_PROPERTY(bool hasActiveFilter READ hasActiveFilter NOTIFY changed FINAL)
    bool hasActiveFilter() const { return zelvani::hasActiveFilter(m_choices); }

    Q_PROPERTY(QVariantList regionOptions READ regionOptions NOTIFY changed FINAL)
    QVariantList regionOptions() const;
    Q_PROPERTY(int regionCount READ regionCount NOTIFY changed FINAL)
    int regionCount() const { return int(m_result.regionOptions.size()); }
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY changed FINAL)
    int filteredCount() const { return int(m_result.filteredCount()); }
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY changed FINAL)
    int categoryCount() const { return int(m_result.categoryCount()); }
    Q_PROPERTY(QVariantList genreChips READ genreChips CONSTANT FINAL)
    QVariantList genreChips() const;
    Q_PROPERTY(QVariantList customFilterChips READ customFilterChips NOTIFY changed FINAL)
    QVariantList customFilterChips() const;
    // The selected custom filter's name, "" when none applies.
    Q_PROPERTY(QString customFilterName READ customFilterName NOTIFY changed FINAL)
    QString customFilterName() const;
    Q_PROPERTY(QString regionLabel READ regionLabel NOTIFY changed FINAL)
    QString regionLabel() const;
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY changed FINAL)
    QString categoryLabel() const;
    Q_PROPERTY(bool categoryActive READ categoryActive NOTIFY changed FINAL)
    bool categoryActive() const { return m_choices.categoryFilter != allFilter || m_choices.customFilterId.has_value(); }
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed FINAL)
    QString qualityLabel() const;

    Q_PROPERTY(zelvani::LiveChannelModel *channels READ channels CONSTANT FINAL)
    LiveChannelModel *channels() const { return m_channelModel; }
    Q_PROPERTY(zelvani::CategoryColumnModel *categoryColumn READ categoryColumn CONSTANT FINAL)
    CategoryColumnModel *categoryColumn() const { return m_columnModel; }
    const LiveFilterResult &result() const { return m_result; }

    // Channels.
    Q_PROPERTY(QVariant selectedChannel READ selectedChannel NOTIFY selectionChanged FINAL)
    QVariant selectedChannel() const;
    Q_PROPERTY(bool selectedIsFavourite READ selectedIsFavourite NOTIFY selectionChanged FINAL)
    bool selectedIsFavourite() const { return m_selected && m_favourites.contains(m_selected->id); }
    // The preview's programme: the guide's, else the short guide's; null when none.
    Q_PROPERTY(QVariant previewProgramme READ previewProgramme NOTIFY selectionChanged FINAL)
    QVariant previewProgramme() const;
    Q_PROPERTY(QVariant lastOpenedChannel READ lastOpenedChannel NOTIFY selectionChanged FINAL)
    QVariant lastOpenedChannel() const;
    Q_PROPERTY(QString lastOpenedTitle READ lastOpenedTitle NOTIFY selectionChanged FINAL)
    QString lastOpenedTitle() const { return m_lastOpened ? m_lastOpened->title : QString(); }
    const std::optional<PlaylistEntry> &selected() const { return m_selected; }
    const ShortEpgCache &shortEpgCache() const { return m_shortGuides.cache(); }
    int shortEpgRequests() const { return m_shortGuides.requests(); }

    // Filter changes: each sets its fields and runs the pass once.
    Q_INVOKABLE void pickRegion(const QString &code);
    Q_INVOKABLE void pickAllRegions() { pickRegion(allFilter); }
    Q_INVOKABLE void pickRegionHeader(const QString &code);
    Q_INVOKABLE void pickGenre(const QString &value);
    Q_INVOKABLE void pickCategory(const QString &name);
    Q_INVOKABLE void pickAllCategories() { pickCategory(allFilter); }
    Q_INVOKABLE void pickQuality(const QString &value);
    Q_INVOKABLE void tapCustomFilter(const QString &id);
    Q_INVOKABLE void deleteCustomFilter(const QString &id);
    // The dialog's "Save": false (nothing happens) when the filter may not be saved.
    Q_INVOKABLE bool saveCustomFilter(const QString &name, const QString &keyword, const QStringList &categories);
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void scheduleLiveSearch(const QString &text);
    // What the debounce does when it fires: the text becomes the search and the pass runs.
    Q_INVOKABLE void commitSearch(const QString &text);

    // Channel actions.
    Q_INVOKABLE void selectChannel(int row);
    Q_INVOKABLE void stepChannel(int step);
    Q_INVOKABLE void openChannelView(const QVariant &entry);
    // The channel page closed with this channel current (null: nothing returned).
    Q_INVOKABLE void channelViewClosed(const QVariant &channel);
    Q_INVOKABLE void clearLastOpened();
    Q_INVOKABLE void toggleFavouriteAt(int row);
    Q_INVOKABLE void toggleSelectedFavourite();
    Q_INVOKABLE void togglePinnedCategory(const QString &name) { Q_EMIT pinToggled(name); }
    void loadShortEpg(const PlaylistEntry &entry) { m_shortGuides.load(entry); }

    // Pickers and sheets: plain rows, computed when asked.
    Q_INVOKABLE QVariantList countryRows(const QString &search) const;
    Q_INVOKABLE QVariantList qualityRows() const;
    // The guide sheet of the selected channel; an empty map when none is selected.
    Q_INVOKABLE QVariantMap guideSheet() const;

    void setClock(std::function<qint64()> msecsSinceEpoch) { m_clock = std::move(msecsSinceEpoch); }

Q_SIGNALS:
    void inputsChanged();
    void changed();
    void selectionChanged();
    // A pass ran (its result is in result()).
    void passCompleted();
    // The home shell's operations.
    void favouriteToggled(const QString &id);
    void played(const QString &id);
    void pinToggled(const QString &name);
    void customFilterAdded(const QString &id, const QString &name, const QStringList &categories, const QString &keyword);
    void customFilterRemoved(const QString &id);
    // Push the channel page for `channel` (a PlaylistEntry) over `channels`.
    void channelViewRequested(const zelvani::PlaylistEntry &channel, const zelvani::ChannelListHandle &channels);

private:
    // One pass over the current choices. `inputUpdate`: the home shell's values changed (or the
    // first index arrived), after which the first channel is selected when none is. `spreadUi`:
    // the category column follows in the next turn of the event loop, so that a new library's
    // first rows and its column are not built in one stall; its regions' flags start loading.
    void runPass(bool inputUpdate, bool spreadUi = false);
    void updateCategoryColumn();
    void setSelected(const PlaylistEntry &entry);
    void setLastOpened(std::optional<PlaylistEntry> entry);

    LibraryPtr m_library;
    LiveFilterIndexPtr m_index;
    bool m_indexing = false;
    GuidePtr m_guide;
    StringListPtr m_favouriteIds;
    QSet<QString> m_favourites;
    StringListPtr m_pinned;
    CustomFilterListPtr m_customFilters;
    bool m_guideSyncing = false;
    bool m_hideAdult = true;
    bool m_hideOffline = true;
    bool m_previewShown = false;
    QPointer<QObject> m_playerState;

    LiveFilterChoices m_choices;
    QString m_groupFilterText;
    QString m_pendingSearch;
    QTimer m_searchDebounce;
    LiveFilterResult m_result;
    bool m_havePassed = false;
    std::optional<PlaylistEntry> m_selected;
    std::optional<PlaylistEntry> m_lastOpened;
    ShortGuideLoader m_shortGuides;
    QTimer m_programmeClock;
    std::function<qint64()> m_clock;

    LiveChannelModel *m_channelModel;
    CategoryColumnModel *m_columnModel;
};

} // namespace zelvani
