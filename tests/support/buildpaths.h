#pragma once

// Files of this build and of the source tree, found from the test program's own folder (every
// test program sits in tests/<module>/ of the build). No absolute path is compiled in, so a test
// object is the same in every checkout and the compile cache can serve a clone in another folder.

#include <QCoreApplication>
#include <QDir>
#include <QString>

// A file of this build by its path below the build folder, e.g. "out/ZelvaniPlayer".
inline QString buildPath(const QString &relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../") + relative);
}

// A file of the source tree by its path below the checkout, e.g. "tests/httpfuzz/corpus".
// ZELVANI_SOURCE_FROM_BUILD is the checkout seen from the build folder (".." for build/).
inline QString sourcePath(const QString &relative)
{
    return buildPath(QStringLiteral(ZELVANI_SOURCE_FROM_BUILD "/") + relative);
}
