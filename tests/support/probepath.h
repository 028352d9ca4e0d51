#pragma once

// The probe program of this build, beside the test programs' folders.

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

inline QString probePath()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + "/../../out/zelvani-probe").absoluteFilePath();
}
