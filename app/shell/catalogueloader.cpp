// The home shell's loader over the catalogue.
#include "homeloader.h"

#include "epgguide.h"
#include "libraryloader.h"
#include "updatecheck.h"
#include "xtreamclient.h"

namespace zelvani {

namespace {

// Each override forwards straight to the matching catalogue function or client method, adding no
// state, caching or error handling of its own.
class CatalogueLoader final : public HomeLoader
{
public:
    std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &playlistUrl) override
    {
        return XtreamClient::fromUrl(playlistUrl);
    }

    QFuture<PlaylistLibrary> loadXtreamLibrary(const std::shared_ptr<XtreamClient> &client, bool force,
                                               ProgressCallback onProgress) override
    {
        // The client is dereferenced without a null check, so callers must pass one that
        // xtreamClientFromUrl actually returned.
        return client->loadXtreamLibrary(force, std::move(onProgress));
    }

    QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress) override
    {
        return zelvani::loadM3uLibrary(url, force, std::move(onProgress));
    }

    QFuture<GuidePtr> fetchGuide(const QString &url, bool force) override { return zelvani::fetchGuide(url, force); }

    QString deriveXmltvUrl(const QString &playlistUrl) override { return zelvani::deriveXmltvUrl(playlistUrl); }

    QFuture<platform::VersionInfo> readInstalledVersion() override { return zelvani::readInstalledVersion(); }

    GuidePtr emptyGuide() override { return zelvani::emptyGuide(); }
};

} // namespace

// Callers own the returned loader.
std::unique_ptr<HomeLoader> makeCatalogueLoader()
{
    return std::make_unique<CatalogueLoader>();
}

} // namespace zelvani
