// Walking a folder's entries without ever going into a link.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace veloma::command {

// Calls `visit` for every entry below `folder`, a folder before its content;
// `isFolder` is false for a link, whatever it leads to, and a link is never
// entered. Returns false when a folder cannot be read (`error` names it);
// the walk goes on with the rest.
bool WalkFolder(const std::filesystem::path& folder,
                const std::function<void(const std::filesystem::path& entry, bool isFolder)>& visit,
                std::string* error);

// A path below one the user gave, shown starting with what they gave.
std::string JoinShown(const std::string& shown, const std::filesystem::path& relative);

// The path as typed without its trailing separators ("a/" is "a", "./" is
// "."); a root keeps its own.
std::string WithoutTrailingSeparators(std::string text);

// Whether `path` is a folder that is not a link.
bool IsRealFolder(const std::filesystem::path& path);

// Whether `path` names an entry of any kind (a link to nothing too).
bool Exists(const std::filesystem::path& path);

}  // namespace veloma::command
