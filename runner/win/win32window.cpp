/*
 * Wraps one Win32 top-level window. create registers the window class on demand and converts the
 * logical origin and size to physical pixels for the monitor under the origin. It then themes the
 * title bar and hands over to the subclass's createContent. windowProcedure ties each HWND to its
 * object at WM_NCCREATE and forwards later messages to the virtual handleMessage, which keeps an
 * optional child window filling the client area and focused. A process-wide count of live objects
 * decides when destroy unregisters the class.
 */
#include "win32window.h"

#include "embedding.h"
#include "resource.h"

#include <dwmapi.h>

namespace zelvani::runner {

namespace {

constexpr wchar_t windowClassName[] = L"ZELVANI_PLAYER_RUNNER_WINDOW";
// The DWM attribute that turns the title bar dark (Windows 10 20H1 and later).
constexpr DWORD useImmersiveDarkMode = 20;

// Raised in the constructor and lowered in the destructor before its destroy(), so the last
// object's destruction unregisters the class.
int liveWindowCount = 0;

// Whether the runner's window class is registered; lives for the whole process.
struct WindowClassRegistration {
    bool registered = false;
};

WindowClassRegistration &windowClassRegistration()
{
    static WindowClassRegistration *registration = new WindowClassRegistration;
    return *registration;
}

void registerWindowClass()
{
    WindowClassRegistration &registration = windowClassRegistration();
    if (registration.registered)
        return;
    WNDCLASSW windowClass{};
    // Repaints the whole window when either dimension changes.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The icon comes from the executable's own resources.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(ZELVANI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpfnWndProc = Win32Window::windowProcedure;
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);
    // Marked even when registration failed: creating the window then fails and says so.
    registration.registered = true;
}

void unregisterWindowClass()
{
    // A null instance means the executable's module. Clearing the flag lets a later create
    // register the class again.
    UnregisterClassW(windowClassName, nullptr);
    windowClassRegistration().registered = false;
}

// Older Windows lacks this; the title bar then keeps its system scaling.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    --liveWindowCount;
    destroy();
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size)
{
    // Calling create again first tears down the earlier window and its content.
    destroy();
    registerWindowClass();

    const POINT originPoint{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(originPoint, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI the scale is 1.5: origin 40,40 becomes 60,60 and 1366x820 becomes 2049x1230.
    const double scale = embedding::monitorDpi(monitor) / 96.0;
    auto scaled = [scale](int logical) { return static_cast<int>(logical * scale); };

    // this rides in the creation parameters and is read back at WM_NCCREATE.
    HWND window =
        CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x), scaled(origin.y),
                        scaled(size.width), scaled(size.height), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // create reports the subclass's content result, so a failed engine start fails the whole
    // create.
    return createContent();
}

void Win32Window::destroy()
{
    // Content goes first, while the top-level window still exists.
    destroyContent();
    if (m_windowHandle) {
        DestroyWindow(m_windowHandle);
        m_windowHandle = nullptr;
    }
    if (liveWindowCount == 0)
        unregisterWindowClass();
}

bool Win32Window::show()
{
    // ShowWindow's result says whether the window was already visible, not whether showing worked.
    return ShowWindow(m_windowHandle, SW_SHOWNORMAL);
}

void Win32Window::setChildContent(HWND content)
{
    m_childContent = content;
    // Reparents the content, for instance out of a hidden holder window, before sizing it to the
    // client area.
    SetParent(content, m_windowHandle);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT frame{};
    GetClientRect(m_windowHandle, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *creation = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // EnableNonClientDpiScaling only takes effect when called during WM_NCCREATE.
        enableNonClientDpiScaling(window);
        // Stored before CreateWindowExW returns, so messages sent during creation already reach
        // handleMessage.
        self->m_windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
    // default handling.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so destroy() does not call DestroyWindow on the window that is already
        // being destroyed.
        m_windowHandle = nullptr;
        destroy();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle in physical pixels for the new DPI; applying it rescales
        // the window.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_childContent) {
            const RECT frame = clientArea();
            MoveWindow(m_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    // Focus goes back to the child on every WM_ACTIVATE, whatever the activation state in wparam.
    case WM_ACTIVATE:
        if (m_childContent)
            SetFocus(m_childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    }
    // The window given with the message, not m_windowHandle: that is already null for the
    // messages that follow WM_DESTROY, which still need their default handling.
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::createContent()
{
    return true;
}

void Win32Window::destroyContent() {}

void Win32Window::applyTitleBarTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // Without the value the title bar keeps its system look.
    if (read != ERROR_SUCCESS)
        return;
    // AppsUseLightTheme 0 means the user chose dark apps, so the title bar is made dark; any other
    // value makes it light.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace zelvani::runner
