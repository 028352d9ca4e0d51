#pragma once

// What the home shell loads through: the catalogue's loaders in the app, a fake in tests.

#include "librarymodel.h"
#include "versioninfo.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>

namespace zelvani {

class XtreamClient;
class EpgGuide;
using GuidePtr = std::shared_ptr<const EpgGuide>;
using ProgressCallback = std::function<void(const LoadProgress &)>;

class HomeLoader
{
public:
    virtual ~HomeLoader() = default;

    // None unless the URL is an Xtream account.
    virtual std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &playlistUrl) = 0;
    virtual QFuture<PlaylistLibrary> loadXtreamLibrary(const std::shared_ptr<XtreamClient> &client, bool force,
                                                       ProgressCallback onProgress) = 0;
    virtual QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress) = 0;
    virtual QFuture<GuidePtr> fetchGuide(const QString &url, bool force) = 0;
    // The xmltv.php address of a get.php account URL, else "".
    virtual QString deriveXmltvUrl(const QString &playlistUrl) = 0;
    virtual QFuture<platform::VersionInfo> readInstalledVersion() = 0;
    // The guide the shell holds before any guide has loaded.
    virtual GuidePtr emptyGuide() = 0;
};

// The loader over the catalogue (library loading, Xtream client, guide download).
std::unique_ptr<HomeLoader> makeCatalogueLoader();

} // namespace zelvani
