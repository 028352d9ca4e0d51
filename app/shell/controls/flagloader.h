#pragma once

// Flag pictures by flag key ("fr", "gb", "sa", ...), read from the bundled SVG set. Each key is
// loaded at most once per process: loads in progress are joined, failures are remembered.

#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QImage>
#include <QPicture>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvani {

struct FlagImage {
    QPicture picture; // the flag as vector drawing commands
    QSizeF size;      // its natural size
    // The flag drawn once at `rasterSide` pixels on its long side: badges scale it down to their
    // pixels, which costs far less than replaying the picture.
    QImage raster;
    static constexpr int rasterSide = 128;
};

// The flag key for a language or region code as the library carries it, or none for group codes
// (ALL, INT, MULTI, LA, CB, AF, YU) and codes that name no country with a flag.
std::optional<QString> flagCodeFor(const QString &code);

// Whether the bundled set has a flag for this lower-case key.
bool hasFlagAsset(const QString &key);

class FlagLoader
{
public:
    // Turns a key into SVG bytes; runs on a worker thread. Empty bytes mean failure.
    using Reader = std::function<QByteArray(const QString &key)>;

    static FlagLoader &instance();
    explicit FlagLoader(Reader reader);

    // The image at once when it has loaded before.
    std::optional<FlagImage> cached(const QString &key) const;
    bool hasFailed(const QString &key) const { return m_failed.contains(key); }
    // Starts the load of `key`, or joins the one in progress. Completes with none on failure.
    QFuture<std::optional<FlagImage>> load(const QString &key);
    // Starts the loads of the flags of these language or region codes that are neither loaded nor
    // loading, for badges about to be made: they then draw their flag in their first frame
    // instead of drawing again when it arrives. Nothing without a GUI (no flag is drawn there).
    void prefetch(const QStringList &codes);

    int startedLoads() const { return m_startedLoads; }

private:
    Reader m_reader;
    QHash<QString, FlagImage> m_cache;
    // Every caller of a load in progress waits on a promise of its own: a future takes only one
    // continuation, so one future handed to two badges would leave the first without its flag.
    using Waiter = std::shared_ptr<QPromise<std::optional<FlagImage>>>;
    QHash<QString, QList<Waiter>> m_pending;
    QSet<QString> m_failed;
    int m_startedLoads = 0;
};

} // namespace zelvani
