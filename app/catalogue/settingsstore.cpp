/*
 * Keeps the user's settings in an owner-only INI file through QSettings, under the fixed key names
 * below. Every setter goes through write(), remove() or a direct setValue() followed by commit(),
 * which syncs to disk, records whether that worked and tightens the file's permissions again.
 * Booleans come back from the INI file as text. Lists and custom filters are stored as JSON text
 * and read without exceptions, so bad stored text gives an empty result instead of an error. The
 * constructor must create the file owner-only before QSettings ever writes it.
 */
#include "settingsstore.h"

#include "cataloguelog.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace zelvani {

namespace {

// Keys sit at the top level of the INI file; renaming one loses whatever was stored under the old
// text.
constexpr char kThemeMode[] = "zelvaniiptv_theme_mode";
constexpr char kServerUrl[] = "zelvaniiptv_server_url";
constexpr char kHideOffline[] = "zelvaniiptv_hide_offline";
constexpr char kHideAdult[] = "zelvaniiptv_hide_adult";
constexpr char kPreferHls[] = "zelvaniiptv_prefer_hls";
constexpr char kPinnedCategories[] = "zelvaniiptv_pinned_categories";
constexpr char kFavorites[] = "zelvaniiptv_favorites";
constexpr char kRecents[] = "zelvaniiptv_recents";
constexpr char kCustomFilters[] = "zelvaniiptv_custom_filters";
constexpr char kSkippedUpdateBuild[] = "zelvaniiptv_skipped_update_build";
constexpr char kSourceLabel[] = "zelvaniiptv_source_label";
constexpr char kSourcePlaylistUrl[] = "zelvaniiptv_source_playlist_url";
constexpr char kSourceEpgUrl[] = "zelvaniiptv_source_epg_url";

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// Any group or other bit at all; commit() tests the file's permissions against this mask.
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
    | QFile::WriteOther | QFile::ExeOther;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Takes the bytes by their count, so a null byte inside the string does not end the text.
QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A JSON value as text: strings as they are, other scalars in their JSON form.
QString jsonText(const nlohmann::ordered_json &value)
{
    // Numbers, booleans, arrays and objects become their JSON text (42 gives "42", true gives
    // "true"). Invalid UTF-8 inside is replaced rather than thrown.
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    if (value.is_null())
        return {};
    return toQString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Keeps the first occurrence and the original order: ["a","b","a","c"] gives ["a","b","c"].
QStringList withoutDuplicates(const QStringList &values)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &value : values)
        if (!seen.contains(value)) {
            seen.insert(value);
            result.append(value);
        }
    return result;
}

} // namespace

// ordered_json keeps insertion order, so members are written as id, name, categories, keyword.
nlohmann::ordered_json CustomFilter::toJson() const
{
    nlohmann::ordered_json categoryArray = nlohmann::ordered_json::array();
    for (const QString &category : categories)
        categoryArray.push_back(category.toStdString());
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = id.toStdString();
    object["name"] = name.toStdString();
    object["categories"] = std::move(categoryArray);
    object["keyword"] = keyword.toStdString();
    return object;
}

// A non-object yields a filter with empty id and name, which isValid() rejects. A member that is
// null counts as missing.
CustomFilter customFilterFromJson(const nlohmann::ordered_json &object)
{
    CustomFilter filter;
    if (!object.is_object())
        return filter;
    const auto member = [&](const char *name) -> const nlohmann::ordered_json * {
        const auto it = object.find(name);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    if (const auto *id = member("id"))
        filter.id = jsonText(*id);
    const auto *name = member("name");
    // Only the name has a fallback; a missing id stays empty and makes the filter invalid.
    filter.name = name ? jsonText(*name) : QStringLiteral("Custom Filter");
    // Elements that are not strings are kept as their JSON text, and a null element becomes an
    // empty name.
    if (const auto *categories = member("categories"); categories && categories->is_array())
        for (const auto &category : *categories)
            filter.categories.append(jsonText(category));
    if (const auto *keyword = member("keyword"))
        filter.keyword = jsonText(*keyword);
    return filter;
}

SettingsStore::SettingsStore(const QString &folder, QObject *parent)
    : QObject(parent)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("settings.ini"));
    // Created empty and owner-only before the first write: QSettings replaces the file through a
    // temporary copy that takes over the existing file's permissions.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // Also applied to a file that already exists, narrowing any wider permissions it had.
    QFile::setPermissions(path, kOwnerOnly);
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}

