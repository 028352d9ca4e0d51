#pragma once

// Saves a grabbed window under $ZELVANI_SCREENSHOT_DIR when it is set, to look at by hand.

#include <QImage>
#include <QString>

namespace zelvani {

inline void saveScreenshot(const QImage &image, const char *name)
{
    const QByteArray dir = qgetenv("ZELVANI_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace zelvani
