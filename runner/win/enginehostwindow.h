#pragma once
// The main window: hosts the engine's view as its child content, registers the native plug-ins,
// shows itself at the engine's first frame and lets the engine see every message first.

#include "embedding.h"
#include "win32window.h"

#include <memory>

namespace zelvani::runner {

class EngineHostWindow : public Win32Window
{
public:
    explicit EngineHostWindow(const embedding::EngineProject &project);
    ~EngineHostWindow() override;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool createContent() override;
    void destroyContent() override;

private:
    embedding::EngineProject m_project;
    std::unique_ptr<embedding::ViewController> m_viewController;
};

void registerNativePlugins(embedding::Engine *engine);

} // namespace zelvani::runner
