#pragma once

// The update package is a ZIP archive. It is unpacked before the program exits, so a bad archive
// is reported in the update dialog instead of leaving the user without a restart.

#include <QString>

namespace zelvani {

// The entry's path as a relative path with "/" separators ("\" counts as one too, "." steps and
// empty steps dropped). Empty, with *problem set, for an absolute path or a ".." step; empty
// without a problem for the archive's root.
QString packageEntryPath(const QString &name, QString *problem);

// Unpacks `packageFile` into `stageDir`, which it replaces. When the archive holds exactly one
// item and that is a folder, the folder's content becomes the stage folder. Refuses absolute
// entries, ".." steps, links and devices. Returns "" or the reason.
QString unpackUpdatePackage(const QString &packageFile, const QString &stageDir);

} // namespace zelvani
