#include "shortguideloader.h"

namespace zelvani {

void ShortGuideLoader::load(const PlaylistEntry &entry)
{
    if (!m_client || !entry.streamId)
        return;
    const int request = ++m_requests;
    const QString id = entry.id;
    // The continuation runs on this object's thread and not at all once it is gone.
    m_client->fetchShortEpg(*entry.streamId).then(this, [this, request, id](const QList<EpgProgramme> &programmes) {
        if (request != m_requests || programmes.isEmpty())
            return;
        m_cache.insert(id, programmes);
        Q_EMIT cacheChanged(id);
    });
}

} // namespace zelvani
