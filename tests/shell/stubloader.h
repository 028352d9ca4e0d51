/*
 * Stands in for a HomeLoader with answers set by the test. Each load or read wraps the matching
 * field in readyFuture, so a test fills library, guide, guideUrl and version before the shell asks
 * for them. Both library loads return the same library, whatever source, flag or callback they are
 * given.
 */
#pragma once

// A home shell loader with fixed answers: the library and guide given, the version read at once.

#include "epgguide.h"
#include "futureutil.h"
#include "homeloader.h"

namespace zelvani {

struct StubLoader final : HomeLoader {
    PlaylistLibrary library;
    GuidePtr guide = zelvani::emptyGuide();
    std::optional<QString> guideUrl;
    platform::VersionInfo version{QStringLiteral("1.2.0"), 3};

    // No Xtream client is ever made, so loadXtreamLibrary receives a null client and ignores it.
    std::shared_ptr<XtreamClient> xtreamClientFromUrl(const QString &) override { return nullptr; }
    QFuture<PlaylistLibrary> loadXtreamLibrary(const std::shared_ptr<XtreamClient> &, bool, ProgressCallback) override
    {
        return readyFuture(library);
    }
    QFuture<PlaylistLibrary> loadM3uLibrary(const QString &, bool, ProgressCallback) override { return readyFuture(library); }
    QFuture<GuidePtr> fetchGuide(const QString &, bool) override { return readyFuture(guide); }
    // When guideUrl is unset, the derived XMLTV address is an empty QString.
    QString deriveXmltvUrl(const QString &) override { return guideUrl.value_or(QString()); }
    QFuture<platform::VersionInfo> readInstalledVersion() override { return readyFuture(version); }
    GuidePtr emptyGuide() override { return zelvani::emptyGuide(); }
};

} // namespace zelvani
