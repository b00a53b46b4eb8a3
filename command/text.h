// Text as the command handles it: UTF-8 for everything it prints and reads,
// UTF-16 for what the module and the tables hold.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veloma::command {

// Each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
// Each lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// Paths to and from UTF-8, whatever the system's own encoding of paths.
std::filesystem::path PathFromUtf8(std::string_view text);
std::string Utf8FromPath(const std::filesystem::path& path);
// False when the path's name cannot be had as Unicode (a Linux name that is
// not UTF-8).
bool PathToUtf16(const std::filesystem::path& path, std::u16string* text);

// Columns a terminal gives the text: two for wide East Asian characters,
// none for combining marks and other zero-width characters.
size_t DisplayWidth(std::string_view utf8);

// A JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// Control characters shown as escapes (\t, \n, \r, \xNN), so that one value
// stays on one line of a table or a TSV row.
std::string OneLine(std::string_view utf8);

}  // namespace veloma::command
