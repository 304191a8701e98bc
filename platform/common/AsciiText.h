// ASCII-only character classes and case folding. Every code page used here holds ASCII as it
// is, so these work on text in any of them: only the letters A to Z fold, every other byte (UTF-8
// sequences and the upper half of the single-byte pages) compares as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        c = ToLowerAscii(c);
    return s;
}

constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ToUpperAscii(std::string s)
{
    for (char& c : s)
        c = ToUpperAscii(c);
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

// Whether s begins, or ends, with sPart, ASCII letters compared without case.
constexpr bool StartsWithNoCaseAscii(std::string_view s, std::string_view sPart)
{
    return s.size() >= sPart.size() && EqualNoCaseAscii(s.substr(0, sPart.size()), sPart);
}

constexpr bool EndsWithNoCaseAscii(std::string_view s, std::string_view sPart)
{
    return s.size() >= sPart.size() && EqualNoCaseAscii(s.substr(s.size() - sPart.size()), sPart);
}

// A case-insensitive ordering, <0, 0 or >0 as a before, equal to or after b: bytes compare as
// unsigned after folding, and a text sorts before any longer text it begins.
constexpr int CompareNoCaseAscii(std::string_view a, std::string_view b)
{
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
constexpr bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// s without the characters of sSpace at either end.
constexpr std::string_view TrimAscii(std::string_view s, std::string_view sSpace)
{
    std::size_t nBegin = s.find_first_not_of(sSpace);
    if (nBegin == std::string_view::npos)
        return {};
    return s.substr(nBegin, s.find_last_not_of(sSpace) - nBegin + 1);
}

}  // namespace platform
