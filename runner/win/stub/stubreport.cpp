/*
 * Serves the stub's test report. Settings come from environment variables. exerciseWindow nudges
 * the top-level window with an optional resize and two change notifications. reportAndClose then
 * writes the resulting window state, the arguments and the registered plug-ins as one JSON object
 * to the named file and closes the window.
 */
#include "stubreport.h"

#include <cstdio>
#include <cwchar>

namespace zelvani::embedding {

namespace {

std::wstring environment(const wchar_t *name)
{
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    // An unset variable gives 0. A value of 1024 units or more gives the size it would need
    // instead. Both cases yield "", so a longer value counts as unset.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

std::string jsonText(const std::string &text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string jsonList(const std::vector<std::string> &texts)
{
    std::string list = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        list += (i ? ", " : "") + jsonText(texts[i]);
    return list + "]";
}

std::string jsonRect(const RECT &r)
{
    char text[80];
    std::snprintf(text, sizeof text, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
    return text;
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND child, HWND parent)
{
    RECT r{};
    GetWindowRect(child, &r);
    // The RECT's two corners, taken as two POINTs, go from screen to parent client coordinates.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

} // namespace

bool reportRequested()
{
    return !environment(L"ZELVANI_STUB_REPORT").empty();
}

void exerciseWindow(HWND view)
{
    HWND top = GetAncestor(view, GA_ROOT);
    int width = 0;
    int height = 0;
    // Only text such as "1024x768" yields both numbers and resizes. The size is in physical
    // pixels, and SWP_NOMOVE keeps the position.
    if (std::swscanf(environment(L"ZELVANI_STUB_RESIZE").c_str(), L"%dx%d", &width, &height) == 2)
        SetWindowPos(top, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    // SendMessageW waits for the host's handling, so its font reload and title bar update happen
    // before the report.
    SendMessageW(top, WM_FONTCHANGE, 0, 0);
    SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
}

void reportAndClose(const StubRun &run)
{
    HWND top = GetAncestor(run.view, GA_ROOT);
    RECT window{};
    GetWindowRect(top, &window);
    RECT client{};
    GetClientRect(top, &client);
    std::string json = "{\n";
    json += "  \"window\": " + jsonRect(window) + ",\n";
    json += "  \"client\": " + jsonRect(client) + ",\n";
    json += "  \"child\": " + jsonRect(childRect(run.view, top)) + ",\n";
    json += "  \"visible\": " + std::string(IsWindowVisible(top) ? "true" : "false") + ",\n";
    // GetFocus answers for the calling thread, which is the thread that owns these windows.
    json += "  \"childHasFocus\": " + std::string(GetFocus() == run.view ? "true" : "false") + ",\n";
    json += "  \"classIcon\": " + std::string(GetClassLongPtrW(top, GCLP_HICON) ? "true" : "false") + ",\n";
    json += "  \"dpi\": " + std::to_string(GetDpiForWindow(top)) + ",\n";
    json += "  \"fontReloads\": " + std::to_string(run.fontReloads) + ",\n";
    json += "  \"arguments\": " + jsonList(run.arguments) + ",\n";
    json += "  \"plugins\": " + jsonList(run.plugins) + "\n}\n";

    // If the file cannot be opened there is no report, but the window is still closed.
    if (FILE *file = _wfopen(environment(L"ZELVANI_STUB_REPORT").c_str(), L"wb")) {
        std::fwrite(json.data(), 1, json.size(), file);
        std::fclose(file);
    }
    PostMessageW(top, WM_CLOSE, 0, 0);
}

} // namespace zelvani::embedding
