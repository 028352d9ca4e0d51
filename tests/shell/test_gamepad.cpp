// test-labels: gui
// The game pad through SDL's own path: SDL's virtual game controller, present at start-up and
// plugged in later, drives focus and Back in a window through the bridge.
#include "gamepadbridge.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <SDL.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zelvani_ControlsPlugin)

using namespace zelvani;

namespace {

// A pad SDL knows as a game controller, with every controller button as its own joystick button.
class VirtualPad
{
public:
    explicit VirtualPad(const char *name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) {
            m_instance = SDL_JoystickGetDeviceInstanceID(index);
            m_joystick = SDL_JoystickOpen(index);
        }
    }
    ~VirtualPad()
    {
        if (m_joystick)
            SDL_JoystickClose(m_joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance)
                SDL_JoystickDetachVirtual(i);
        }
    }
    bool ok() const { return m_joystick != nullptr; }
    // The bridge has opened it as a game controller (SDL reports buttons only from then on).
    bool opened() const { return SDL_GameControllerFromInstanceID(m_instance) != nullptr; }
    void set(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0);
    }

private:
    SDL_JoystickID m_instance = -1;
    SDL_Joystick *m_joystick = nullptr;
};

class Gamepad : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's own hold on SDL's joysticks, so that a pad can exist before the bridge starts.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Zelvani.Controls
Window {
    width: 400; height: 120; visible: true
    Item {
        id: screen
        objectName: "screen"
        anchors.fill: parent
        property int backs: 0
        Keys.onPressed: event => { if (event.key === Qt.Key_Back) { screen.backs++; event.accepted = true } }
        ShortcutScope {
            anchors.fill: parent
            focus: true
            component Card: FocusableCard { width: 100; height: 40; property int taps: 0; onActivated: taps++ }
            Card { objectName: "card0"; x: 10; y: 10 }
            Card { objectName: "card1"; x: 130; y: 10 }
            Card { objectName: "card2"; x: 250; y: 10 }
        }
    }
})",
                          QUrl(QStringLiteral("qrc:/gamepad.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    QQuickItem *card(int i) const { return window->findChild<QQuickItem *>(QStringLiteral("card%1").arg(i)); }
    int backs() const { return window->findChild<QQuickItem *>(QStringLiteral("screen"))->property("backs").toInt(); }
    // Presses and releases a button, once the press has done `what`.
    bool press(VirtualPad &pad, SDL_GameControllerButton button, const std::function<bool()> &what)
    {
        pad.set(button, true);
        const bool done = waitUntil(what);
        pad.set(button, false);
        waitUntil([] { return false; }, 3 * GamepadBridge::pollMs);
        return done;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(Gamepad, VirtualControllerMovesFocusActivatesAndGoesBackAlsoWhenPluggedInLater)
{
    VirtualPad early("Zelvani test pad");
    ASSERT_TRUE(early.ok()) << SDL_GetError();
    GamepadBridge bridge(window.get());
    ASSERT_TRUE(bridge.start());
    ASSERT_TRUE(waitUntil([&] { return early.opened(); }));
    card(0)->forceActiveFocus();

    EXPECT_TRUE(press(early, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, [&] { return card(1)->hasActiveFocus(); }));
    EXPECT_TRUE(press(early, SDL_CONTROLLER_BUTTON_A, [&] { return card(1)->property("taps").toInt() == 1; }));
    EXPECT_TRUE(press(early, SDL_CONTROLLER_BUTTON_B, [&] { return backs() == 1; }));

    // Hot-plug: a pad that appears while the program runs works at once.
    VirtualPad later("Zelvani second pad");
    ASSERT_TRUE(later.ok()) << SDL_GetError();
    ASSERT_TRUE(waitUntil([&] { return later.opened(); }));
    EXPECT_TRUE(press(later, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, [&] { return card(2)->hasActiveFocus(); }));
    EXPECT_TRUE(press(later, SDL_CONTROLLER_BUTTON_DPAD_LEFT, [&] { return card(1)->hasActiveFocus(); }));
    EXPECT_TRUE(press(later, SDL_CONTROLLER_BUTTON_B, [&] { return backs() == 2; }));
    EXPECT_EQ(card(1)->property("taps").toInt(), 1);
}
