// The INI text our programs keep their settings in: one setting a line, "[name]" opening a
// section and "key=value" an entry; blank lines and lines that begin with ';' or '#' say nothing,
// and spaces, tabs and carriage returns around names and values do not count. The readers differ
// in what they do with the lines, so these are the pieces, not a reader.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "AsciiText.h"

namespace platform {

inline std::string_view TrimIniSpace(std::string_view s) { return TrimAscii(s, " \t\r"); }

// Whether a trimmed line says nothing: blank or a comment.
inline bool IsIniBlankOrComment(std::string_view s) { return s.empty() || s[0] == ';' || s[0] == '#'; }

// The name of the section a trimmed line opens; false when it is not "[...]".
inline bool ParseIniSection(std::string_view s, std::string& sName)
{
    if (s.size() < 2 || s.front() != '[' || s.back() != ']')
        return false;
    sName = TrimIniSpace(s.substr(1, s.size() - 2));
    return true;
}

// The key and value of a trimmed "key=value" line, split at the first '='; false without one.
inline bool ParseIniEntry(std::string_view s, std::string& sKey, std::string& sValue)
{
    std::size_t nEq = s.find('=');
    if (nEq == std::string_view::npos)
        return false;
    sKey = TrimIniSpace(s.substr(0, nEq));
    sValue = TrimIniSpace(s.substr(nEq + 1));
    return true;
}

// The user's configuration folder: $XDG_CONFIG_HOME when it names an absolute folder, else
// ~/.config; empty when neither can be told (no HOME).
inline std::filesystem::path UserConfigDir()
{
    namespace fs = std::filesystem;
    if (const char* sz = std::getenv("XDG_CONFIG_HOME"); sz && *sz && fs::path(sz).is_absolute())
        return sz;
    if (const char* sz = std::getenv("HOME"); sz && *sz)
        return fs::path(sz) / ".config";
    return {};
}

}  // namespace platform
