#pragma once
// The stub's report of a run, for the tests that drive the runner under wine.

#include <windows.h>

#include <string>
#include <vector>

namespace zelvani::embedding {

struct StubRun {
    HWND view = nullptr;
    std::vector<std::string> arguments;
    std::vector<std::string> plugins; // registered, in order
    int fontReloads = 0;
};

// Whether ZELVANI_STUB_REPORT names a file; without it the stub only shows its view.
bool reportRequested();
// Before the report: resizes the top-level window when ZELVANI_STUB_RESIZE says
// "WIDTHxHEIGHT", and tells it that the system fonts and the colour settings changed.
void exerciseWindow(HWND view);
// Writes the window's facts as JSON to that file and closes the window.
void reportAndClose(const StubRun &run);

} // namespace zelvani::embedding
