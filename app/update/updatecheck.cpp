/*
 * Checks the update server for a newer build. It builds the manifest URL, fetches it with every
 * hop limited to https (or loopback http) and the body capped at 1 MiB, then decodes and parses
 * the JSON. The installed "version+build" is compared with the offer, build first and then
 * version. fetchUpdateManifest resolves to an UpdateCheckResult, or rejects with an AppError whose
 * text starts "Could not check for updates: ", and isUpdateAvailable decides from that result.
 */
#include "updatecheck.h"

#include "apperror.h"
#include "httpclient.h"
#include "metadatarecords.h"
#include "updatecontext.h"

#include <QPromise>
#include <QStringDecoder>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

namespace zelvani {

namespace {

using nlohmann::json;

// A manifest is a few hundred bytes; anything near this is not one.
constexpr qsizetype kManifestCap = 1024 * 1024;

// A missing field, non-decimal text or a value outside int falls back, so "build": "4000000000"
// yields the fallback.
int decimalOr(const json &object, const char *key, int fallback)
{
    const std::optional<QString> text = jsonText(object, key);
    if (!text)
        return fallback;
    const std::optional<qint64> number = parseDecimalInteger(*text);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return fallback;
    return int(*number);
}

// The declared charset, else UTF-8 when the bytes are valid UTF-8, else ISO-8859-1.
QString manifestText(const QByteArray &body, const QByteArray &contentType)
{
    // With a declared charset, the text goes straight to decodeHttpText. Without one, strict UTF-8
    // is tried first.
    if (!contentType.toLower().contains("charset=")) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (!decoder.hasError())
            return text;
    }
    return decodeHttpText(body, contentType);
}

} // namespace

// Text before "+" is the version and text after it the build: "1.4.0+27" gives {"1.4.0", 27}. An
// empty version, or a missing or out-of-range build, takes the fixed fallback values.
platform::VersionInfo versionFromProductText(const QString &text)
{
    const qsizetype plus = text.indexOf(u'+');
    const QString version = (plus < 0 ? text : text.left(plus)).trimmed();
    const std::optional<qint64> build = plus < 0 ? std::nullopt : parseDecimalInteger(text.mid(plus + 1));
    const bool buildFits = build && *build >= std::numeric_limits<int>::min() && *build <= std::numeric_limits<int>::max();
    return {version.isEmpty() ? QStringLiteral("1.2.0") : version, buildFits ? int(*build) : 3};
}

QFuture<platform::VersionInfo> readInstalledVersion()
{
    // Runs on a QtConcurrent pool thread. Empty product text takes both fallbacks directly.
    return QtConcurrent::run([] {
        const QString text = platform::productVersionText();
        return text.isEmpty() ? platform::VersionInfo{QStringLiteral("1.2.0"), 3} : versionFromProductText(text);
    });
}

// The build decides whenever it differs. With equal builds, dot-separated parts are compared as
// numbers: "1.10" is newer than "1.9", and a missing or non-numeric part counts as 0, so "1.2"
// equals "1.2.0" and is not newer.
bool isNewerVersion(int installedBuild, const QString &installedVersion, int offeredBuild, const QString &offeredVersion)
{
    if (installedBuild != offeredBuild)
        return installedBuild < offeredBuild;
    const QStringList installed = installedVersion.split(u'.');
    const QStringList offered = offeredVersion.split(u'.');
    for (qsizetype i = 0; i < std::max(installed.size(), offered.size()); ++i) {
        const qint64 a = parseDecimalInteger(installed.value(i)).value_or(0);
        const qint64 b = parseDecimalInteger(offered.value(i)).value_or(0);
        if (a != b)
            return a < b;
    }
    return false;
}

bool isUpdateAvailable(const UpdateCheckResult &result)
{
    // An offer counts only with a package for this platform that has a non-empty URL.
    return result.package && !result.package->url.isEmpty()
        && isNewerVersion(result.installedBuild, result.installedVersion, result.offeredBuild, result.offeredVersion);
}

UpdatePackage parseUpdatePackage(const json &object)
{
    UpdatePackage package;
    package.filename = jsonText(object, "filename").value_or(QString());
    package.url = jsonText(object, "url").value_or(QString());
    package.size = parseDecimalInteger(jsonText(object, "size").value_or(QString())).value_or(0);
    package.sha256 = jsonText(object, "sha256").value_or(QString()).toLower();
    return package;
}

