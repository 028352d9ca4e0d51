// A dwmapi.dll of the tests: appends "ATTRIBUTE VALUE" for every DwmSetWindowAttribute call with
// a 4-byte value to the file that ZELVANI_DWM_LOG names, and reports success.
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    wchar_t path[1024];
    const DWORD length = GetEnvironmentVariableW(L"ZELVANI_DWM_LOG", path, 1024);
    if (length == 0 || length >= 1024)
        return S_OK;
    if (FILE *log = _wfopen(path, L"a")) {
        if (size == 4)
            std::fprintf(log, "%lu %ld\n", attribute, *static_cast<const LONG *>(value));
        else
            std::fprintf(log, "%lu size %lu\n", attribute, size);
        std::fclose(log);
    }
    return S_OK;
}
