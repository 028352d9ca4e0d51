#pragma once

// Other test programs share the virtual display and may take the keyboard focus: a window that a
// test drives by keys wins it back before each key, so the focus inside it (kept while it was
// inactive) acts again.

#include <QTest>
#include <QWindow>

namespace zelvani {

inline void ensureWindowActive(QWindow &window)
{
    for (int attempt = 0; attempt < 5 && !window.isActive(); ++attempt) {
        window.raise();
        window.requestActivate();
        if (QTest::qWaitForWindowActive(&window, 500))
            break;
    }
}

} // namespace zelvani
