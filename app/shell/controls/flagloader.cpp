/*
 * Turns language or region codes into flag keys and loads flags by key. A Reader supplies SVG
 * bytes and a worker thread parses them into a QPicture plus a raster. FlagLoader keeps three
 * collections on the UI thread: decoded images, keys that failed, and keys in flight with their
 * waiting promises. Each finished load settles on the UI thread, filling the cache or the failure
 * set and completing every waiter of that key.
 */
#include "flagloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QtConcurrent>

#include <algorithm>

namespace zelvani {

namespace {

QString flagAssetPath(const QString &key)
{
    return QStringLiteral(":/zelvani/flags/%1.svg").arg(key);
}

QByteArray readBundledFlag(const QString &key)
{
    QFile file(flagAssetPath(key));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs on the worker: parses the SVG and records it as drawing commands.
std::optional<FlagImage> decodeFlag(const QByteArray &svg)
{
    // Empty bytes are how a Reader reports failure; readBundledFlag gives them when the file
    // cannot be opened.
    if (svg.isEmpty())
        return std::nullopt;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return std::nullopt;
    FlagImage image;
    // The viewBox is preferred; defaultSize covers SVGs without one, and a flag with neither size
    // is a failure.
    image.size = renderer.viewBoxF().size();
    if (image.size.isEmpty())
        image.size = renderer.defaultSize();
    if (image.size.isEmpty())
        return std::nullopt;
    QPainter painter(&image.picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), image.size));
    painter.end();
    // The long side becomes rasterSide: a 900x600 flag scales by 128/900 to 128x85.33, rounded to
    // 128x85; the 1x1 floor keeps a very thin flag from giving a null image.
    const qreal scale = FlagImage::rasterSide / std::max(image.size.width(), image.size.height());
    image.raster = QImage((image.size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.raster.fill(Qt::transparent);
    QPainter rasterPainter(&image.raster);
    rasterPainter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&rasterPainter, QRectF(QPointF(0, 0), image.raster.size()));
    rasterPainter.end();
    return image;
}

} // namespace

std::optional<QString> flagCodeFor(const QString &code)
{
    QString c = code.trimmed().toUpper();
    if (c.isEmpty())
        return std::nullopt;
    static const QSet<QString> groups = {QStringLiteral("ALL"), QStringLiteral("INT"), QStringLiteral("MULTI"),
                                         QStringLiteral("LA"),  QStringLiteral("CB"),  QStringLiteral("AF"),
                                         QStringLiteral("YU")};
    // Group codes give none, so their badges keep the placeholder.
    if (groups.contains(c))
        return std::nullopt;
    // Arabic as a language is shown with the flag of Saudi Arabia.
    if (c == QLatin1String("AR"))
        return QStringLiteral("sa");
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("EN"), QStringLiteral("GB")},     {QStringLiteral("UK"), QStringLiteral("GB")},
        {QStringLiteral("ARG"), QStringLiteral("AR")},    {QStringLiteral("FR-CAR"), QStringLiteral("MQ")},
        {QStringLiteral("FR-REU"), QStringLiteral("RE")},
    };
    c = aliases.value(c, c);
    // After aliasing only two letters A to Z pass: "FR-REU" became "RE" and passes, "DE-AT" is
    // rejected.
    if (c.size() != 2 || c[0] < u'A' || c[0] > u'Z' || c[1] < u'A' || c[1] > u'Z')
        return std::nullopt;
    const QString key = c.toLower();
    if (!hasFlagAsset(key))
        return std::nullopt;
    return key;
}

bool hasFlagAsset(const QString &key)
{
    return QFile::exists(flagAssetPath(key));
}

FlagLoader &FlagLoader::instance()
{
    static FlagLoader loader(readBundledFlag); // UI thread only, lives for the process
    return loader;
}

FlagLoader::FlagLoader(Reader reader) : m_reader(std::move(reader)) {}

std::optional<FlagImage> FlagLoader::cached(const QString &key) const
{
    const auto it = m_cache.constFind(key);
    if (it == m_cache.constEnd())
        return std::nullopt;
    return *it;
}

void FlagLoader::prefetch(const QStringList &codes)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    for (const QString &code : codes) {
        const std::optional<QString> key = flagCodeFor(code);
        // Skipping pending keys avoids adding a promise nobody waits on.
        if (key && !m_cache.contains(*key) && !m_failed.contains(*key) && !m_pending.contains(*key))
            load(*key);
    }
}

QFuture<std::optional<FlagImage>> FlagLoader::load(const QString &key)
{
    if (const auto image = cached(key))
        return QtFuture::makeReadyFuture(std::optional<FlagImage>(*image));
    if (m_failed.contains(key))
        return QtFuture::makeReadyFuture(std::optional<FlagImage>());
    auto waiter = std::make_shared<QPromise<std::optional<FlagImage>>>();
    waiter->start();
    // Read before the append: true means another caller already started the worker, so this one
    // only joins.
    const bool started = m_pending.contains(key);
    m_pending[key].append(waiter);
    if (started)
        return waiter->future();
    ++m_startedLoads;
    Reader reader = m_reader;
    // The bookkeeping runs on the UI thread, then every waiter gets the result.
    const auto settle = [this, key](const std::optional<FlagImage> &image) {
        if (image)
            m_cache.insert(key, *image);
        else
            m_failed.insert(key);
        // take() removes the pending entry before the waiters complete, so once settled the key is
        // answered from the cache or the failure set.
        for (const Waiter &w : m_pending.take(key)) {
            w->addResult(image);
            w->finish();
        }
    };
    // Both continuations run on the application object's thread; onFailed turns an exception on
    // the worker into a failure so no waiter is left unfinished.
    QtConcurrent::run([reader, key] { return decodeFlag(reader(key)); })
        .then(qApp, settle)
        .onFailed(qApp, [settle] { settle(std::nullopt); });
    return waiter->future();
}

} // namespace zelvani
