// The Windows entry point: console when debugging, COM for this thread, the engine project from
// the data folder, the main window, and the message loop until the window is closed.
#include "commandline.h"
#include "embedding.h"
#include "enginehostwindow.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>

namespace zelvani::runner {

namespace {

// Started under a debugger without a console of its own: open one and point the standard
// streams at it. Failures are ignored; the program runs without a console then.
void attachDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    embedding::resyncOutputStreams();
}

embedding::EngineProject engineProject(const std::wstring &dataFolder)
{
    embedding::EngineProject project;
    project.assetsPath = dataFolder + L"\\assets";
    project.icuDataPath = dataFolder + L"\\icudtl.dat";
    project.applicationPath = dataFolder + L"\\app.so";
    return project;
}

// 0 once the quit message arrives. GetMessageW gives -1 on an error, which would repeat for
// ever if the loop only stopped at 0: the loop ends with 1 then.
int runMessageLoop()
{
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == 0 ? 0 : 1;
}

} // namespace

int runnerEntry()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        attachDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    embedding::EngineProject project = engineProject(L"data");
    project.entryPointArguments = entryPointArguments();

    auto window = std::make_unique<EngineHostWindow>(project);
    if (!window->create(L"ZelvaniPlayer", {40, 40}, {1366, 820})) {
        window.reset();
        return 1;
    }
    window->setQuitWhenClosed(true);
    const int code = runMessageLoop();
    // The window, and the engine with it, goes while COM is still initialised for this thread.
    window.reset();
    CoUninitialize();
    return code;
}

} // namespace zelvani::runner

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return zelvani::runner::runnerEntry();
}
