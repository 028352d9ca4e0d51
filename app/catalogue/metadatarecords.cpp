/*
 * Reads the companion service's JSON into the metadata records. Each field is looked up with
 * findMember, where absent and null count the same, and is then converted by jsonText, jsonInteger
 * or jsonReal. A value of the wrong kind falls back to the field's default and does not fail the
 * read. The item reader is reused by the list, details and discover readers; only
 * metadataDetailsFromJson can reject an answer, and it does so before building anything.
 */
#include "metadatarecords.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvani {

using nlohmann::json;

namespace {

// A static empty object lets readers given a non-object bind a reference to a lasting fallback
// instead of a temporary.
const json &emptyObject()
{
    static const json object = json::object();
    return object;
}

// The value under key, or null when absent (or when the holder is not an object).
const json *findMember(const json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    // A key mapped to null is treated like a missing key, so "title": null gives the default just
    // as an absent "title" does.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString textOr(const json &object, const char *key, const QString &fallback = {})
{
    return jsonText(object, key).value_or(fallback);
}

// An array member as an array; an error when present with another kind.
bool arrayMember(const json &object, const char *key, const json *&out, QString *error)
{
    // An absent or null member succeeds with out left null, and callers then skip the loop; only a
    // present non-array fails.
    out = findMember(object, key);
    if (!out || out->is_array())
        return true;
    if (error)
        *error = QStringLiteral("The details answer is malformed: \"%1\" is not a list.").arg(QLatin1String(key));
    return false;
}

} // namespace

QString jsonValueText(const json &value)
{
    switch (value.type()) {
    case json::value_t::string:
        // Strings come back unchanged, without JSON quoting or escapes.
        return QString::fromStdString(value.get_ref<const std::string &>());
    case json::value_t::null:
        return QString();
    // Booleans print as "true"/"false", and arrays and objects as compact JSON; the replace
    // handler substitutes invalid UTF-8 instead of throwing.
    default:
        // nlohmann keeps integers and floats apart, so 8 prints as "8" and 8.0 as "8.0".
        return QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
}

std::optional<QString> jsonText(const json &object, const char *key)
{
    const json *value = findMember(object, key);
    if (!value)
        return std::nullopt;
    return jsonValueText(*value);
}

std::optional<qint64> parseDecimalInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    // At most one leading sign is accepted; a text that is only "+" or "-", or is empty, fails the
    // size check below.
    if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        at = 1;
    if (at >= trimmed.size())
        return std::nullopt;
    // Only ASCII digits may follow the sign, so "7.5", "1e3" and "4 2" are rejected. After this
    // check toLongLong fails only on overflow, e.g. "9223372036854775808" gives none.
    for (qsizetype i = at; i < trimmed.size(); ++i)
        if (trimmed.at(i) < u'0' || trimmed.at(i) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

qint64 jsonInteger(const json &object, const char *key)
{
    const json *value = findMember(object, key);
    if (!value)
        return 0;
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        // An unsigned value above the qint64 maximum, such as 2^63, gives 0 rather than wrapping
        // to a negative number.
        return number <= quint64(std::numeric_limits<qint64>::max()) ? qint64(number) : 0;
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    // Floats, strings and booleans go through their text form: 8.0 dumps as "8.0" and gives 0, the
    // string "42" gives 42, and true gives 0.
    return parseDecimalInteger(jsonValueText(*value)).value_or(0);
}

double jsonReal(const json &object, const char *key)
{
    const json *value = findMember(object, key);
    if (!value)
        return 0.0;
    // Integer and float JSON numbers are converted directly; the finiteness check applies only to
    // parsed text such as "inf" or "nan".
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double number = jsonValueText(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

MetadataItem metadataItemFromJson(const json &object)
{
    // A non-object input reads as empty, giving id 0, mediaType "movie" and empty texts.
    const json &o = object.is_object() ? object : emptyObject();
    MetadataItem item;
    item.id = jsonInteger(o, "id");
    item.mediaType = textOr(o, "media_type", QStringLiteral("movie"));
    item.title = textOr(o, "title");
    item.overview = textOr(o, "overview");
    item.posterUrl = textOr(o, "poster_url");
    // A present "poster_large" wins even when empty: the service says there is no large image.
    item.posterLargeUrl = jsonText(o, "poster_large").value_or(item.posterUrl);
    item.backdropUrl = textOr(o, "backdrop_url");
    item.year = textOr(o, "year");
    item.rating = jsonReal(o, "rating");
    return item;
}

QList<MetadataItem> metadataItemsFromJson(const json &value)
{
    QList<MetadataItem> items;
    if (!value.is_array())
        return items;
    for (const json &element : value) {
        if (!element.is_object())
            continue;
        MetadataItem item = metadataItemFromJson(element);
        // Elements without a positive id or a title are dropped, e.g. {"id": 0, "title": "X"} or
        // {"id": 5}.
        if (item.id > 0 && !item.title.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

MetadataSeason metadataSeasonFromJson(const json &object)
{
    // There is no object check here; findMember returns null for a non-object, so such input gives
    // season 0 and an empty name.
    return MetadataSeason{jsonInteger(object, "season_number"), textOr(object, "name")};
}

CastMember castMemberFromJson(const json &object)
{
    return CastMember{textOr(object, "name"), textOr(object, "character"), textOr(object, "profile_url")};
}

MetadataEpisode metadataEpisodeFromJson(const json &object)
{
    MetadataEpisode episode;
    episode.episodeNumber = jsonInteger(object, "episode_number");
    episode.seasonNumber = jsonInteger(object, "season_number");
    episode.name = textOr(object, "name");
    episode.overview = textOr(object, "overview");
    episode.stillUrl = textOr(object, "still_url");
    episode.airDate = textOr(object, "air_date");
    episode.runtime = jsonInteger(object, "runtime");
    episode.rating = jsonReal(object, "rating");
    return episode;
}

QList<MetadataEpisode> metadataEpisodesFromJson(const json &value)
{
    QList<MetadataEpisode> episodes;
    if (!value.is_array())
        return episodes;
    for (const json &element : value)
        if (element.is_object())
            episodes.append(metadataEpisodeFromJson(element));
    return episodes;
}

std::optional<MetadataDetails> metadataDetailsFromJson(const json &object, QString *error)
{
    const json &o = object.is_object() ? object : emptyObject();
    // A missing or null "item" is accepted, and details.item is then read from the empty object.
    const json *item = findMember(o, "item");
    if (item && !item->is_object()) {
        if (error)
            *error = QStringLiteral("The details answer is malformed: \"item\" is not an object.");
        return std::nullopt;
    }
    const json *genres = nullptr;
    const json *cast = nullptr;
    const json *seasons = nullptr;
    const json *similar = nullptr;
    // The checks short-circuit in the order genres, cast, seasons, similar, so *error names the
    // first wrong key.
    if (!arrayMember(o, "genres", genres, error) || !arrayMember(o, "cast", cast, error)
        || !arrayMember(o, "seasons", seasons, error) || !arrayMember(o, "similar", similar, error))
        return std::nullopt;

    MetadataDetails details;
    details.item = metadataItemFromJson(item ? *item : emptyObject());
    details.tagline = textOr(o, "tagline");
    details.runtime = jsonInteger(o, "runtime");
    details.numberOfSeasons = jsonInteger(o, "number_of_seasons");
    if (genres)
        for (const json &genre : *genres)
            details.genres.append(jsonValueText(genre));
    if (cast)
        for (const json &person : *cast)
            if (person.is_object())
                details.cast.append(castMemberFromJson(person));
    if (seasons)
        for (const json &season : *seasons)
            if (season.is_object())
                details.seasons.append(metadataSeasonFromJson(season));
    details.trailerKey = textOr(o, "trailer_key");
    // Related titles keep items without id or title, unlike the discover rows.
    if (similar)
        for (const json &element : *similar)
            if (element.is_object())
                details.similar.append(metadataItemFromJson(element));
    return details;
}

DiscoverResult discoverResultFromJson(const json &object)
{
    // A missing or non-array row key yields an empty row and leaves the other rows unaffected.
    const auto row = [&object](const char *key) {
        const json *value = findMember(object, key);
        return value ? metadataItemsFromJson(*value) : QList<MetadataItem>();
    };
    return DiscoverResult{row("trending_movies"), row("now_playing"), row("trending_series"), row("on_the_air")};
}

MetadataSearchPage metadataSearchPageFromJson(const json &object, qint64 askedPage)
{
    MetadataSearchPage page;
    const json *pageValue = findMember(object, "page");
    // Both "3" and 3 read as page 3, while 3.0 or "x" fall back to askedPage; a missing or
    // unreadable total_pages gives 1.
    page.page = pageValue ? parseDecimalInteger(jsonValueText(*pageValue)).value_or(askedPage) : askedPage;
    const json *total = findMember(object, "total_pages");
    page.totalPages = total ? parseDecimalInteger(jsonValueText(*total)).value_or(1) : 1;
    const json *results = findMember(object, "results");
    if (results)
        page.results = metadataItemsFromJson(*results);
    return page;
}

} // namespace zelvani
