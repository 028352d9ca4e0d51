// A stand-in for the embedding library, so that the runner builds and runs without the toolkit:
// its view is a child window painted in the dark background; it fails, as the real library
// does, when the project's application file is missing. With ZELVANI_STUB_REPORT naming a file
// it reports the window once it has been painted and closes it (see stubreport.cpp).
#include "embedding.h"
#include "plugins.h"
#include "stubreport.h"

#include <shellscalingapi.h>

namespace zelvani::embedding {

namespace {

// One class serves both the hidden parking window and the view inside it.
constexpr wchar_t viewClassName[] = L"ZELVANI_ENGINE_STUB_VIEW";
// The frame is "rendered" off screen on the next turn of the loop, as a real engine would.
constexpr UINT renderFrameMessage = WM_APP + 1;
// Posted from the first visible paint, so the report runs on a later turn of the loop, after that
// paint has finished.
constexpr UINT reportMessage = WM_APP + 2;
constexpr COLORREF darkBackground = RGB(0x0E, 0x0D, 0x12);

// Holds the name registrarForPlugin was asked for; markRegistered sets the flag when a plug-in's
// registration function is given this registrar.
class StubRegistrar : public PluginRegistrar
{
public:
    explicit StubRegistrar(std::string name) : m_name(std::move(name)) {}
    const std::string &pluginName() const override { return m_name; }
    bool registered = false;

private:
    std::string m_name;
};

class StubEngine : public Engine
{
public:
    // Each call makes a new registrar, even for a name asked for before. The engine owns it, and
    // the pointer stays valid while the engine lives because the vector holds unique_ptrs.
    PluginRegistrar *registrarForPlugin(const std::string &pluginName) override
    {
        m_registrars.push_back(std::make_unique<StubRegistrar>(pluginName));
        return m_registrars.back().get();
    }
    // Replaces any earlier callback, so only the latest one set runs.
    void setNextFrameCallback(std::function<void()> callback) override { m_nextFrame = std::move(callback); }
    void reloadSystemFonts() override { ++fontReloads; }

