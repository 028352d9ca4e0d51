/*
 * Registers the bundled font files from resources and hands out one family name per role: body,
 * display, mono and icons. loadFonts calls registerFamily for each role, and appFonts keeps the
 * result in a function-local static. The first call therefore does the registration, and later
 * calls return the same object.
 */
#include "appfonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace zelvani {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "zelvani.controls.fonts")

QString registerFamily(const QStringList &files, const QString &fallback)
{
    QString family;
    for (const QString &file : files) {
        // addApplicationFont returns -1 on failure; that case, like a file yielding no families,
        // is logged and skipped.
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/zelvani/fonts/") + file);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            qCWarning(lcFonts) << "bundled font could not be registered:" << file;
            continue;
        }
        // The first file that registers names the family. Later files still register their
        // weights, and only their family name is ignored.
        if (family.isEmpty())
            family = families.first();
    }
    // When every file fails, the fallback is returned: the system fixed font for mono and the
    // general system font for the others.
    return family.isEmpty() ? fallback : family;
}

AppFonts loadFonts()
{
    const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    AppFonts fonts;
    fonts.body = registerFamily({QStringLiteral("plus-jakarta-sans-latin-400-normal.woff"),
                                 QStringLiteral("plus-jakarta-sans-latin-500-normal.woff"),
                                 QStringLiteral("plus-jakarta-sans-latin-600-normal.woff"),
                                 QStringLiteral("plus-jakarta-sans-latin-700-normal.woff"),
                                 QStringLiteral("plus-jakarta-sans-latin-800-normal.woff")},
                                sans);
    fonts.display = registerFamily({QStringLiteral("bricolage-grotesque-latin-700-normal.woff"),
                                    QStringLiteral("bricolage-grotesque-latin-800-normal.woff")},
                                   sans);
    fonts.mono = registerFamily({QStringLiteral("JetBrainsMono-Regular.ttf"), QStringLiteral("JetBrainsMono-Bold.ttf")},
                                QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    fonts.icons = registerFamily({QStringLiteral("MaterialIcons-Regular.ttf")}, sans);
    return fonts;
}

} // namespace

const AppFonts &appFonts()
{
    // Fonts need the GUI application; the registration happens on the first call after it exists.
    static const AppFonts fonts = loadFonts();
    return fonts;
}

} // namespace zelvani
