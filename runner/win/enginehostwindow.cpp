#include "enginehostwindow.h"

#include "plugins.h"

namespace zelvani::runner {

EngineHostWindow::EngineHostWindow(const embedding::EngineProject &project) : m_project(project) {}

EngineHostWindow::~EngineHostWindow()
{
    // The base destructor only reaches its own destroyContent: the engine goes here.
    m_viewController.reset();
}

bool EngineHostWindow::createContent()
{
    if (!Win32Window::createContent())
        return false;
    const RECT frame = clientArea();
    m_viewController.reset();
    m_viewController = embedding::createViewController(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_viewController || !m_viewController->engine() || !m_viewController->view())
        return false;
    registerNativePlugins(m_viewController->engine());
    setChildContent(m_viewController->view()->windowHandle());
    // Created hidden: the window appears once there is something to show in it.
    m_viewController->engine()->setNextFrameCallback([this] { show(); });
    m_viewController->forceRedraw();
    return true;
}

void EngineHostWindow::destroyContent()
{
    // The field is cleared first: messages sent while the engine shuts down find no controller.
    std::unique_ptr<embedding::ViewController> controller = std::move(m_viewController);
    controller.reset();
}

LRESULT EngineHostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (m_viewController) {
        if (std::optional<LRESULT> result =
                m_viewController->handleTopLevelWindowMessage(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->engine())
        m_viewController->engine()->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void registerNativePlugins(embedding::Engine *engine)
{
    for (const plugins::NativePlugin &plugin : plugins::nativePlugins)
        plugin.registerWithRegistrar(engine->registrarForPlugin(plugin.registrationName));
}

} // namespace zelvani::runner
