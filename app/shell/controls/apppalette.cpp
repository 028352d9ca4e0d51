/*
 * Holds the two constant palettes, light and dark, the blend between them, and the lookup of the
 * palette in force. Each palette is built once, on first use, by makePalette from eleven RGB
 * values in field order. paletteOf asks AppTheme for the context's theme and falls back to the
 * dark palette.
 */
#include "apppalette.h"

#include "apptheme.h"

namespace zelvani {

namespace {

// Plain linear mix per channel in floating point; t is not clamped. For example, red 0.2 towards
// 1.0 at t = 0.25 gives 0.2 + 0.8 × 0.25 = 0.4.
QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// QColor built from a QRgb is fully opaque, so every palette colour has alpha 1.
AppPalette makePalette(bool dark, QRgb background, QRgb surface, QRgb surfaceAlt, QRgb border, QRgb borderStrong,
                       QRgb text, QRgb textMuted, QRgb accent, QRgb accentSoftBackground, QRgb accentSoftBorder)
{
    AppPalette p;
    p.isDark = dark;
    p.background = QColor(background);
    p.surface = QColor(surface);
    p.surfaceAlt = QColor(surfaceAlt);
    p.border = QColor(border);
    p.borderStrong = QColor(borderStrong);
    p.text = QColor(text);
    p.textMuted = QColor(textMuted);
    p.accent = QColor(accent);
    p.accentSoftBackground = QColor(accentSoftBackground);
    p.accentSoftBorder = QColor(accentSoftBorder);
    return p;
}

} // namespace

AppPalette AppPalette::lerp(const AppPalette &other, double t) const
{
    AppPalette p;
    // At exactly t = 0.5 the flag already takes the other palette's value.
    p.isDark = t < 0.5 ? isDark : other.isDark;
    p.background = lerpColor(background, other.background, t);
    p.surface = lerpColor(surface, other.surface, t);
    p.surfaceAlt = lerpColor(surfaceAlt, other.surfaceAlt, t);
    p.border = lerpColor(border, other.border, t);
    p.borderStrong = lerpColor(borderStrong, other.borderStrong, t);
    p.text = lerpColor(text, other.text, t);
    p.textMuted = lerpColor(textMuted, other.textMuted, t);
    p.accent = lerpColor(accent, other.accent, t);
    p.accentSoftBackground = lerpColor(accentSoftBackground, other.accentSoftBackground, t);
    p.accentSoftBorder = lerpColor(accentSoftBorder, other.accentSoftBorder, t);
    return p;
}

const AppPalette &lightPalette()
{
    // The arguments follow the field order of makePalette.
    static const AppPalette palette = makePalette(false, 0xFAF9F7, 0xFFFFFF, 0xF4F2EE, 0xEBE9E6, 0xDDD8D1, 0x121116,
                                                  0x686575, 0xE11D48, 0xFFF1F2, 0xFECDD3);
    return palette;
}

const AppPalette &darkPalette()
{
    static const AppPalette palette = makePalette(true, 0x0E0D12, 0x17151E, 0x1F1C29, 0x2B2738, 0x3A354C, 0xFAF9F7,
                                                  0x9E9AAF, 0xFB7185, 0x2B131D, 0x5A1D32);
    return palette;
}

AppPalette paletteOf(const QObject *context)
{
    // A theme that exists returns its own palette, which may be a mid-animation blend rather than
    // one of the two constants.
    if (const AppTheme *theme = AppTheme::themeOf(context))
        return theme->palette();
    return darkPalette();
}

} // namespace zelvani