void SettingsStore::commit()
{
    // sync() writes pending changes and rereads the file; status() then reports only this sync.
    m_settings->sync();
    // Reflects only the latest commit: a later success clears an earlier failure.
    m_lastWriteOk = m_settings->status() == QSettings::NoError;
    if (!m_lastWriteOk) {
        qCWarning(lcCatalogue) << "settings could not be written to" << m_settings->fileName();
        return;
    }
    const QString path = m_settings->fileName();
    // Normally kept from the pre-created file; put right if something replaced it meanwhile.
    if (QFile::permissions(path) & kOthers)
        QFile::setPermissions(path, kOwnerOnly);
}

void SettingsStore::write(const char *name, const QVariant &value)
{
    m_settings->setValue(key(name), value);
    commit();
}

void SettingsStore::remove(const char *name)
{
    m_settings->remove(key(name));
    commit();
}

bool SettingsStore::readBool(const char *name, bool fallback) const
{
    const QVariant value = m_settings->value(key(name));
    if (!value.isValid())
        return fallback;
    // INI keeps no types: booleans come back as text.
    const QString text = value.toString().trimmed().toLower();
    // Comparison after trimming and lower-casing: " TRUE" reads as true, while "yes" or "2" gives
    // the fallback.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

// Lists are stored as JSON arrays: INI's own list form cannot tell an empty list from a
// missing one, nor a one-element list from a plain text.
QStringList SettingsStore::readList(const char *name) const
{
    const QVariant value = m_settings->value(key(name));
    if (!value.isValid())
        return {};
    // Parsing without exceptions: malformed text gives a discarded value, which is not an array,
    // so the result is empty.
    const auto parsed = nlohmann::ordered_json::parse(value.toString().toStdString(), nullptr, false);
    if (!parsed.is_array())
        return {};
    QStringList result;
    result.reserve(qsizetype(parsed.size()));
    // Elements that are not strings are skipped silently rather than converted.
    for (const auto &element : parsed)
        if (element.is_string())
            result.append(toQString(element.get_ref<const std::string &>()));
    return result;
}

void SettingsStore::writeList(const char *name, const QStringList &values)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString &value : values)
        array.push_back(value.toStdString());
    // Written as one JSON string value through write(), so the list reaches disk with a single
    // commit.
    write(name, toQString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

SettingsStore::ThemeMode SettingsStore::themeMode() const
{
    return m_settings->value(key(kThemeMode)).toString() == QLatin1String("light") ? ThemeMode::Light
                                                                                   : ThemeMode::Dark;
}

void SettingsStore::setThemeMode(ThemeMode mode)
{
    const char *text = mode == ThemeMode::Light ? "light" : mode == ThemeMode::System ? "system" : "dark";
    write(kThemeMode, QString::fromLatin1(text));
    Q_EMIT themeModeChanged();
}

QString SettingsStore::serverUrl() const
{
    // Empty or whitespace-only stored text falls back to the build's default URL.
    const QString stored = m_settings->value(key(kServerUrl)).toString().trimmed();
    return stored.isEmpty() ? QStringLiteral(ZELVANI_DEFAULT_SERVER_URL) : stored;
}

void SettingsStore::setServerUrl(const QString &url)
{
    QString text = url.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // An empty URL removes the key, so serverUrl() returns the default again.
    if (text.isEmpty())
        remove(kServerUrl);
    else
        write(kServerUrl, text);
}

bool SettingsStore::hideOffline() const
{
    // Unset or unreadable values hide offline entries.
    return readBool(kHideOffline, true);
}

void SettingsStore::setHideOffline(bool hide)
{
    write(kHideOffline, hide);
}

bool SettingsStore::hideAdult() const
{
    return readBool(kHideAdult, true);
}

void SettingsStore::setHideAdult(bool hide)
{
    write(kHideAdult, hide);
}

bool SettingsStore::preferHls() const
{
    return readBool(kPreferHls, false);
}

void SettingsStore::setPreferHls(bool prefer)
{
    write(kPreferHls, prefer);
}

QStringList SettingsStore::pinnedCategories() const
{
    return withoutDuplicates(readList(kPinnedCategories));
}

void SettingsStore::setPinnedCategories(const QStringList &categories)
{
    writeList(kPinnedCategories, withoutDuplicates(categories));
}

QStringList SettingsStore::favorites() const
{
    return withoutDuplicates(readList(kFavorites));
}

void SettingsStore::setFavorites(const QStringList &ids)
{
    writeList(kFavorites, withoutDuplicates(ids));
}

QStringList SettingsStore::recents() const
{
    // Not deduplicated here; addRecent() keeps the stored list free of repeats.
    return readList(kRecents);
}

void SettingsStore::addRecent(const QString &id)
{
    // Moves an existing id to the front instead of repeating it: ["b","a"] plus "a" gives
    // ["a","b"]. With 40 entries and a new id, the oldest is dropped.
    QStringList list = recents();
    list.removeAll(id);
    list.prepend(id);
    if (list.size() > maxRecents)
        list.resize(maxRecents);
    writeList(kRecents, list);
}

QList<CustomFilter> SettingsStore::loadCustomFilters() const
{
    const QString text = m_settings->value(key(kCustomFilters)).toString();
    if (text.trimmed().isEmpty())
        return {};
    // Parsed without exceptions, like readList().
    const auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!parsed.is_array())
        return {};
    QList<CustomFilter> filters;
    for (const auto &element : parsed) {
        // Any element that is not an object discards the whole list, while an invalid filter is
        // only skipped.
        if (!element.is_object())
            return {};
        CustomFilter filter = customFilterFromJson(element);
        if (filter.isValid())
            filters.append(std::move(filter));
    }
    return filters;
}

