/*
 * Holds the Live TV tab's state and turns the shell's inputs and the user's choices into filter
 * passes. setLibrary builds a filter index on a worker thread. When that index arrives, runPass
 * applies the choices, feeds the result to the channel model and the category column, and selects
 * the first row if nothing is selected. Each choice method edits m_choices and runs a pass; search
 * text goes through a single-shot debounce first. The preview programme and guide sheet read the
 * guide and short-guide cache for the selected channel, and a repeating clock re-emits
 * selectionChanged so they follow time.
 */
#include "livetvscreenstate.h"

#include "flagloader.h"
#include "languageregion.h"
#include "livelog.h"
#include "liveprogrammes.h"
#include "livesheets.h"
#include "playerviewstate.h"
#include "xtreamclient.h"

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvani {

namespace {

// The quality picker's rows in display order; the one equal to allFilter is labelled "All
// Qualities".
const QStringList qualityValues = {"ALL", "8K", "4K", "FHD", "HD", "SD"};

// The preview's programme line moves on with the clock, without any other change.
constexpr int programmeClockMs = 30000;

} // namespace

// m_guide starts as emptyGuide() so previewProgramme and guideSheet can dereference it before any
// setGuide. m_result starts from empty inputs so the count properties have a value before the
// first index. m_clock reads wall-clock milliseconds until setClock replaces it.
LiveTvScreenState::LiveTvScreenState(QObject *parent)
    : QObject(parent), m_guide(emptyGuide()), m_result(applyLiveFilters({})),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }), m_channelModel(new LiveChannelModel(this)),
      m_columnModel(new CategoryColumnModel(this))
{
    // Single-shot, so each scheduleLiveSearch restarts the wait and only a pause of
    // searchDebounceMs fires it.
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(searchDebounceMs);
    // Commits m_pendingSearch, which holds the latest text scheduled, not the text from when the
    // timer started.
    connect(&m_searchDebounce, &QTimer::timeout, this, [this] { commitSearch(m_pendingSearch); });
    // Only an answer for the selected channel re-emits selectionChanged; answers for other
    // channels wait in the cache until they are chosen.
    connect(&m_shortGuides, &ShortGuideLoader::cacheChanged, this, [this](const QString &id) {
        if (m_selected && m_selected->id == id)
            Q_EMIT selectionChanged();
    });
    // The timer is not single-shot, so it fires every 30 s for as long as the state lives.
    m_programmeClock.setInterval(programmeClockMs);
    connect(&m_programmeClock, &QTimer::timeout, this, &LiveTvScreenState::selectionChanged);
    m_programmeClock.start();
}

// The debounce timer and the short-guide answers end with the state (members and context).
LiveTvScreenState::~LiveTvScreenState() = default;

void LiveTvScreenState::setLibrary(const LibraryHandle &value)
{
    // A null library is replaced by a new empty one, so m_library is never null after this.
    LibraryPtr library = value.ptr;
    if (!library)
        library = std::make_shared<const PlaylistLibrary>();
    // Libraries are compared by pointer: the same pointer neither re-indexes nor notifies.
    if (library == m_library)
        return;
    m_library = library;
    // m_index keeps the previous library's index until the new one arrives, so choices made
    // meanwhile still pass against the old rows.
    m_indexing = true;
    Q_EMIT changed();
    // The index is built in the worker; only the answer for the library still current is used.
    QtConcurrent::run([library] { return buildLiveFilterIndex(library); })
        .then(this, [this, library](LiveFilterIndexPtr index) {
            // A later setLibrary has replaced m_library, so this index is dropped and m_indexing
            // stays true for the newer build.
            if (library != m_library)
                return;
            m_index = std::move(index);
            m_indexing = false;
            qCDebug(lcLive) << "index of" << m_index->size() << "channels ready";
            // inputUpdate lets the pass select the first channel when none is selected; spreadUi
            // defers the category column and prefetches the regions' flags.
            runPass(true, true);
        });
}

void LiveTvScreenState::setGuide(const GuideHandle &value)
{
    GuidePtr guide = value.ptr;
    if (!guide)
        guide = emptyGuide();
    if (guide == m_guide)
        return;
    m_guide = guide;
    // The channel model gets the guide for its rows, and selectionChanged makes the preview and
    // sheet re-read it. No pass runs, because the guide is not a filter input.
    m_channelModel->setGuide(guide);
    Q_EMIT inputsChanged();
    Q_EMIT selectionChanged();
}

