#include "flagbadge.h"

#include "appfonts.h"
#include "apppalette.h"
#include "apptheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace zelvani {

namespace {

const QChar globeGlyph(0xE80B);     // "public"
const QChar languagesGlyph(0xE8E2); // "translate"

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
    if (m_image) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_radius, m_radius);
        painter->setClipPath(clip);
        const QSizeF natural = m_image->size;
        // Cover the box, centred, cropping what overflows.
        const qreal scale = std::max(box.width() / natural.width(), box.height() / natural.height());
        painter->translate((box.width() - natural.width() * scale) / 2, (box.height() - natural.height() * scale) / 2);
        painter->scale(scale, scale);
        painter->drawPicture(0, 0, m_image->picture);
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
