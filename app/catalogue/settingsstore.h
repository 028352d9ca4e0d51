#pragma once

// The user's settings and lists, kept in an owner-only INI file. Reads come from QSettings'
// in-memory copy; every write is synced to disk at once (QSettings replaces the file atomically).

#include "librarymodel.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

namespace zelvani {

// A user-defined live TV filter; stored as JSON with its members in field order.
struct CustomFilter {
    QString id;
    QString name;
    QStringList categories; // live group names
    QString keyword;

    bool isValid() const { return !id.isEmpty() && !name.isEmpty(); }
    nlohmann::ordered_json toJson() const;

    friend bool operator==(const CustomFilter &, const CustomFilter &) = default;
};

// Reads one stored filter. Missing members get their defaults; never throws.
CustomFilter customFilterFromJson(const nlohmann::ordered_json &object);

class SettingsStore : public QObject
{
    Q_OBJECT

public:
    enum class ThemeMode { Light, Dark, System };
    Q_ENUM(ThemeMode)

    static constexpr int maxRecents = 40;

    // Opens (or creates) the settings file in `folder`; the app passes platform::configDirectory().
    explicit SettingsStore(const QString &folder, QObject *parent = nullptr);
    ~SettingsStore() override;

    QString fileName() const;

    ThemeMode themeMode() const;
    void setThemeMode(ThemeMode mode);

    // Trimmed stored URL, or the build's default companion server when none is stored.
    QString serverUrl() const;
    void setServerUrl(const QString &url);

    bool hideOffline() const;
    void setHideOffline(bool hide);
    bool hideAdult() const;
    void setHideAdult(bool hide);
    bool preferHls() const;
    void setPreferHls(bool prefer);

    // Sets of texts kept in the order they were added (the Saved tab lists favourites that way).
    QStringList pinnedCategories() const;
    void setPinnedCategories(const QStringList &categories);
    QStringList favorites() const;
    void setFavorites(const QStringList &ids);

    // Newest first, at most maxRecents.
    QStringList recents() const;
    void addRecent(const QString &id);

    QList<CustomFilter> loadCustomFilters() const;
    void saveCustomFilters(const QList<CustomFilter> &filters);

    int skippedUpdateBuild() const;
    void setSkippedUpdateBuild(int build);

    // The configured playlist source; absent until the user has entered one.
    bool hasPlaylistSource() const;
    PlaylistSource playlistSource() const;
    void setPlaylistSource(const PlaylistSource &source);
    void clearPlaylistSource();

    // False when the last write could not reach the disk (the file keeps its previous content).
    bool lastWriteSucceeded() const { return m_lastWriteOk; }

Q_SIGNALS:
    void themeModeChanged();
    void playlistSourceChanged();

private:
    bool readBool(const char *key, bool fallback) const;
    QStringList readList(const char *key) const;
    void writeList(const char *key, const QStringList &values);
    void write(const char *key, const QVariant &value);
    void remove(const char *key);
    void commit();

    std::unique_ptr<QSettings> m_settings;
    bool m_lastWriteOk = true;
};

} // namespace zelvani
