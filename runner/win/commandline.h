#pragma once
// The program's arguments as the application's entry point receives them: UTF-8, without the
// program name.

#include <string>
#include <vector>

namespace zelvani::runner {

// "" for null, for text that is not valid UTF-16 (an unpaired surrogate) and for empty text.
// At most 32767 UTF-16 units are converted.
std::string utf16ToUtf8(const wchar_t *text);

// The arguments after the program name; none when the command line cannot be split.
std::vector<std::string> entryPointArguments();

} // namespace zelvani::runner
