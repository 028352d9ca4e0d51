#pragma once
// What the runner asks of the UI toolkit's desktop embedding library, by role. The runner codes
// against this interface only; the library behind it is linked in (here the stub in stub/).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvani::embedding {

// The engine's project: where the toolkit's assets, its ICU data and the compiled application
// are, and the arguments the application's entry point receives.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationPath;
    std::vector<std::string> entryPointArguments; // UTF-8
};

// Handed to a native plug-in's registration function; owned by the engine.
class PluginRegistrar
{
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string &pluginName() const = 0;
};

class Engine
{
public:
    virtual ~Engine() = default;
    // The registrar for the plug-in registered under this name.
    virtual PluginRegistrar *registrarForPlugin(const std::string &pluginName) = 0;
    // Called once, on the thread of the message loop, when the engine has produced a frame.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void reloadSystemFonts() = 0;
};

class View
{
public:
    virtual ~View() = default;
    virtual HWND windowHandle() const = 0;
};

// Owns the engine and its view; destroying it shuts the engine down.
class ViewController
{
public:
    virtual ~ViewController() = default;
    // Null when the engine could not be started (for instance a missing application file).
    virtual Engine *engine() = 0;
    virtual View *view() = 0;
    virtual void forceRedraw() = 0;
    // Every message of the top-level window is offered here first; a value means "handled".
    virtual std::optional<LRESULT> handleTopLevelWindowMessage(HWND window, UINT message, WPARAM wparam,
                                                               LPARAM lparam) = 0;
};

// Starts an engine for the project with a view of this size in physical pixels.
std::unique_ptr<ViewController> createViewController(int width, int height, const EngineProject &project);

// The DPI of a monitor (96 when it cannot be told).
UINT monitorDpi(HMONITOR monitor);

// After a console was attached: the library points its own output streams at it.
void resyncOutputStreams();

} // namespace zelvani::embedding
