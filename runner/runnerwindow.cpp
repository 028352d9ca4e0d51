#include "runnerwindow.h"

#include "titlebartheme.h"

#include <QIcon>
#include <QQuickItem>

RunnerWindow::RunnerWindow()
{
    setTitle(QStringLiteral("ZelvaniPlayer"));
    setGeometry(40, 40, 1366, 820);
    setIcon(QIcon(QStringLiteral(":/runner/ZelvaniPlayer.png")));
    new zelvani::platform::TitleBarTheme(this);
    // The content takes the keyboard whenever the window is activated.
    connect(this, &QWindow::activeChanged, this, [this] {
        if (isActive())
            contentItem()->forceActiveFocus(Qt::ActiveWindowFocusReason);
    });
}
