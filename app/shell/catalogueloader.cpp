// The home shell's loader over the catalogue. Parts of the catalogue arrive separately; until a
// piece is built in, its step fails with a plain message instead of breaking the build.
#include "homeloader.h"

#include "apperror.h"
#include "updatecheck.h"

#include <QRegularExpression>
#include <QtConcurrent>

#if __has_include("libraryloader.h") && __has_include("xtreamclient.h")
#include "libraryloader.h"
#include "xtreamclient.h"
#define ZELVANI_HAVE_LOADER 1
#endif
#if __has_include("epgguide.h")
#include "epgguide.h"
#define ZELVANI_HAVE_GUIDE 1
#endif
#if __has_include("httpclient.h")
#include "httpclient.h"
#define ZELVANI_HAVE_REDACT 1
#endif

namespace zelvani {

namespace {

template<typename T>
QFuture<T> failedFuture(const QString &message)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(AppError(message));
    promise.finish();
    return future;
}

class CatalogueLoader final : public HomeLoader
{
public:
    std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &playlistUrl) override
    {
#ifdef ZELVANI_HAVE_LOADER
        return XtreamClient::fromUrl(playlistUrl);
#else
        Q_UNUSED(playlistUrl);
        return nullptr;
#endif
    }

    QFuture<PlaylistLibrary> loadXtreamLibrary(const std::shared_ptr<XtreamClient> &client, bool force,
                                               ProgressCallback onProgress) override
    {
#ifdef ZELVANI_HAVE_LOADER
        return client->loadXtreamLibrary(force, std::move(onProgress));
#else
        Q_UNUSED(client);
        Q_UNUSED(force);
        Q_UNUSED(onProgress);
        return failedFuture<PlaylistLibrary>(QStringLiteral("Xtream accounts are not supported by this build."));
#endif
    }

    QFuture<PlaylistLibrary> loadM3uLibrary(const QString &url, bool force, ProgressCallback onProgress) override
    {
#ifdef ZELVANI_HAVE_LOADER
        return zelvani::loadM3uLibrary(url, force, std::move(onProgress));
#else
        Q_UNUSED(url);
        Q_UNUSED(force);
        Q_UNUSED(onProgress);
        return failedFuture<PlaylistLibrary>(QStringLiteral("Playlist loading is not available in this build."));
#endif
    }

    QFuture<GuidePtr> fetchGuide(const QString &url, bool force) override
    {
#ifdef ZELVANI_HAVE_LOADER
        return zelvani::fetchGuide(url, force);
#else
        Q_UNUSED(url);
        Q_UNUSED(force);
        return QtFuture::makeReadyFuture(emptyGuide());
#endif
    }

    QString deriveXmltvUrl(const QString &playlistUrl) override
    {
#ifdef ZELVANI_HAVE_LOADER
        return zelvani::deriveXmltvUrl(playlistUrl);
#else
        Q_UNUSED(playlistUrl);
        return {};
#endif
    }

    QFuture<platform::VersionInfo> readInstalledVersion() override
    {
        return zelvani::readInstalledVersion();
    }

    GuidePtr emptyGuide() override
    {
#ifdef ZELVANI_HAVE_GUIDE
        return zelvani::emptyGuide();
#else
        return nullptr;
#endif
    }
};

} // namespace

std::unique_ptr<HomeLoader> makeCatalogueLoader()
{
    return std::make_unique<CatalogueLoader>();
}

QString redactForDisplay(const QString &text)
{
#ifdef ZELVANI_HAVE_REDACT
    return redactUrl(text);
#else
    // User info of URLs and credential or token query values.
    static const QRegularExpression userInfo(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.-]*://)[^/\s@]+@)"));
    static const QRegularExpression secrets(
        QStringLiteral(R"(([?&](?:username|user|password|pass|pwd|token|auth|key|api_key)=)[^&\s#]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    out.replace(secrets, QStringLiteral("\\1***"));
    return out;
#endif
}

} // namespace zelvani
