/*
 * Builds the running program's version text and version record from the ZELVANI_VERSION and
 * ZELVANI_BUILD build macros.
 */
#include "versioninfo.h"

namespace zelvani::platform {

QString productVersionText()
{
    return QStringLiteral(ZELVANI_VERSION "+%1").arg(ZELVANI_BUILD);
}

VersionInfo runningVersion()
{
    return {QStringLiteral(ZELVANI_VERSION), ZELVANI_BUILD};
}

} // namespace zelvani::platform
