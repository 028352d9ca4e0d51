#pragma once

// The two values that concern the whole application: the theme mode and the configured
// playlist source (none until the user enters one on the first-run screen).

#include "homeloader.h"
#include "librarymodel.h"
#include "settingsstore.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

class RootAppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app's entry point")

public:
    using LoaderFactory = std::function<std::unique_ptr<HomeLoader>()>;

    // Reads the theme mode and the source from `store` (which outlives this state).
    explicit RootAppState(SettingsStore *store, LoaderFactory loaderFactory = makeCatalogueLoader,
                          QObject *parent = nullptr);

    ~RootAppState() override;

    SettingsStore *store() const { return m_store; }
    std::unique_ptr<HomeLoader> makeLoader() const { return m_loaderFactory(); }

    // Only light or dark: a stored "system" (or nothing) starts dark.
    Q_PROPERTY(bool dark READ dark NOTIFY themeModeChanged FINAL)
    bool dark() const { return m_dark; }
    // Light becomes dark and dark light; then the mode is stored without waiting.
    Q_INVOKABLE void toggleThemeMode();

    Q_PROPERTY(bool hasSource READ hasSource NOTIFY sourceChanged FINAL)
    bool hasSource() const { return m_source.has_value(); }
    PlaylistSource source() const { return m_source.value_or(PlaylistSource{}); }

    // Checks and stores a new source. Returns "" when it was taken, else the message to show.
    Q_INVOKABLE QString configureSource(const QString &label, const QString &playlistUrl, const QString &guideUrl);

    // Writes the theme mode if its write is still queued.
    Q_INVOKABLE void flushPendingWrites();

Q_SIGNALS:
    void themeModeChanged();
    void sourceChanged();

private:
    SettingsStore *m_store;
    LoaderFactory m_loaderFactory;
    bool m_dark = true;
    std::optional<PlaylistSource> m_source;
    bool m_themeWritePending = false;
};

// The check behind the first-run screen: "" for an absolute http(s) URL with a host.
QString sourceUrlProblem(const QString &url, bool optional);

} // namespace zelvani