void LiveTvScreenState::setXtreamClient(const XtreamClientHandle &value)
{
    auto client = value.ptr;
    // The client only feeds short-guide loading, so no pass and no selection signal follow.
    if (client == m_shortGuides.client())
        return;
    m_shortGuides.setClient(std::move(client));
    Q_EMIT inputsChanged();
}

void LiveTvScreenState::setFavouriteIds(const StringListHandle &value)
{
    const StringListPtr &ids = value.ptr;
    if (ids == m_favouriteIds)
        return;
    m_favouriteIds = ids;
    // The set serves contains() in selectedIsFavourite and the model; a null list gives an empty
    // set.
    m_favourites = ids ? QSet<QString>(ids->begin(), ids->end()) : QSet<QString>();
    m_channelModel->setFavourites(m_favourites);
    Q_EMIT inputsChanged();
    // Favourites are not in LiveFilterInputs, so only the rows' marks and the selection's flag
    // change.
    Q_EMIT selectionChanged();
}

void LiveTvScreenState::setPinnedCategories(const StringListHandle &value)
{
    const StringListPtr &pinned = value.ptr;
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    Q_EMIT inputsChanged();
    // Pinned categories are a filter input, so a pass runs; inputUpdate true may select the first
    // channel. The same holds for custom filters, hideAdult and hideOffline.
    runPass(true);
}

void LiveTvScreenState::setCustomFilters(const CustomFilterListHandle &value)
{
    const CustomFilterListPtr &filters = value.ptr;
    if (filters == m_customFilters)
        return;
    m_customFilters = filters;
    Q_EMIT inputsChanged();
    runPass(true);
}

void LiveTvScreenState::setGuideSyncing(bool syncing)
{
    if (syncing == m_guideSyncing)
        return;
    m_guideSyncing = syncing;
    // Only guideSheet's empty text depends on this, so no pass runs.
    Q_EMIT inputsChanged();
}

void LiveTvScreenState::setHideAdult(bool hide)
{
    if (hide == m_hideAdult)
        return;
    m_hideAdult = hide;
    Q_EMIT inputsChanged();
    runPass(true);
}

void LiveTvScreenState::setHideOffline(bool hide)
{
    if (hide == m_hideOffline)
        return;
    m_hideOffline = hide;
    Q_EMIT inputsChanged();
    runPass(true);
}

void LiveTvScreenState::setPreviewShown(bool shown)
{
    if (shown == m_previewShown)
        return;
    m_previewShown = shown;
    Q_EMIT inputsChanged();
}

PlayerViewState *LiveTvScreenState::playerState() const
{
    // m_playerState is a QPointer, so this is nullptr once the player object is destroyed.
    return qobject_cast<PlayerViewState *>(m_playerState.data());
}

void LiveTvScreenState::setPlayerState(PlayerViewState *state)
{
    if (state == m_playerState)
        return;
    m_playerState = state;
    Q_EMIT inputsChanged();
}

void LiveTvScreenState::setGroupFilterText(const QString &text)
{
    if (text == m_groupFilterText)
        return;
    m_groupFilterText = text;
    // The group text only narrows the category column, so the column is rebuilt without a filter
    // pass.
    updateCategoryColumn();
    Q_EMIT changed();
}

