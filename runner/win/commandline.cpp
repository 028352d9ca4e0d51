/*
 * Converts the process's UTF-16 command line into UTF-8 strings for the application's entry point,
 * splitting it by the shell's quoting rules.
 */
#include "commandline.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace zelvani::runner {

std::string utf16ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    const int units = static_cast<int>(wcsnlen(text, 32767));
    // The first call, with no buffer, gives the byte count; passing the unit count rather than -1
    // leaves the terminator out, so the string gets no trailing NUL.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string converted(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, converted.data(), length, nullptr, nullptr) ==
        0)
        return {};
    return converted;
}

std::vector<std::string> entryPointArguments()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> converted;
    // Starts at 1 because index 0 is the program name.
    for (int i = 1; i < count; ++i)
        converted.push_back(utf16ToUtf8(arguments[i]));
    // CommandLineToArgvW returns the whole array as one block that LocalFree releases.
    LocalFree(arguments);
    return converted;
}

} // namespace zelvani::runner
