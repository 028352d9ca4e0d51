/*
 * Turns SDL game-controller events into Qt key events sent straight to one window. A timer started
 * by start() drains SDL's event queue every pollMs: pads are opened as they arrive and closed as
 * they leave, keyed by joystick instance id, and button presses and releases go through
 * keyForControllerButton to sendButton. D-pad arrows also drive a second timer that repeats the
 * held arrow until it is released. The destructor shuts SDL down only if start() succeeded.
 */
#include "gamepadbridge.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQuickWindow>

#include <SDL.h>

namespace zelvani {

namespace {

Q_LOGGING_CATEGORY(lcGamepad, "zelvani.controls.gamepad")

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

} // namespace

int keyForControllerButton(int sdlButton)
{
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Qt::Key_Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Qt::Key_Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Qt::Key_Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Qt::Key_Right;
    case SDL_CONTROLLER_BUTTON_A:
        return Qt::Key_Select;
    case SDL_CONTROLLER_BUTTON_B:
        return Qt::Key_Back;
    default:
        return 0;
    }
}

GamepadBridge::GamepadBridge(QQuickWindow *window, QObject *parent) : QObject(parent), m_window(window)
{
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &GamepadBridge::poll);
    // The repeat timer is started with repeatDelayMs on each press, and its first timeout drops
    // the interval to repeatIntervalMs. A held arrow therefore repeats first after 400 ms and then
    // every 90 ms.
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(repeatIntervalMs);
        if (m_heldKey)
            sendKey(m_heldKey, true, true);
    });
}

GamepadBridge::~GamepadBridge()
{
    if (!m_running)
        return;
    for (void *controller : std::as_const(m_controllers))
        SDL_GameControllerClose(static_cast<SDL_GameController *>(controller));
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool GamepadBridge::start()
{
    if (m_running)
        return true;
    // SDL must leave the process's signals and the display to Qt.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pad events keep arriving while the window does not have the keyboard focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        qCInfo(lcGamepad) << "game pads unavailable:" << SDL_GetError();
        return false;
    }
    // Set only once SDL started, so the destructor never closes controllers or quits a subsystem
    // that was never opened.
    m_running = true;
    m_poll.start();
    return true;
}

void GamepadBridge::poll()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // Controllers are stored by instance id, not by the device index the added event
            // carries, because removal events report the instance id.
            if (SDL_GameController *controller = SDL_GameControllerOpen(event.cdevice.which)) {
                const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
                m_controllers.insert(id, controller);
                qCInfo(lcGamepad) << "game pad connected:" << SDL_GameControllerName(controller);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // take() gives null for an id that was never opened, such as a device that failed to
            // open, so the removal is ignored.
            if (void *controller = m_controllers.take(event.cdevice.which))
                SDL_GameControllerClose(static_cast<SDL_GameController *>(controller));
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            sendButton(event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
        }
    }
}

void GamepadBridge::sendButton(int sdlButton, bool pressed)
{
    const int key = keyForControllerButton(sdlButton);
    if (!key)
        return;
    // Only one arrow repeats: a new arrow press replaces the held key. Releasing an older arrow
    // while a newer one is held leaves the repetition running.
    if (isArrow(key)) {
        if (pressed) {
            m_heldKey = key;
            m_repeat.start(repeatDelayMs);
        } else if (m_heldKey == key) {
            m_heldKey = 0;
            m_repeat.stop();
        }
    }
    sendKey(key, pressed, false);
}

void GamepadBridge::sendKey(int key, bool pressed, bool autoRepeat)
{
    if (!m_window)
        return;
    // The event has no text. Repeats carry autoRepeat = true, so handlers can tell them from a
    // real press.
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(m_window.data(), &event);
}

} // namespace zelvani
