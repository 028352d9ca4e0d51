#pragma once

// The probe program of this build.

#include "buildpaths.h"

inline QString probePath()
{
    return buildPath(QStringLiteral("out/zelvani-probe"));
}
