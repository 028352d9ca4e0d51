#pragma once

// The channel list the Live TV tab hands to the channel page, as a QML value type (see
// sharedhandles.h).

#include "livechoices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class ChannelListHandle
{
    Q_GADGET
    QML_VALUE_TYPE(channelListHandle)
public:
    ChannelListHandle() = default;
    ChannelListHandle(ChannelListPtr channels) : ptr(std::move(channels)) {}
    bool operator==(const ChannelListHandle &) const = default;
    ChannelListPtr ptr;
};

} // namespace zelvani
