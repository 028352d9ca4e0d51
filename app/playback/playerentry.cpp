/*
 * Turns values QML hands the player into typed data: a playlist entry, and a programme's title or
 * display line. Each function first accepts the C++ record itself, then falls back to a map of its
 * fields. QJSValue wrappers are converted to plain variants before the map checks, and anything
 * else yields nothing or an empty string.
 */
#include "playerentry.h"

#include "epgguide.h"

#include <QJSValue>
#include <QMetaProperty>

namespace zelvani {

namespace {

// QML passes JavaScript objects as QJSValue; converting them lets the map and gadget checks below
// see a QVariantMap.
QVariant unwrapped(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

// Reads a named field as text from a map key or, failing that, from a gadget property of that
// name; empty when neither exists.
QString variantField(const QVariant &value, const char *name)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return value.toMap().value(QString::fromLatin1(name)).toString();
    if (const QMetaObject *meta = value.metaType().metaObject()) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0)
            return meta->property(index).readOnGadget(value.constData()).toString();
    }
    return {};
}

} // namespace

std::optional<PlaylistEntry> entryFromVariant(const QVariant &input)
{
    const QVariant value = unwrapped(input);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A record passed as is comes back unchanged, without the field-by-field copy.
    if (value.metaType() == QMetaType::fromType<PlaylistEntry>())
        return value.value<PlaylistEntry>();
    if (value.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    PlaylistEntry entry;
    entry.id = map.value(QStringLiteral("id")).toString();
    entry.name = map.value(QStringLiteral("name")).toString();
    entry.title = map.value(QStringLiteral("title")).toString();
    entry.url = map.value(QStringLiteral("url")).toString();
    entry.alternateUrl = map.value(QStringLiteral("alternateUrl")).toString();
    entry.logoUrl = map.value(QStringLiteral("logoUrl")).toString();
    entry.group = map.value(QStringLiteral("group")).toString();
    entry.regionCode = map.value(QStringLiteral("regionCode")).toString();
    entry.regionName = map.value(QStringLiteral("regionName")).toString();
    // Matching is exact: "movie" and "series" pick those kinds, while a missing, unknown or
    // differently cased value such as "Movie" falls back to Live.
    const QString kind = map.value(QStringLiteral("kind")).toString();
    entry.kind = kind == QLatin1String("movie")    ? MediaKind::Movie
                 : kind == QLatin1String("series") ? MediaKind::Series
                                                   : MediaKind::Live;
    return entry;
}

QString programmeTitleOf(const QVariant &programme)
{
    if (programme.metaType() == QMetaType::fromType<EpgProgramme>())
        return programme.value<EpgProgramme>().title;
    return variantField(unwrapped(programme), "title");
}

QString programmeLineOf(const QVariant &programme)
{
    if (programme.metaType() == QMetaType::fromType<EpgProgramme>()) {
        const EpgProgramme p = programme.value<EpgProgramme>();
        return p.title + QStringLiteral(" · ") + p.timeRangeText();
    }
    const QVariant value = unwrapped(programme);
    const QString title = variantField(value, "title");
    // Without a title there is no line, even when a range is present.
    if (title.isEmpty())
        return {};
    const QString range = variantField(value, "timeRangeText");
    return range.isEmpty() ? title : title + QStringLiteral(" · ") + range;
}

} // namespace zelvani
