// Text between the Windows calls and the rest: UTF-16 to UTF-8 and back, and
// the system's words for an error code, for the programs' services.
#pragma once

#include <string>
#include <string_view>

namespace veloma::platform::windows {

std::string Utf8(const wchar_t* text, int length);
std::wstring Wide(std::string_view text);
// The system's message for an error code (a DWORD), without its final stop.
std::string Describe(unsigned long code);

}  // namespace veloma::platform::windows
