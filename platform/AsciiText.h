// ASCII-only character classes and case folding. Every code page used here holds ASCII as it
// is, so these work on text in any of them: only the letters A to Z fold, every other byte (UTF-8
// sequences and the upper half of the single-byte pages) compares as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        c = ToLowerAscii(c);
    return s;
}

constexpr bool EqualNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

// Whether sWhat occurs in s, ASCII letters compared without case.
constexpr bool ContainsNoCaseAscii(std::string_view s, std::string_view sWhat)
{
    if (sWhat.size() > s.size())
        return false;
    for (std::size_t i = 0; i + sWhat.size() <= s.size(); ++i) {
        if (EqualNoCaseAscii(s.substr(i, sWhat.size()), sWhat))
            return true;
    }
    return false;
}

// White space as the C library's isspace sees it in the "C" locale: space, tab, line feed,
// vertical tab, form feed and carriage return.
constexpr bool IsAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace platform
