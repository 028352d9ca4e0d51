#pragma once

#include <QString>

namespace zelvani {

// The bundled font families, registered once per process. A family that cannot be registered
// gives the system's sans font, so text always shows.
struct AppFonts {
    QString body;    // PlusJakartaSans
    QString display; // BricolageGrotesque
    QString mono;    // JetBrainsMono
    QString icons;   // Material Icons
};

const AppFonts &appFonts();

} // namespace zelvani
