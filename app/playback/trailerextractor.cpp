/*
 * Runs yt-dlp as a child process to list a video key's streams for one client profile, and sorts
 * the formats in its JSON answer into HLS, muxed, video-only and audio-only lists. Each request
 * has its own process, time-out timer and promise; it is kept in m_requests while pending. The
 * request is settled exactly once: either finishRequest resolves or rejects it, or endRequest
 * kills its process group and rejects it. close() ends every pending request and makes later calls
 * fail at once.
 */
#include "trailerextractor.h"

#include "futureutil.h"
#include "playbacklog.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

namespace zelvani {

namespace {

// Beyond these limits, standard output ends the request, standard error keeps only its tail, and
// failure reasons are cut to this many characters.
constexpr qsizetype maxAnswerBytes = 32 * 1024 * 1024;
constexpr qsizetype maxStderrBytes = 64 * 1024;
constexpr qsizetype maxReasonChars = 300;

const QString watchPageBase = QStringLiteral("https://www.youtube.com/watch");

using Json = nlohmann::json;

// Absent or wrongly typed fields read as empty text, or as 0 for numbers, so callers treat 0 as
// unknown.
QString jsonText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

double jsonNumber(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The last line of yt-dlp's error output that starts with `marker`, without it.
QString lastLineStartingWith(const QByteArray &stderrBytes, const QString &marker)
{
    // Scanning from the end makes the latest matching line win; with no match the result is empty.
    const QStringList lines = QString::fromUtf8(stderrBytes).split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.startsWith(marker))
            return line.mid(marker.size()).trimmed().left(maxReasonChars);
    }
    return {};
}

QString unsupportedClientLine(const QByteArray &stderrBytes)
{
    static const QRegularExpression warning(QStringLiteral("^WARNING:\\s*(.*Skipping unsupported client.*)$"),
                                            QRegularExpression::MultilineOption);
    // The cheap byte search skips decoding and the regular expression in the usual case. If the
    // phrase is present but not on a WARNING line, the fixed phrase is the reason.
    if (!stderrBytes.contains("Skipping unsupported client"))
        return {};
    const QRegularExpressionMatch match = warning.match(QString::fromUtf8(stderrBytes));
    return match.hasMatch() ? match.captured(1).trimmed().left(maxReasonChars) : QStringLiteral("Skipping unsupported client");
}

// Ends the child and whatever it started: it runs in a process group of its own.
void killProcessGroup(QProcess *process)
{
    // A negative pid signals the whole group set up by setpgid in fetchManifest. The child is then
    // killed and waited on for up to two seconds.
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process->kill();
    process->waitForFinished(2000);
}

} // namespace

// Output accumulates in out and err. Setting done makes every later signal handler ignore the
// request.
struct TrailerExtractor::Request {
    QProcess *process = nullptr;
    QTimer *timer = nullptr;
    QByteArray out;
    QByteArray err;
    SharedPromise<TrailerManifest> promise;
    QString profile;
    bool done = false;
};

const QList<TrailerClientProfile> &trailerClientProfiles()
{
    static const QList<TrailerClientProfile> profiles = {TrailerClientProfile::AndroidApp, TrailerClientProfile::IosApp,
                                                         TrailerClientProfile::AndroidVr, TrailerClientProfile::Web};
    return profiles;
}

QString trailerClientName(TrailerClientProfile profile)
{
    switch (profile) {
    case TrailerClientProfile::AndroidApp:
        return QStringLiteral("android");
    case TrailerClientProfile::IosApp:
        return QStringLiteral("ios");
    case TrailerClientProfile::AndroidVr:
        return QStringLiteral("android_vr");
    case TrailerClientProfile::Web:
        return QStringLiteral("web");
    }
    // Reached only for a value outside the enumerators, which falls back to the web client.
    return QStringLiteral("web");
}

bool isValidTrailerKey(const QString &key)
{
    // The whole string must be exactly 11 letters, digits, underscores or hyphens, so valid keys
    // need no percent-encoding.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(key).hasMatch();
}

QUrl trailerWatchUrl(const QString &key)
{
    QUrl url(watchPageBase);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(key)));
    url.setQuery(query);
    return url;
}

