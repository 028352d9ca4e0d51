#pragma once
// The runner's top-level window: created hidden at a logical position and size scaled to the
// monitor's DPI, hosting one child window as its content, with the title bar following the
// user's light or dark setting. Everything runs on the thread of the message loop.

#include <windows.h>

#include <string>

namespace zelvani::runner {

class Win32Window
{
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Position and size in logical pixels. False when no window could be made or its content
    // could not be created.
    bool create(const std::wstring &title, Point origin, Size size);
    void destroy();
    // True when the window was visible before.
    bool show();
    void setChildContent(HWND content);
    RECT clientArea() const;
    void setQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    HWND windowHandle() const { return m_windowHandle; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Dark title bar when the user prefers dark applications; unchanged when the setting is absent.
    static void applyTitleBarTheme(HWND window);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool createContent();
    virtual void destroyContent();

private:
    bool m_quitWhenClosed = false;
    HWND m_windowHandle = nullptr;
    HWND m_childContent = nullptr;
};

} // namespace zelvani::runner
