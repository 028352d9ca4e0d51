#pragma once

// Records of the companion metadata service: movies and series, discover rows, search pages,
// title details and season episodes. Plain values, read once from the service's JSON and never
// changed. Image fields are complete URLs exactly as the service sent them ("" = no image).

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelvani {

struct MetadataItem {
    qint64 id = 0;
    QString mediaType = QStringLiteral("movie"); // "movie" or "tv" as the service sends it
    QString title;
    QString overview;
    QString posterUrl;
    QString posterLargeUrl;
    QString backdropUrl;
    QString year;
    double rating = 0.0;

    // Only the exact text "tv" is a series; an empty or unknown type is neither kind.
    bool isSeries() const { return mediaType == QLatin1String("tv"); }

    friend bool operator==(const MetadataItem &, const MetadataItem &) = default;
};

struct DiscoverResult {
    QList<MetadataItem> trendingMovies;
    QList<MetadataItem> nowPlaying;
    QList<MetadataItem> trendingSeries;
    QList<MetadataItem> onTheAir;

    friend bool operator==(const DiscoverResult &, const DiscoverResult &) = default;
};

struct MetadataSearchPage {
    qint64 page = 1;
    qint64 totalPages = 1;
    QList<MetadataItem> results;

    friend bool operator==(const MetadataSearchPage &, const MetadataSearchPage &) = default;
};

struct CastMember {
    QString name;
    QString character;
    QString profileUrl;

    friend bool operator==(const CastMember &, const CastMember &) = default;
};

struct MetadataSeason {
    qint64 seasonNumber = 0;
    QString name;

    friend bool operator==(const MetadataSeason &, const MetadataSeason &) = default;
};

struct MetadataEpisode {
    qint64 episodeNumber = 0;
    qint64 seasonNumber = 0;
    QString name;
    QString overview;
    QString stillUrl;
    QString airDate; // as sent, never parsed
    qint64 runtime = 0;
    double rating = 0.0;

    friend bool operator==(const MetadataEpisode &, const MetadataEpisode &) = default;
};

struct MetadataDetails {
    MetadataItem item;
    QString tagline;
    qint64 runtime = 0;
    qint64 numberOfSeasons = 0;
    QStringList genres;
    QList<CastMember> cast;
    QList<MetadataSeason> seasons;
    QString trailerKey; // YouTube video id
    QList<MetadataItem> similar;

    friend bool operator==(const MetadataDetails &, const MetadataDetails &) = default;
};

// The three conversions every field goes through. A missing key and null give the default.
// Text: a string unchanged, a number in decimal as written (8 -> "8", 8.0 -> "8.0"), true/false.
std::optional<QString> jsonText(const nlohmann::json &object, const char *key);
// Integer: the text form parsed as a decimal integer; 0 when it does not parse (7.5, 8.0, words).
qint64 jsonInteger(const nlohmann::json &object, const char *key);
// Real: the text form parsed as a number; 0.0 when it does not parse.
double jsonReal(const nlohmann::json &object, const char *key);
// The text form of any value (objects and arrays as compact JSON).
QString jsonValueText(const nlohmann::json &value);
// Decimal integer of a text ("+5", "-3", "42"; surrounding white space allowed).
std::optional<qint64> parseDecimalInteger(const QString &text);

// Readers. A reader given something other than an object reads it as an empty object.
MetadataItem metadataItemFromJson(const nlohmann::json &object);
// Discover rows and search results: objects of an array, keeping only ids > 0 with a title.
QList<MetadataItem> metadataItemsFromJson(const nlohmann::json &value);
MetadataSeason metadataSeasonFromJson(const nlohmann::json &object);
CastMember castMemberFromJson(const nlohmann::json &object);
MetadataEpisode metadataEpisodeFromJson(const nlohmann::json &object);
// Every object element of an array, in order; anything else gives an empty list.
QList<MetadataEpisode> metadataEpisodesFromJson(const nlohmann::json &value);
// None when "item" is not an object or "genres", "cast", "seasons" or "similar" is not an
// array; then *error (when given) says which key was wrong.
std::optional<MetadataDetails> metadataDetailsFromJson(const nlohmann::json &object, QString *error = nullptr);

DiscoverResult discoverResultFromJson(const nlohmann::json &object);
// askedPage stands in for a missing or unreadable "page".
MetadataSearchPage metadataSearchPageFromJson(const nlohmann::json &object, qint64 askedPage);

} // namespace zelvani