void SettingsStore::saveCustomFilters(const QList<CustomFilter> &filters)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const CustomFilter &filter : filters)
        array.push_back(filter.toJson());
    write(kCustomFilters, toQString(array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

int SettingsStore::skippedUpdateBuild() const
{
    bool ok = false;
    // A missing or non-numeric value gives 0.
    const int build = m_settings->value(key(kSkippedUpdateBuild)).toString().trimmed().toInt(&ok);
    return ok ? build : 0;
}

void SettingsStore::setSkippedUpdateBuild(int build)
{
    write(kSkippedUpdateBuild, build);
}

bool SettingsStore::hasPlaylistSource() const
{
    // A whitespace-only URL counts as no source.
    return !m_settings->value(key(kSourcePlaylistUrl)).toString().trimmed().isEmpty();
}

PlaylistSource SettingsStore::playlistSource() const
{
    // The label is returned untrimmed as stored; setPlaylistSource() already trims it before
    // storing.
    return PlaylistSource{m_settings->value(key(kSourceLabel)).toString(),
                          m_settings->value(key(kSourcePlaylistUrl)).toString().trimmed(),
                          m_settings->value(key(kSourceEpgUrl)).toString().trimmed()};
}

void SettingsStore::setPlaylistSource(const PlaylistSource &source)
{
    // All three values are set before a single commit, so they reach the disk in one sync.
    m_settings->setValue(key(kSourceLabel), source.label.trimmed());
    m_settings->setValue(key(kSourcePlaylistUrl), source.playlistUrl.trimmed());
    m_settings->setValue(key(kSourceEpgUrl), source.epgUrl.trimmed());
    commit();
    Q_EMIT playlistSourceChanged();
}

void SettingsStore::clearPlaylistSource()
{
    // Same single commit for all three removals; the signal follows the commit either way.
    m_settings->remove(key(kSourceLabel));
    m_settings->remove(key(kSourcePlaylistUrl));
    m_settings->remove(key(kSourceEpgUrl));
    commit();
    Q_EMIT playlistSourceChanged();
}

} // namespace zelvani