QStringList ytDlpArguments(const QString &key, TrailerClientProfile profile)
{
    // --ignore-config keeps a user's yt-dlp settings out, -J prints a single JSON document, and
    // "--" makes the address a positional argument.
    return {QStringLiteral("--ignore-config"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("-J"),
            QStringLiteral("--extractor-args"),
            QStringLiteral("youtube:player_client=%1;player_skip=webpage").arg(trailerClientName(profile)),
            QStringLiteral("--"),
            trailerWatchUrl(key).toString(QUrl::FullyEncoded)};
}

std::optional<TrailerManifest> parseYtDlpManifest(const QByteArray &json)
{
    // Parsing with exceptions off turns malformed JSON into a discarded value instead of throwing.
    // An empty formats array still yields a manifest, with all four lists empty.
    const Json root = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto formats = root.find("formats");
    if (formats == root.end() || !formats->is_array())
        return std::nullopt;

    TrailerManifest manifest;
    for (const Json &format : *formats) {
        if (!format.is_object())
            continue;
        const QString protocol = jsonText(format, "protocol").toLower();
        // An absent codec is unknown, not "none".
        const bool hasVideo = jsonText(format, "vcodec") != QLatin1String("none");
        const bool hasAudio = jsonText(format, "acodec") != QLatin1String("none");
        QString container = jsonText(format, "ext").toLower();
        // m4a is relabelled mp4, so audio streams share the container name of MP4 video.
        if (container == QLatin1String("m4a"))
            container = QStringLiteral("mp4");
        // tbr is scaled by 1000, so 1250.5 becomes 1250500. A bitrate outside (0, 1e9) or a height
        // outside (0, 100000) is stored as 0.
        const double tbr = jsonNumber(format, "tbr");
        const double height = jsonNumber(format, "height");
        TrailerStream stream{jsonText(format, "url"),
                             container,
                             tbr > 0 && tbr < 1e9 ? qint64(tbr * 1000) : 0,
                             height > 0 && height < 100000 ? int(height) : 0,
                             hasVideo ? jsonText(format, "vcodec") : QString(),
                             jsonText(format, "format_note")};
        // HLS formats are kept only with both audio and video. Protocols other than m3u8*, http
        // and https are dropped, as are direct formats whose codecs are both "none".
        if (protocol.startsWith(QLatin1String("m3u8"))) {
            if (hasVideo && hasAudio)
                manifest.hls.append(stream);
        } else if (protocol == QLatin1String("https") || protocol == QLatin1String("http")) {
            if (hasVideo && hasAudio)
                manifest.muxed.append(stream);
            else if (hasVideo)
                manifest.videoOnly.append(stream);
            else if (hasAudio)
                manifest.audioOnly.append(stream);
        }
    }
    return manifest;
}

TrailerExtractor::TrailerExtractor(QObject *parent) : QObject(parent) {}

TrailerExtractor::~TrailerExtractor()
{
    close();
}

QFuture<TrailerManifest> TrailerExtractor::fetchManifest(const QString &key, TrailerClientProfile profile, int timeoutMs)
{
    // These checks fail the future without starting any process.
    if (m_closed)
        return failedFuture<TrailerManifest>(QStringLiteral("The stream extractor was closed."));
    if (!isValidTrailerKey(key))
        return failedFuture<TrailerManifest>(QStringLiteral("Invalid trailer key."));
    const QString program = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (program.isEmpty())
        return failedFuture<TrailerManifest>(QStringLiteral("yt-dlp is not installed."));

    // The process is parented to the extractor, and the timer to the process, so deleting the
    // process frees the timer. The handlers hold only weak references, so once a request leaves
    // m_requests its late signals do nothing.
    auto request = std::make_shared<Request>();
    request->profile = trailerClientName(profile);
    request->process = new QProcess(this);
    request->timer = new QTimer(request->process);
    QProcess *process = request->process;
    process->setProgram(program);
    process->setArguments(ytDlpArguments(key, profile));
    // Standard input is the null device, so yt-dlp cannot wait for input.
    process->setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so a time-out ends whatever it started as well.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });

    std::weak_ptr<Request> weak = request;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, weak] {
        const auto r = weak.lock();
        if (!r || r->done)
            return;
        r->out += r->process->readAllStandardOutput();
        if (r->out.size() > maxAnswerBytes)
            endRequest(r, QStringLiteral("yt-dlp answered with more data than a trailer manifest holds."));
    });
    connect(process, &QProcess::readyReadStandardError, this, [weak] {
        const auto r = weak.lock();
        if (!r || r->done)
            return;
        r->err += r->process->readAllStandardError();
        // Only the tail is kept, since the last ERROR line is the one read.
        if (r->err.size() > maxStderrBytes)
            r->err = r->err.right(maxStderrBytes);
    });
    connect(process, &QProcess::finished, this, [this, weak] {
        if (const auto r = weak.lock(); r && !r->done)
            finishRequest(r);
    });
    connect(process, &QProcess::errorOccurred, this, [this, weak](QProcess::ProcessError error) {
        const auto r = weak.lock();
        // Only a failure to start is handled here; a crash or non-zero exit arrives through
        // finished.
        if (r && !r->done && error == QProcess::FailedToStart)
            endRequest(r, QStringLiteral("yt-dlp could not be started."));
    });
    request->timer->setSingleShot(true);
    connect(request->timer, &QTimer::timeout, this, [this, weak, timeoutMs] {
        if (const auto r = weak.lock(); r && !r->done)
            endRequest(r, QStringLiteral("yt-dlp did not answer within %1 seconds.").arg(timeoutMs / 1000.0));
    });

    // The request is registered, and its future taken, before the timer and the process start, so
    // any signal from start() finds it tracked. The time-out also covers start-up.
    m_requests.append(request);
    QFuture<TrailerManifest> future = request->promise.future();
    qCDebug(lcPlayback) << "asking yt-dlp with the" << request->profile << "client";
    request->timer->start(timeoutMs);
    process->start();
    return future;
}

