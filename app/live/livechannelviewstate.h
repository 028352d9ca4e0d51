#pragma once

// The live channel page's state: the current channel of the list it was opened with, stepping and
// quick switching in that list, its own short guides, and the favourite flag read from the home
// shell's current set. Leaving the page hands the current channel back to the tab.

#include "channellisthandle.h"
#include "livechoices.h"
#include "quickswitchmodel.h"
#include "sharedhandles.h"
#include "shortguideloader.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelvani {

class LiveChannelViewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

public:
    explicit LiveChannelViewState(QObject *parent = nullptr);

    // Inputs, given when the page is pushed (favouriteIds follows the home shell).
    Q_PROPERTY(zelvani::PlaylistEntry channel READ channel WRITE setChannel NOTIFY inputsChanged FINAL)
    PlaylistEntry channel() const { return m_channel.value_or(PlaylistEntry{}); }
    void setChannel(const PlaylistEntry &entry);
    Q_PROPERTY(zelvani::ChannelListHandle channels READ channels WRITE setChannels NOTIFY inputsChanged FINAL)
    ChannelListHandle channels() const { return m_channels; }
    void setChannels(const ChannelListHandle &channels);
    Q_PROPERTY(zelvani::GuideHandle guide READ guide WRITE setGuide NOTIFY inputsChanged FINAL)
    GuideHandle guide() const { return m_guide; }
    void setGuide(const GuideHandle &guide);
    Q_PROPERTY(zelvani::XtreamClientHandle xtreamClient READ xtreamClient WRITE setXtreamClient NOTIFY inputsChanged FINAL)
    XtreamClientHandle xtreamClient() const { return m_shortGuides.client(); }
    void setXtreamClient(const XtreamClientHandle &client);
    Q_PROPERTY(zelvani::StringListHandle favouriteIds READ favouriteIds WRITE setFavouriteIds RESET resetFavouriteIds NOTIFY inputsChanged FINAL)
    StringListHandle favouriteIds() const { return m_favouriteIds; }
    void setFavouriteIds(const StringListHandle &ids);
    void resetFavouriteIds() { setFavouriteIds({}); }

    // An empty entry (no id) until the page has started.
    Q_PROPERTY(zelvani::PlaylistEntry currentChannel READ currentChannel NOTIFY currentChanged FINAL)
    PlaylistEntry currentChannel() const { return m_current.value_or(PlaylistEntry{}); }
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY currentChanged FINAL)
    QString subtitle() const;
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY currentChanged FINAL)
    bool isFavourite() const { return m_current && m_favourites.contains(m_current->id); }
    Q_PROPERTY(QVariant currentProgramme READ currentProgramme NOTIFY currentChanged FINAL)
    QVariant currentProgramme() const;
    // Previous and next exist only with two channels or more.
    Q_PROPERTY(bool canStep READ canStep NOTIFY inputsChanged FINAL)
    bool canStep() const { return m_channels && m_channels->size() >= 2; }
    Q_PROPERTY(zelvani::QuickSwitchModel *quickSwitch READ quickSwitch CONSTANT FINAL)
    QuickSwitchModel *quickSwitch() const { return m_quickSwitch; }
    const ShortEpgCache &shortEpgCache() const { return m_shortGuides.cache(); }
    int shortEpgRequests() const { return m_shortGuides.requests(); }

    Q_INVOKABLE void stepChannel(int step);
    Q_INVOKABLE void switchToQuickSwitchRow(int row);
    void switchChannel(const PlaylistEntry &entry);
    Q_INVOKABLE void toggleFavourite();
    // The page variant of the guide sheet for the current channel.
    Q_INVOKABLE QVariantMap guideSheet() const;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Makes `channel` current and asks for its short guide (the tab has reported it as played).
    void start();

Q_SIGNALS:
    void inputsChanged();
    void currentChanged();
    void played(const QString &id);
    void favouriteToggled(const QString &id);

private:
    std::optional<PlaylistEntry> m_channel;
    ChannelListPtr m_channels;
    GuidePtr m_guide;
    StringListPtr m_favouriteIds;
    QSet<QString> m_favourites;
    std::optional<PlaylistEntry> m_current;
    bool m_started = false;
    ShortGuideLoader m_shortGuides;
    QTimer m_programmeClock;
    QuickSwitchModel *m_quickSwitch;
};

} // namespace zelvani
