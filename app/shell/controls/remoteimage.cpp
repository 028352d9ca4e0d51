/*
 * Each property change, resize or window change only restarts a zero-delay timer, so a burst of
 * changes ends in one load. load works out the decode size in device pixels and builds a key from
 * URL, size and cover or fit. An unchanged key does nothing. Otherwise a memory hit is shown at
 * once, and a miss becomes a cache ticket whose callback stores the picture and the status.
 * m_ticket holds the request in flight, which is cancelled before a new one and when the item is
 * destroyed. paint scales the stored picture into the clipped box.
 */
#include "remoteimage.h"

#include "imagecache.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace zelvani {

RemoteImage::RemoteImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
    // Size changes come in bursts (layouts, animations): load once they settle.
    m_loadTimer.setSingleShot(true);
    // Interval 0 fires on the next pass of the event loop, after all the setters of the current
    // pass.
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &RemoteImage::load);
}

RemoteImage::~RemoteImage()
{
    // Cancelling drops this item's request from the cache before the item is gone.
    if (m_ticket)
        cache().cancel(m_ticket);
}

ImageCache &RemoteImage::cache() const
{
    // The cache set by setCache, otherwise the app's cache.
    return m_cache ? *m_cache : ImageCache::instance();
}

void RemoteImage::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    scheduleLoad();
}

void RemoteImage::setDisplayWidth(qreal width)
{
    if (qFuzzyCompare(m_displayWidth, width))
        return;
    m_displayWidth = width;
    Q_EMIT displayWidthChanged();
    scheduleLoad();
}

void RemoteImage::setCover(bool cover)
{
    if (m_cover == cover)
        return;
    m_cover = cover;
    Q_EMIT looksChanged();
    scheduleLoad();
}

void RemoteImage::setAlignTop(bool top)
{
    if (m_alignTop == top)
        return;
    m_alignTop = top;
    Q_EMIT looksChanged();
    // Alignment, radius and zoom only change painting: a repaint, no new load.
    update();
}

void RemoteImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    Q_EMIT looksChanged();
    update();
}

void RemoteImage::setZoom(qreal zoom)
{
    if (qFuzzyCompare(m_zoom, zoom))
        return;
    m_zoom = zoom;
    Q_EMIT looksChanged();
    update();
}

void RemoteImage::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

QSize RemoteImage::decodeSize() const
{
    // Example: displayWidth 152 on a 100 x 150 item with ratio 2 gives h = 150 * 152 / 100 = 228,
    // w = 152, so 304 x 456 pixels.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    qreal w = width();
    qreal h = height();
    if (m_displayWidth > 0) {
        // With a zero item width the height falls back to displayWidth.
        h = w > 0 ? h * m_displayWidth / w : m_displayWidth;
        w = m_displayWidth;
    }
    return QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)));
}

void RemoteImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // With displayWidth set, a resize of the item starts no load.
    if (newGeometry.size() != oldGeometry.size() && m_displayWidth <= 0)
        scheduleLoad();
}

void RemoteImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    // A new window or pixel ratio changes the decode size.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        scheduleLoad();
}

void RemoteImage::scheduleLoad()
{
    m_loadTimer.start();
}

void RemoteImage::load()
{
    const QString url = m_url.trimmed();
    if (url.isEmpty() || !ImageCache::isLoadableUrl(url)) {
        if (m_ticket)
            cache().cancel(std::exchange(m_ticket, 0));
        m_loadedKey.clear();
        // Nothing was shown and nothing is: no new frame for it.
        if (!m_image.isNull()) {
            m_image = QImage();
            update();
        }
        // An empty URL is Null; a URL that is not http(s) is Failed.
        setStatus(url.isEmpty() ? Null : Failed);
        return;
    }
    const QSize size = decodeSize();
    // m_loadedKey is left as it was, so a later call can still load.
    if (size.isEmpty())
        return; // not laid out yet
    // Example key: the URL, a line break, "304x456" and "c" for cover or "f" for fit.
    const QString key = url + u'\n' + QString::number(size.width()) + u'x' + QString::number(size.height())
                      + (m_cover ? u'c' : u'f');
    // The same picture at the same size is already shown or in flight.
    if (key == m_loadedKey)
        return;
    m_loadedKey = key;
    if (m_ticket)
        cache().cancel(std::exchange(m_ticket, 0));
    if (const std::optional<QImage> image = cache().cached(url, size, m_cover)) {
        m_image = *image;
        setStatus(Ready);
        update();
        return;
    }
    // A new size of the same picture keeps the old one on screen until the new one is there.
    const bool sameUrl = m_status == Ready && m_url.trimmed() == url && !m_image.isNull();
    // Without a ready picture to keep, the old one is cleared and the status becomes Loading.
    if (!sameUrl) {
        m_image = QImage();
        setStatus(Loading);
        update();
    }
    const quint64 ticket = cache().request(url, size, m_cover, this, [this](const QImage &image) {
        // Cleared first, so a later load does not cancel a ticket that has already been answered.
        m_ticket = 0;
        m_image = image;
        setStatus(image.isNull() ? Failed : Ready);
        update();
    });
    m_ticket = ticket;
}

void RemoteImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_radius > 0) {
        QPainterPath path;
        path.addRoundedRect(box, m_radius, m_radius);
        painter->setClipPath(path);
    } else {
        painter->setClipRect(box);
    }
    const QSizeF picture = m_image.deviceIndependentSize();
    // Example: a 200 x 100 box and a 400 x 400 picture give scale 0.5 (200 x 200) when covering
    // and 0.25 (100 x 100) when fitting, times the zoom.
    const qreal scale = (m_cover ? std::max(box.width() / picture.width(), box.height() / picture.height())
                                 : std::min(box.width() / picture.width(), box.height() / picture.height()))
                      * m_zoom;
    const QSizeF drawn(picture.width() * scale, picture.height() * scale);
    const qreal x = (box.width() - drawn.width()) / 2;
    // Top-aligned: zoom 1 puts the top edge at y = 0; zoom 1.1 on a box 100 high gives y = -5.
    const qreal y = m_cover && m_alignTop ? -(m_zoom - 1.0) * box.height() / 2 : (box.height() - drawn.height()) / 2;
    painter->drawImage(QRectF(QPointF(x, y), drawn), m_image);
}

} // namespace zelvani