    void frameProduced()
    {
        // Moved out before the call, so a callback runs at most once and may set the next one
        // itself; with none set nothing happens.
        if (std::function<void()> callback = std::move(m_nextFrame))
            callback();
    }
    // Names in the order registrarForPlugin was called, keeping only the registrars a plug-in
    // marked.
    std::vector<std::string> registeredPlugins() const
    {
        std::vector<std::string> names;
        for (const auto &registrar : m_registrars)
            if (registrar->registered)
                names.push_back(registrar->pluginName());
        return names;
    }
    // Counts reloadSystemFonts calls for the report.
    int fontReloads = 0;

private:
    std::vector<std::unique_ptr<StubRegistrar>> m_registrars;
    std::function<void()> m_nextFrame;
};

class StubView : public View
{
public:
    HWND windowHandle() const override { return handle; }
    HWND handle = nullptr;
};

// A path with a drive letter or a leading backslash is used as it stands. Any other path is joined
// to the executable's folder, not the current directory. For example "data\app.so" with the
// executable at "C:\Apps\Player.exe" gives "C:\Apps\data\app.so".
std::wstring besideExecutable(const std::wstring &path)
{
    if (path.size() > 1 && (path[1] == L':' || path[0] == L'\\'))
        return path;
    wchar_t executable[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, executable, MAX_PATH);
    std::wstring folder(executable, length);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + path;
}

class StubViewController : public ViewController
{
public:
    StubViewController(int width, int height, const EngineProject &project) : m_project(project)
    {
        // Without the application file the constructor stops here with no engine and no view.
        // engine() and view() are then null, and the host's createContent returns false.
        if (GetFileAttributesW(besideExecutable(project.applicationPath).c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        registerViewClass();
        // Parked in a hidden window of its own until the host makes it its child.
        m_parking = CreateWindowExW(0, viewClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        // Created visible, but it stays off screen while its parent is the hidden parking window.
        // IsWindowVisible, which checks every ancestor, is only true once the host has adopted and
        // shown it.
        m_view.handle = CreateWindowExW(0, viewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_parking,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!m_view.handle)
            return;
        // Set after creation: messages sent during CreateWindowExW find no controller and get the
        // default handling.
        SetWindowLongPtrW(m_view.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Made last, so there is an engine only when the view exists.
        m_engine = std::make_unique<StubEngine>();
    }
    ~StubViewController() override
    {
        if (m_view.handle)
            DestroyWindow(m_view.handle);
        if (m_parking)
            DestroyWindow(m_parking);
    }

    Engine *engine() override { return m_engine.get(); }
    // Null when the view window could not be made, which the host treats as a failed start.
    View *view() override { return m_view.handle ? &m_view : nullptr; }
    // Posted rather than sent, so the frame callback runs on a later turn of the loop, after the
    // host's createContent has returned.
    void forceRedraw() override { PostMessageW(m_view.handle, renderFrameMessage, 0, 0); }
    std::optional<LRESULT> handleTopLevelWindowMessage(HWND, UINT, WPARAM, LPARAM) override { return std::nullopt; }

private:
    // The flag stays false when RegisterClassW fails, so the next controller tries again.
    static void registerViewClass()
    {
        static bool registered = false;
        if (registered)
            return;
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = viewProcedure;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        viewClass.lpszClassName = viewClassName;
        registered = RegisterClassW(&viewClass) != 0;
    }

    static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // The parking window shares the class but never gets user data, so all its messages take
        // the default path.
        auto *self = reinterpret_cast<StubViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(window, message, wparam, lparam);
        switch (message) {
        case renderFrameMessage:
            // Runs the host's next-frame callback, which shows the top-level window.
            self->m_engine->frameProduced();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            HBRUSH brush = CreateSolidBrush(darkBackground);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            // The report is posted once, at the first paint made while the view and all its
            // ancestors are visible.
            if (!self->m_reportPosted && IsWindowVisible(window)) {
                self->m_reportPosted = true;
                PostMessageW(window, reportMessage, 0, 0);
            }
            return 0;
        }
        case reportMessage:
            self->report(window);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void report(HWND view)
    {
        // Without ZELVANI_STUB_REPORT the window stays open and the run goes on normally.
        if (!reportRequested())
            return;
        // Done before the counts are read. Its messages are sent synchronously, so the font reload
        // it triggers is already in fontReloads.
        exerciseWindow(view);
        StubRun run;
        run.view = view;
        run.arguments = m_project.entryPointArguments;
        run.plugins = m_engine->registeredPlugins();
        run.fontReloads = m_engine->fontReloads;
        reportAndClose(run);
    }

    EngineProject m_project;
    std::unique_ptr<StubEngine> m_engine;
    StubView m_view;
    HWND m_parking = nullptr;
    bool m_reportPosted = false;
};

} // namespace

std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project)
{
    return std::make_unique<StubViewController>(width, height, project);
}

UINT monitorDpi(HMONITOR monitor)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    // The effective DPI includes the user's scaling setting; a failed call or a zero DPI gives 96,
    // which means a scale of 1.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 96;
    return dpiX;
}

void resyncOutputStreams()
{
    // The stub writes nothing to the standard streams.
}

} // namespace zelvani::embedding

namespace zelvani::plugins {

// The plug-in libraries are not built here; registering only marks the registrar.
namespace {
// Every registrar here comes from StubEngine::registrarForPlugin, so the cast finds a
// StubRegistrar; a null registrar is ignored.
void markRegistered(embedding::PluginRegistrar *registrar)
{
    if (registrar)
        static_cast<embedding::StubRegistrar *>(registrar)->registered = true;
}
} // namespace

void registerMediaEngineLibraries(embedding::PluginRegistrar *registrar)
{
    markRegistered(registrar);
}

void registerVideoOutput(embedding::PluginRegistrar *registrar)
{
    markRegistered(registrar);
}

void registerUrlLauncher(embedding::PluginRegistrar *registrar)
{
    markRegistered(registrar);
}

} // namespace zelvani::plugins
