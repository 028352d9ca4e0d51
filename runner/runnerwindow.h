#pragma once

// The program's one window as the runner makes it: title, position and size in logical pixels
// (Qt scales them by the screen's ratio and follows screen changes), the icon, and the title
// bar after the desktop's light or dark preference. It stays hidden until the application's
// entry has built its content.

#include <QQuickWindow>

class RunnerWindow : public QQuickWindow
{
public:
    RunnerWindow();
};