void LiveTvScreenState::runPass(bool inputUpdate, bool spreadUi)
{
    // Choices made before the first index stay in m_choices and are applied by the pass that
    // setLibrary runs when the index lands.
    if (!m_index) {
        // No index yet: the choices wait for it; the first pass runs when it arrives.
        Q_EMIT changed();
        return;
    }
    const LiveFilterInputs inputs{m_index, m_choices, m_hideAdult, m_hideOffline, m_pinned, m_customFilters};
    // The previous result is handed over only after a real pass has run; before that, m_result
    // holds only the empty-input placeholder.
    m_result = applyLiveFilters(inputs, m_havePassed ? &m_result : nullptr);
    m_havePassed = true;
    if (spreadUi) {
        // A new library: its flags load off the UI thread while the rows show, so the region
        // chips and headers made in the next frames draw them at once.
        QStringList regions;
        for (const CountryFilterOption &o : m_result.regionOptions)
            regions.append(o.code);
        FlagLoader::instance().prefetch(regions);
    }
    // The region and category the pass settled on are copied back, so the labels and the next pass
    // use them.
    m_choices.regionFilter = m_result.regionFilter;
    m_choices.categoryFilter = m_result.categoryFilter;
    m_channelModel->setResult(m_result);
    if (spreadUi)
        QTimer::singleShot(40, this, &LiveTvScreenState::updateCategoryColumn);
    else
        updateCategoryColumn();
    // Only input updates auto-select, and only when nothing is selected; the user's choice changes
    // never move the selection.
    if (inputUpdate && !m_selected && m_result.filteredCount() > 0) {
        setSelected(m_result.filteredEntry(0));
        loadShortEpg(*m_selected);
    }
    Q_EMIT changed();
    Q_EMIT passCompleted();
}

void LiveTvScreenState::updateCategoryColumn()
{
    // A null pinned list is treated as no pinned categories.
    m_columnModel->rebuild(m_result, m_pinned ? *m_pinned : QStringList(), m_groupFilterText);
    // The column gets the category choice plus whether a custom filter currently applies.
    m_columnModel->setCurrentChoice(m_choices.categoryFilter, !customFilterName().isEmpty());
}

QVariantList LiveTvScreenState::regionOptions() const
{
    QVariantList options;
    for (const CountryFilterOption &o : m_result.regionOptions)
        options.append(QVariantMap{{QStringLiteral("code"), o.code}, {QStringLiteral("name"), o.name}, {QStringLiteral("count"), o.count}});
    return options;
}

QVariantList LiveTvScreenState::genreChips() const
{
    QVariantList chips;
    for (const GenreChip &chip : liveGenreChips())
        chips.append(QVariantMap{{QStringLiteral("value"), chip.value}, {QStringLiteral("label"), chip.label}});
    return chips;
}

QVariantList LiveTvScreenState::customFilterChips() const
{
    QVariantList chips;
    if (m_customFilters)
        for (const CustomFilter &f : *m_customFilters)
            chips.append(QVariantMap{{QStringLiteral("id"), f.id},
                                     {QStringLiteral("name"), f.name},
                                     {QStringLiteral("selected"), m_choices.customFilterId == f.id}});
    return chips;
}

QString LiveTvScreenState::customFilterName() const
{
    const auto filter = m_customFilters ? selectedCustomFilter(*m_customFilters, m_choices.customFilterId) : std::nullopt;
    return filter ? filter->name : QString();
}

QString LiveTvScreenState::regionLabel() const
{
    // The all-filter value reads "All Countries"; any other code shows its language-region name.
    return m_choices.regionFilter == allFilter ? QStringLiteral("All Countries") : languageRegionFor(m_choices.regionFilter).name;
}

QString LiveTvScreenState::categoryLabel() const
{
    const QString custom = customFilterName();
    if (!custom.isEmpty())
        return custom;
    // A selected custom filter's name takes precedence over the category choice.
    return m_choices.categoryFilter == allFilter ? QStringLiteral("Categories") : m_choices.categoryFilter;
}

QString LiveTvScreenState::qualityLabel() const
{
    return m_choices.qualityFilter == allFilter ? QStringLiteral("Quality") : m_choices.qualityFilter;
}

QVariant LiveTvScreenState::selectedChannel() const
{
    return m_selected ? QVariant::fromValue(*m_selected) : QVariant();
}

QVariant LiveTvScreenState::previewProgramme() const
{
    // With nothing selected, a null entry goes in and a null QVariant comes out.
    const auto programme = currentProgrammeOrCached(*m_guide, m_shortGuides.cache(), m_selected ? &*m_selected : nullptr);
    return programme ? QVariant::fromValue(*programme) : QVariant();
}

QVariant LiveTvScreenState::lastOpenedChannel() const
{
    return m_lastOpened ? QVariant::fromValue(*m_lastOpened) : QVariant();
}

