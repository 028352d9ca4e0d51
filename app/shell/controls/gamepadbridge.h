#pragma once

// Turns a game pad into keys for the window: the D-pad into arrows (repeating while held),
// A into Select and B into Back. Works through SDL2's game-controller API without SDL video;
// with no pad, or when SDL cannot start, it simply does nothing.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

namespace zelvani {

// The Qt key for an SDL game-controller button, 0 for buttons the app does not use.
int keyForControllerButton(int sdlButton);

class GamepadBridge : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 16;
    static constexpr int repeatDelayMs = 400;
    static constexpr int repeatIntervalMs = 90;

    explicit GamepadBridge(QQuickWindow *window, QObject *parent = nullptr);
    ~GamepadBridge() override;

    // False when SDL's game-controller subsystem is not available; the app runs on.
    bool start();
    bool isRunning() const { return m_running; }

    // Sends the key of a button as a press or release to the window (also used by tests).
    void sendButton(int sdlButton, bool pressed);

private:
    void poll();
    void sendKey(int key, bool pressed, bool autoRepeat);

    QPointer<QQuickWindow> m_window;
    QTimer m_poll;
    QTimer m_repeat;
    int m_heldKey = 0;
    bool m_running = false;
    QHash<int, void *> m_controllers; // instance id -> SDL_GameController
};

} // namespace zelvani
