#pragma once

// A picture from an http(s) URL through the ImageCache, decoded at the size it is shown at.
// QML: RemoteImage { url: ...; displayWidth: 152 } (displayWidth 0 = the item's own width; the
// height follows the item's aspect). It covers its box (cut to the box, optionally aligned to the
// top) or fits in it, with rounded corners and an optional zoom. Until the picture is there, or
// when the URL is empty, not http(s) or fails, it paints nothing: `status` tells the QML around
// it which placeholder to show.

#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace zelvani {

class ImageCache;

class RemoteImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Status { Null, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit RemoteImage(QQuickItem *parent = nullptr);
    ~RemoteImage() override;

    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    // Logical width the picture is decoded for; 0 = the item's width.
    Q_PROPERTY(qreal displayWidth READ displayWidth WRITE setDisplayWidth NOTIFY displayWidthChanged FINAL)
    qreal displayWidth() const { return m_displayWidth; }
    void setDisplayWidth(qreal width);
    // Cover the box (default) or fit inside it.
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY looksChanged FINAL)
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    // When covering: keep the top edge (backdrops) instead of the centre.
    Q_PROPERTY(bool alignTop READ alignTop WRITE setAlignTop NOTIFY looksChanged FINAL)
    bool alignTop() const { return m_alignTop; }
    void setAlignTop(bool top);
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY looksChanged FINAL)
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    // 1.0 = as laid out; 1.05 grows the picture inside its (clipped) box.
    Q_PROPERTY(qreal zoom READ zoom WRITE setZoom NOTIFY looksChanged FINAL)
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    Q_PROPERTY(Status status READ status NOTIFY statusChanged FINAL)
    Status status() const { return m_status; }
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged FINAL)
    bool ready() const { return m_status == Ready; }
    // Nothing to show for good: no URL, a URL that is not http(s), or a failed load.
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged FINAL)
    bool failed() const { return m_status == Null || m_status == Failed; }

    // Tests give their own cache.
    void setCache(ImageCache *cache) { m_cache = cache; }
    QSize decodeSize() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void urlChanged();
    void displayWidthChanged();
    void looksChanged();
    void statusChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void scheduleLoad();
    void load();
    void setStatus(Status status);
    ImageCache &cache() const;

    QString m_url;
    qreal m_displayWidth = 0;
    bool m_cover = true;
    bool m_alignTop = false;
    qreal m_radius = 0;
    qreal m_zoom = 1.0;
    Status m_status = Null;
    QImage m_image;
    QString m_loadedKey; // url and size of m_image or of the load in flight
    quint64 m_ticket = 0;
    QTimer m_loadTimer;
    ImageCache *m_cache = nullptr;
};

} // namespace zelvani