void TrailerExtractor::finishRequest(const std::shared_ptr<Request> &request)
{
    QProcess *process = request->process;
    // Output not yet delivered by the readyRead handlers is drained here.
    request->out += process->readAllStandardOutput();
    request->err += process->readAllStandardError();
    const QString errorLine = lastLineStartingWith(request->err, QStringLiteral("ERROR:"));

    // An unknown client makes yt-dlp fall back to its defaults: not the profile that was asked.
    const QString unsupported = unsupportedClientLine(request->err);
    // This is checked before the exit status because yt-dlp may exit with code 0 after falling
    // back.
    if (!unsupported.isEmpty()) {
        endRequest(request, unsupported);
        return;
    }
    // The reason is the last ERROR line, or else the exit code.
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        endRequest(request, !errorLine.isEmpty() ? errorLine
                                                 : QStringLiteral("yt-dlp ended with exit code %1.").arg(process->exitCode()));
        return;
    }

    // The bookkeeping is settled before parsing. The promise copy and the failure text outlive the
    // request, which leaves m_requests here.
    const QByteArray answer = std::exchange(request->out, {});
    // An ERROR line printed alongside a zero exit becomes the reason if the answer cannot be
    // parsed.
    const QString failure = !errorLine.isEmpty() ? errorLine : QStringLiteral("yt-dlp gave an answer that could not be read.");
    SharedPromise<TrailerManifest> promise = request->promise;
    request->done = true;
    request->timer->stop();
    m_requests.removeAll(request);
    process->deleteLater();
    // A manifest can be large: read it off the UI thread.
    QtConcurrent::run(parseYtDlpManifest, answer).then([promise, failure](const std::optional<TrailerManifest> &manifest) {
        if (manifest)
            promise.resolve(*manifest);
        else
            promise.reject(failure);
    });
}

void TrailerExtractor::endRequest(const std::shared_ptr<Request> &request, const QString &failure)
{
    // The guard makes repeated ends harmless, for example an overflow followed by the process's
    // finished signal.
    if (request->done)
        return;
    request->done = true;
    request->timer->stop();
    // The process is still running only when overflow, time-out or close ends the request.
    if (request->process->state() != QProcess::NotRunning)
        killProcessGroup(request->process);
    qCInfo(lcPlayback) << "yt-dlp request with the" << request->profile << "client failed:" << failure;
    m_requests.removeAll(request);
    request->process->deleteLater();
    // Rejection comes last, so continuations find the request already removed.
    request->promise.reject(failure);
}

void TrailerExtractor::close()
{
    // The flag is set first, so fetchManifest rejects any new request from here on.
    m_closed = true;
    // The list is copied because endRequest removes entries from m_requests during the loop.
    const auto requests = m_requests;
    for (const auto &request : requests)
        endRequest(request, QStringLiteral("The stream extractor was closed."));
}

} // namespace zelvani
