#include "flagbadge.h"

#include "appfonts.h"
#include "apppalette.h"
#include "apptheme.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zelvani {

namespace {

const QChar globeGlyph(0xE80B);     // "public"
const QChar languagesGlyph(0xE8E2); // "translate"

// A flag drawn into its box: rounded, covering the box, centred, cropped where it overflows.
void drawFlag(QPainter *painter, const FlagImage &flag, const QRectF &box, qreal radius)
{
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    painter->setClipPath(clip);
    const QSizeF natural = flag.size;
    const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    painter->translate((box.width() - natural.width() * scale) / 2, (box.height() - natural.height() * scale) / 2);
    painter->scale(scale, scale);
    painter->drawPicture(0, 0, flag.picture);
}

// The same from the flag's raster (as sharp as the vector drawing at badge sizes, and much
// cheaper): averaged down to twice the drawn size, then drawn at the exact place and scale.
// `box` is the badge in device pixels, the image's size that rounded up. None when the box needs
// more pixels than the raster has.
QImage coverFromRaster(const FlagImage &flag, const QSizeF &box, qreal radius)
{
    const QSizeF natural = flag.size;
    const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF drawn = natural * scale;
    const QSize halfway(int(std::ceil(drawn.width() * 2)), int(std::ceil(drawn.height() * 2)));
    if (flag.raster.isNull() || halfway.width() > flag.raster.width() || halfway.height() > flag.raster.height())
        return QImage();
    const QImage averaged = flag.raster.scaled(halfway, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage image(QSize(int(std::ceil(box.width())), int(std::ceil(box.height()))), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), box), radius, radius);
    painter.setClipPath(clip);
    const QPointF corner((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2);
    painter.drawImage(QRectF(corner, drawn), averaged);
    return image;
}

// Each flag is drawn once per size and corner radius, and copied into every badge that shows it
// so: a screenful of rows or category entries often shows one flag many times, and badges paint
// while the UI thread waits for the render thread. Badges of several windows may paint at once.
class FlagPictures
{
public:
    QImage flag(const QString &key, const FlagImage &flag, const QSizeF &size, qreal radius, qreal dpr)
    {
        const QSizeF box = size * dpr;
        const QString id = key + u' ' + QString::number(box.width()) + u'x' + QString::number(box.height()) + u' ' +
                           QString::number(radius * dpr);
        QMutexLocker lock(&m_mutex);
        if (const auto it = m_images.constFind(id); it != m_images.constEnd())
            return *it;
        QImage image = coverFromRaster(flag, box, radius * dpr);
        if (image.isNull()) {
            // Larger than the raster: from the vector drawing.
            image = QImage(QSize(int(std::ceil(box.width())), int(std::ceil(box.height()))),
                           QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(dpr, dpr);
            drawFlag(&painter, flag, QRectF(QPointF(0, 0), size), radius);
        }
        image.setDevicePixelRatio(dpr);
        // Sizes are few; a cap keeps a window resized by the pixel from growing it for good.
        if (m_images.size() >= 512)
            m_images.clear();
        m_images.insert(id, image);
        return image;
    }

private:
    QMutex m_mutex;
    QHash<QString, QImage> m_images;
};

FlagPictures &flagPictures()
{
    static FlagPictures pictures;
    return pictures;
}

} // namespace

FlagBadge::FlagBadge(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(20, 14);
}

void FlagBadge::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (const AppTheme *theme = AppTheme::themeOf(this))
        connect(theme, &AppTheme::paletteChanged, this, [this] { update(); });
}

void FlagBadge::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    resolveFlag();
    Q_EMIT codeChanged();
}

void FlagBadge::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void FlagBadge::resolveFlag()
{
    FlagLoader &loader = m_loader ? *m_loader : FlagLoader::instance();
    const bool hadImage = m_image.has_value();
    m_flagCode = flagCodeFor(m_code);
    m_image.reset();
    if (m_flagCode && !loader.hasFailed(*m_flagCode)) {
        m_image = loader.cached(*m_flagCode);
        if (!m_image) {
            const QString key = *m_flagCode;
            QPointer<FlagBadge> self(this);
            loader.load(key).then(this, [self, key](const std::optional<FlagImage> &image) {
                // A late answer for a code the badge no longer shows is dropped.
                if (!self || self->m_flagCode != key || !image)
                    return;
                self->m_image = image;
                Q_EMIT self->imageChanged();
                self->update();
            });
        }
    }
    if (hadImage || m_image)
        Q_EMIT imageChanged();
    update();
}

void FlagBadge::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    if (m_image && m_flagCode) {
        // Drawn at the pixels the badge covers (its texture's scale and the screen's).
        const qreal scale = painter->deviceTransform().m11();
        const qreal dpr = scale > 0 ? scale : 1.0;
        // The image is the box rounded up to whole pixels, drawn at its own size, not squeezed.
        painter->drawImage(QPointF(0, 0), flagPictures().flag(*m_flagCode, *m_image, box.size(), m_radius, dpr));
        return;
    }
    const AppPalette palette = paletteOf(this);
    const qreal inset = 0.4; // half the border width, so the border stays inside the box
    painter->setPen(QPen(palette.border, 0.8));
    painter->setBrush(palette.surfaceAlt);
    painter->drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    QFont font(appFonts().icons);
    font.setPixelSize(int(std::clamp(0.72 * box.height(), 10.0, 16.0)));
    painter->setFont(font);
    painter->setPen(palette.textMuted);
    const bool multi = m_code.trimmed().toUpper() == QLatin1String("MULTI");
    painter->drawText(box, Qt::AlignCenter, QString(multi ? languagesGlyph : globeGlyph));
}

} // namespace zelvani
