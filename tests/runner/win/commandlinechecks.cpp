// The runner's UTF-16 to UTF-8 conversion on a table of cases; exits 1 when one fails.
#include "commandline.h"

#include <cstdio>
#include <string>

int main()
{
    // 40000 units is beyond the 32767 limit, so the expected result is cut to 32767 bytes of 'x'.
    const std::wstring longText(40000, L'x');
    const std::wstring limitText(32767, L'y');
    struct Case {
        const char *name;
        const wchar_t *input;
        std::string expected;
    };
    const Case cases[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"--source", "--source"},
        {"accented", L"\u017dlu\u0165ou\u010dk\u00fd", "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD"},
        {"surrogate pair", L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"unpaired high surrogate",
         L"a\xD800"
         L"b",
         ""},
        {"unpaired low surrogate at the end", L"ab\xDC00", ""},
        {"cut at 32767 units", longText.c_str(), std::string(32767, 'x')},
        {"exactly 32767 units", limitText.c_str(), std::string(32767, 'y')},
    };
    int failed = 0;
    for (const Case &c : cases) {
        const std::string result = zelvani::runner::utf16ToUtf8(c.input);
        if (result != c.expected) {
            ++failed;
            // Prints at most 40 characters of the result, since a failing result may be tens of
            // thousands of bytes long.
            std::printf("FAILED %s: got %zu bytes \"%.40s\"\n", c.name, result.size(), result.c_str());
        }
    }
    std::printf("%d of %zu conversion cases failed\n", failed, sizeof cases / sizeof cases[0]);
    // Any failed case makes the exit code 1.
    return failed ? 1 : 0;
}