void LiveTvScreenState::pickRegion(const QString &code)
{
    // The category resets to all, but a chosen custom filter is kept; pickRegionHeader also drops
    // it.
    m_choices.regionFilter = code;
    m_choices.categoryFilter = allFilter;
    runPass(false);
}

void LiveTvScreenState::pickRegionHeader(const QString &code)
{
    m_choices.regionFilter = code;
    m_choices.categoryFilter = allFilter;
    m_choices.customFilterId.reset();
    runPass(false);
}

void LiveTvScreenState::pickGenre(const QString &value)
{
    m_choices.genreFilter = value;
    // A genre change also resets the category and keeps the custom filter.
    m_choices.categoryFilter = allFilter;
    runPass(false);
}

void LiveTvScreenState::pickCategory(const QString &name)
{
    m_choices.categoryFilter = name;
    // Choosing a category, including "all" through pickAllCategories, drops the custom filter.
    m_choices.customFilterId.reset();
    runPass(false);
}

void LiveTvScreenState::pickQuality(const QString &value)
{
    // Quality is independent: region, category and custom filter stay as they are.
    m_choices.qualityFilter = value;
    runPass(false);
}

void LiveTvScreenState::tapCustomFilter(const QString &id)
{
    // Tapping the chosen filter again deselects it, and any other id replaces it; the category
    // resets in both cases.
    if (m_choices.customFilterId == id)
        m_choices.customFilterId.reset();
    else
        m_choices.customFilterId = id;
    m_choices.categoryFilter = allFilter;
    runPass(false);
}

void LiveTvScreenState::deleteCustomFilter(const QString &id)
{
    Q_EMIT customFilterRemoved(id);
    // The pass runs when the shortened list arrives.
    if (m_choices.customFilterId == id) {
        m_choices.customFilterId.reset();
        Q_EMIT changed();
    }
}

bool LiveTvScreenState::saveCustomFilter(const QString &name, const QString &keyword, const QStringList &categories)
{
    // makeCustomFilter sees the existing filters and the clock's milliseconds. When it returns
    // nothing, no signal is sent and no choice changes.
    const auto filter = makeCustomFilter(name, keyword, categories, m_customFilters ? *m_customFilters : QList<CustomFilter>(),
                                         m_clock());
    if (!filter)
        return false;
    Q_EMIT customFilterAdded(filter->id, filter->name, filter->categories, filter->keyword);
    // The new filter is chosen at once, but m_customFilters gains it only when the shell sends the
    // new list through setCustomFilters.
    m_choices.customFilterId = filter->id;
    m_choices.categoryFilter = allFilter;
    runPass(false);
    return true;
}

void LiveTvScreenState::resetFilters()
{
    // The debounce is stopped so a pending fire cannot bring back text typed before the reset.
    m_searchDebounce.stop();
    m_pendingSearch.clear();
    // Every choice, search text included, returns to its default; the group filter text is kept.
    m_choices = LiveFilterChoices{};
    runPass(false);
}

void LiveTvScreenState::scheduleLiveSearch(const QString &text)
{
    // Example: typing "bbc" faster than 160 ms per key restarts the timer twice, so only one pass
    // runs, for "bbc".
    m_pendingSearch = text;
    m_searchDebounce.start();
}

void LiveTvScreenState::commitSearch(const QString &text)
{
    m_choices.searchText = text;
    runPass(false);
}

void LiveTvScreenState::setSelected(const PlaylistEntry &entry)
{
    m_selected = entry;
    // The model marks the selected row by id.
    m_channelModel->setSelectedId(entry.id);
    Q_EMIT selectionChanged();
}

void LiveTvScreenState::setLastOpened(std::optional<PlaylistEntry> entry)
{
    m_lastOpened = std::move(entry);
    Q_EMIT selectionChanged();
}

void LiveTvScreenState::selectChannel(int row)
{
    // Rows outside the model's current range are ignored.
    if (row < 0 || row >= m_channelModel->rowCount())
        return;
    const PlaylistEntry entry = m_channelModel->entryAt(row);
    // Without the preview pane, a tap opens the channel page and the selection does not change.
    if (!m_previewShown) {
        openChannelView(QVariant::fromValue(entry));
        return;
    }
    // Tapping the row already selected sends the preview player fullscreen when one is set, and
    // emits no played signal.
    if (m_selected && m_selected->id == entry.id) {
        if (PlayerViewState *player = playerState())
            player->enterFullscreen();
        return;
    }
    Q_EMIT played(entry.id);
    setSelected(entry);
    // Requests the short guide so the preview has a fallback programme if the EPG guide has none.
    loadShortEpg(entry);
}

