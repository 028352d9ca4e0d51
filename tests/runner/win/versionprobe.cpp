// Prints the version resource of FILE as the application reads it: "ProductVersion=...",
// "FileVersion=..." (from the string table of its first translation) and "Numeric=a.b.c.d".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void printString(const std::vector<char> &block, const wchar_t *translation, const wchar_t *key)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\") + translation + L"\\" + key;
    wchar_t *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
        return;
    // One byte is held back, so the zero-filled buffer always stays terminated.
    char utf8[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    std::printf("%ls=%s\n", key, utf8);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Exit code 2 means a wrong argument count and 1 means no version resource, keeping both apart
    // from a successful 0.
    if (argc != 2)
        return 2;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, block.data()))
        return 1;

    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return 1;
    wchar_t translation[16];
    // Eight hex digits: the language, then the code page, each as four digits with leading zeros.
    std::swprintf(translation, 16, L"%04x%04x", translations->language, translations->codePage);
    std::printf("Translation=%ls\n", translation);
    printString(block, translation, L"ProductVersion");
    printString(block, translation, L"FileVersion");

    VS_FIXEDFILEINFO *fixed = nullptr;
    // Prints the product version as four 16-bit parts, the high then low word of the MS and LS
    // halves.
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed)
        std::printf("Numeric=%d.%d.%d.%d\n", HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                    HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));
    return 0;
}