std::optional<UpdateCheckResult> parseUpdateManifest(QByteArrayView utf8, const platform::VersionInfo &installed,
                                                     const QString &platformKey)
{
    // Parsing without exceptions yields a discarded value on bad JSON, which is not an object and
    // so gives nullopt.
    const json manifest = json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (!manifest.is_object())
        return std::nullopt;
    const auto ok = manifest.find("ok");
    // "ok" must be the boolean true; the string "true" is refused.
    if (ok == manifest.end() || !ok->is_boolean() || !ok->get<bool>())
        return std::nullopt;
    UpdateCheckResult result;
    result.installedVersion = installed.version;
    result.installedBuild = installed.build;
    // A missing version or build takes the installed value, so a manifest with neither offers
    // nothing newer.
    result.offeredVersion = jsonText(manifest, "version").value_or(installed.version);
    result.offeredBuild = decimalOr(manifest, "build", installed.build);
    const auto force = manifest.find("force");
    result.force = force != manifest.end() && force->is_boolean() && force->get<bool>();
    result.notes = jsonText(manifest, "notes").value_or(QString());
    const auto downloads = manifest.find("downloads");
    if (downloads != manifest.end() && downloads->is_object()) {
        // The download is chosen by the platform key. With no matching object, package stays empty
        // and no update is offered.
        const auto package = downloads->find(platformKey.toStdString());
        if (package != downloads->end() && package->is_object())
            result.package = parseUpdatePackage(*package);
    }
    return result;
}

QString manifestUrl(const QString &serverUrl)
{
    QString base = serverUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral(ZELVANI_DEFAULT_SERVER_URL);
    return base + QStringLiteral("/api/player/version.php");
}

QFuture<UpdateCheckResult> fetchUpdateManifest(const QString &serverUrl, int deadlineMs)
{
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    promise->start();
    QFuture<UpdateCheckResult> future = promise->future();
    auto fail = [promise](const QString &failureText) {
        promise->setException(std::make_exception_ptr(AppError(QStringLiteral("Could not check for updates: ") + failureText)));
        promise->finish();
    };

    const QString url = manifestUrl(serverUrl);
    // The URL is checked before any network use. Each redirect hop is checked again through
    // allowUrl.
    if (!isSecureUpdateUrl(url)) {
        fail(AppError(QStringLiteral("Updates need a secure (https) server.")).text());
        return future;
    }
    // The installed version is read synchronously on the calling thread.
    const platform::VersionInfo installed = versionFromProductText(platform::productVersionText());

    auto *client = new HttpClient; // this check's own client, closed at its end
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    HttpRequest request(url);
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "ZelvaniPlayer/1.2"}};
    request.deadlineMs = deadlineMs;
    request.allowUrl = [](const QUrl &hop) { return isSecureUpdateUrl(hop); };
    // Once the body plus the next chunk would pass the cap, further chunks are ignored and the
    // abort is queued so it does not run inside the reply's signal.
    request.onChunk = [client, body, tooLarge](const QByteArray &chunk) {
        if (*tooLarge)
            return;
        if (body->size() + chunk.size() > kManifestCap) {
            *tooLarge = true;
            QMetaObject::invokeMethod(client, &HttpClient::abortAll, Qt::QueuedConnection);
            return;
        }
        body->append(chunk);
    };
    client->get(std::move(request)).then(client, [client, body, tooLarge, installed, fail, promise](QFuture<HttpResponse> done) {
        client->deleteLater();
        HttpResponse response;
        try {
            response = done.result();
        } catch (const AppError &error) {
            // An abort caused by the cap is reported as an invalid manifest, not as the transfer
            // error.
            fail(*tooLarge ? AppError(QStringLiteral("Invalid update manifest")).text() : error.text());
            return;
        } catch (const std::exception &error) {
            fail(QStringLiteral("Exception: ") + QString::fromUtf8(error.what()));
            return;
        }
        if (response.status != 200) {
            fail(AppError(QStringLiteral("Update server returned HTTP %1").arg(response.status)).text());
            return;
        }
        // Decoded by charset, then re-encoded as UTF-8 for the JSON parser.
        const QByteArray utf8 = manifestText(*body, response.header("Content-Type")).toUtf8();
        std::optional<UpdateCheckResult> result = parseUpdateManifest(utf8, installed, updatePlatformKey());
        if (!result) {
            fail(AppError(QStringLiteral("Invalid update manifest")).text());
            return;
        }
        promise->addResult(std::move(*result));
        promise->finish();
    });
    return future;
}

} // namespace zelvani