void LiveTvScreenState::stepChannel(int step)
{
    const qsizetype n = m_result.filteredCount();
    if (n == 0)
        return;
    qsizetype found = -1;
    // A linear search finds the selected row; found stays -1 when there is no selection or the
    // selection has been filtered out, and stepPosition decides where -1 leads.
    if (m_selected)
        for (qsizetype row = 0; row < n && found < 0; ++row)
            if (m_result.filteredEntry(row).id == m_selected->id)
                found = row;
    // The step goes through selectChannel, so it acts like a tap: without the preview pane it
    // opens the page.
    selectChannel(int(stepPosition(found, step, n)));
}

void LiveTvScreenState::openChannelView(const QVariant &value)
{
    const auto entry = entryFromVariant(value);
    // A value that does not hold an entry does nothing.
    if (!entry)
        return;
    Q_EMIT played(entry->id);
    loadShortEpg(*entry);
    setLastOpened(entry);
    // The page pages through the whole filtered result, or through this entry alone when the
    // filter leaves no rows.
    const auto channels = m_result.filteredCount() > 0 ? std::make_shared<const ChannelList>(m_result)
                                                       : std::make_shared<const ChannelList>(*entry);
    Q_EMIT channelViewRequested(*entry, ChannelListPtr(channels));
}

void LiveTvScreenState::channelViewClosed(const QVariant &channel)
{
    // A null or non-entry value leaves the last opened channel unchanged.
    if (auto entry = entryFromVariant(channel))
        setLastOpened(std::move(entry));
}

void LiveTvScreenState::clearLastOpened()
{
    setLastOpened(std::nullopt);
}

void LiveTvScreenState::toggleFavouriteAt(int row)
{
    // Out-of-range rows send no signal; the shell owns the favourites list and sends it back
    // through setFavouriteIds.
    if (row >= 0 && row < m_channelModel->rowCount())
        Q_EMIT favouriteToggled(m_channelModel->entryAt(row).id);
}

void LiveTvScreenState::toggleSelectedFavourite()
{
    if (m_selected)
        Q_EMIT favouriteToggled(m_selected->id);
}

QVariantList LiveTvScreenState::countryRows(const QString &search) const
{
    QVariantList rows;
    // The "All Countries" row always comes first, even when the search matches no country, and its
    // count of -1 means it has no count.
    rows.append(QVariantMap{{QStringLiteral("code"), allFilter},
                            {QStringLiteral("name"), QStringLiteral("All Countries")},
                            {QStringLiteral("count"), -1},
                            {QStringLiteral("current"), m_choices.regionFilter == allFilter}});
    for (const CountryFilterOption &o : m_result.regionOptions)
        if (countryMatchesSearch(o, search))
            rows.append(QVariantMap{{QStringLiteral("code"), o.code},
                                    {QStringLiteral("name"), o.name},
                                    {QStringLiteral("count"), o.count},
                                    {QStringLiteral("current"), m_choices.regionFilter == o.code}});
    return rows;
}

QVariantList LiveTvScreenState::qualityRows() const
{
    QVariantList rows;
    for (const QString &value : qualityValues)
        rows.append(QVariantMap{{QStringLiteral("value"), value},
                                {QStringLiteral("label"), value == allFilter ? QStringLiteral("All Qualities") : value},
                                {QStringLiteral("current"), m_choices.qualityFilter == value}});
    return rows;
}

QVariantMap LiveTvScreenState::guideSheet() const
{
    if (!m_selected)
        return {};
    const QList<EpgProgramme> programmes = upcomingProgrammesOrCached(*m_guide, m_shortGuides.cache(), *m_selected);
    // While the guide is syncing, an empty sheet says so instead of saying there are no listings.
    return guideSheetValue(*m_selected, programmes, m_guideSyncing ? syncingGuideText : noListingsText);
}

} // namespace zelvani
