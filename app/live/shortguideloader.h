#pragma once

// The short guides a live screen asks its Xtream account for, one channel at a time: the latest
// request wins, empty answers are not kept, and answers for a screen that is gone are dropped.

#include "liveprogrammes.h"
#include "xtreamclient.h"

#include <QObject>

#include <memory>

namespace zelvani {

class ShortGuideLoader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setClient(std::shared_ptr<XtreamClient> client) { m_client = std::move(client); }
    const std::shared_ptr<XtreamClient> &client() const { return m_client; }
    const ShortEpgCache &cache() const { return m_cache; }
    int requests() const { return m_requests; }

    // Asks for the entry's short guide when there is a client and the entry has a stream id.
    void load(const PlaylistEntry &entry);

Q_SIGNALS:
    // A new answer is in the cache.
    void cacheChanged(const QString &entryId);

private:
    std::shared_ptr<XtreamClient> m_client;
    ShortEpgCache m_cache;
    int m_requests = 0;
};

} // namespace zelvani
