// UTF-8, the form in which Unicode text is carried here: the one decoder and the one encoder
// every part uses, so that ill-formed bytes are replaced alike wherever they are met.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view UTF8_REPLACEMENT = "\xEF\xBF\xBD";

// Decodes one UTF-8 sequence at s[nPos] (nPos < s.size()). On success returns true with the
// scalar value in c and the length in nLength. On failure nLength is the maximal ill-formed
// subpart (at least 1): the unit one replacement character stands for, as the Unicode standard
// recommends, so "\xE2\x82" followed by a letter is one unit, not two.
bool DecodeUtf8(std::string_view s, std::size_t nPos, char32_t& c, std::size_t& nLength);

// Whether the bytes are well-formed UTF-8 throughout (what DecodeUtf8 accepts).
bool IsValidUtf8(std::string_view s);

// Appends the UTF-8 form of a scalar value (at most U+10FFFF).
void AppendUtf8(std::string& s, char32_t c);

// UTF-16 units as UTF-8; a lone surrogate becomes cLone and sets bLone.
std::string Utf16UnitsToUtf8(std::u16string_view s, char32_t cLone, bool& bLone);

// UTF-8 as UTF-16 units; each ill-formed part becomes U+FFFD, as DecodeUtf8 reads it.
std::u16string Utf8ToUtf16Units(std::string_view sUtf8);

}  // namespace platform
