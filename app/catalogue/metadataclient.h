#pragma once

// The client of the companion service's metadata path ("/api/tmdb.php"). Top-level operations on
// the UI thread; each tries the base URL that answered well last, then the configured one, and
// fails with a message fit to show: the service's own error text, or one of two fixed texts.

#include "metadatarecords.h"

#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvani {

// Query parameters in the order they are sent; values are sent as given (numbers in decimal).
using MetadataParams = QList<QPair<QString, QString>>;

inline constexpr int metadataDeadlineMs = 12000;

// The base URL whose answer last carried "ok": true (process-wide, none at start).
std::optional<QString> lastGoodMetadataBase();
// Forgets it again; tests only, the app never clears it.
void resetLastGoodMetadataBase();

// The candidate bases: the last good one (when set), then serverUrl trimmed and without trailing
// "/" (the built-in server when that is empty), unless it equals the first.
QStringList metadataBaseUrls(const QString &serverUrl);
// GET base + "/api/tmdb.php?" + the encoded parameters; completes with the answer object.
QString metadataRequestUrl(const QString &base, const MetadataParams &params);

QFuture<nlohmann::json> metadataRequest(const QString &serverUrl, const MetadataParams &params);

QFuture<DiscoverResult> fetchDiscover(const QString &serverUrl);
// type: "all", "movie" or "tv"; page counts from 1. The query goes out as given.
QFuture<MetadataSearchPage> searchMetadata(const QString &serverUrl, const QString &query, const QString &type, int page);
QFuture<MetadataDetails> fetchMetadataDetails(const QString &serverUrl, const QString &mediaType, qint64 id);
QFuture<QList<MetadataEpisode>> fetchSeasonEpisodes(const QString &serverUrl, qint64 id, int seasonNumber);

// The fixed failure texts.
QString metadataUnavailableMessage(); // "Unable to load movies & series right now."
QString catalogUnavailableMessage();  // "Unable to load the catalog right now. Please check ..."

} // namespace zelvani
