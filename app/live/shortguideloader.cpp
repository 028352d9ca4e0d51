#include "shortguideloader.h"

#include "futureutil.h"

namespace zelvani {

void ShortGuideLoader::load(const PlaylistEntry &entry)
{
    if (!m_client || !entry.streamId)
        return;
    const int request = ++m_requests;
    const QString id = entry.id;
    // The continuation runs on this object's thread and not at all once it is gone; a failed
    // request leaves the cache as it is.
    whenDone(
        m_client->fetchShortEpg(*entry.streamId), this,
        [this, request, id](const QList<EpgProgramme> &programmes) {
            if (request != m_requests || programmes.isEmpty())
                return;
            m_cache.insert(id, programmes);
            Q_EMIT cacheChanged(id);
        },
        [](std::exception_ptr) {});
}

} // namespace zelvani
