/*
 * Converts between UTF-8, code points and UTF-16 units. DecodeUtf8 holds the rules for well-formed
 * input; IsValidUtf8 and Utf8ToUtf16Units step through a string by the length it reports, which is
 * at least 1 even on failure, so their loops move on. AppendUtf8 is the opposite direction, and
 * Utf16UnitsToUtf8 feeds it after joining surrogate pairs.
 */
#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace platform {

bool DecodeUtf8(std::string_view s, std::size_t nPos, char32_t& c, std::size_t& nLength)
{
    auto nLead = static_cast<unsigned char>(s[nPos]);
    nLength = 1;
    if (nLead < 0x80) {
        c = nLead;
        return true;
    }
    std::size_t nTrail;
    // Only the second byte ever has a narrower range than 80..BF. Checking it there rejects
    // overlong forms, surrogates and values above U+10FFFF without testing the finished code
    // point.
    unsigned char nLow = 0x80, nHigh = 0xBF;  // range of the second byte
    if (nLead >= 0xC2 && nLead <= 0xDF) {
        nTrail = 1;
        c = nLead & 0x1F;
    } else if (nLead >= 0xE0 && nLead <= 0xEF) {
        nTrail = 2;
        c = nLead & 0x0F;
        if (nLead == 0xE0)
            nLow = 0xA0;  // overlong below U+0800
        else if (nLead == 0xED)
            nHigh = 0x9F;  // surrogates
    } else if (nLead >= 0xF0 && nLead <= 0xF4) {
        nTrail = 3;
        c = nLead & 0x07;
        if (nLead == 0xF0)
            nLow = 0x90;  // overlong below U+10000
        else if (nLead == 0xF4)
            nHigh = 0x8F;  // above U+10FFFF
    } else {
        return false;  // continuation byte, overlong lead C0/C1 or F5 and above
    }
    for (std::size_t i = 1; i <= nTrail; ++i) {
        if (nPos + i >= s.size())
            return false;
        auto nByte = static_cast<unsigned char>(s[nPos + i]);
        unsigned char nMin = i == 1 ? nLow : 0x80;
        unsigned char nMax = i == 1 ? nHigh : 0xBF;
        if (nByte < nMin || nByte > nMax)
            return false;
        // Each trail byte adds six bits: E2 82 AC starts with 0x2, then gives 0x82, then 0x20AC,
        // the euro sign.
        c = (c << 6) | (nByte & 0x3F);
        // Counts the bytes accepted so far, so a later failure reports just the good prefix: E2 82
        // followed by 'A' leaves 2, and the 'A' is decoded afresh.
        nLength = i + 1;
    }
    return true;
}

void AppendUtf8(std::string& s, char32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII sixteen bytes at a time: a whole file is checked before it is read.
        for (std::uint64_t nA, nB; i + 16 <= s.size(); i += 16) {
            // memcpy reads the words at any alignment. When a high bit is set, i stays at the
            // start of the block and the code below goes on byte by byte.
            std::memcpy(&nA, s.data() + i, 8);
            std::memcpy(&nB, s.data() + i + 8, 8);
            if ((nA | nB) & 0x8080808080808080ULL)
                break;
        }
        if (i >= s.size())
            break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        std::size_t nLength;
        if (!DecodeUtf8(s, i, c, nLength))
            return false;
        i += nLength;
    }
    return true;
}

std::string Utf16UnitsToUtf8(std::u16string_view s, char32_t cLone, bool& bLone)
{
    std::string sUtf8;
    sUtf8.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Set here but not cleared anywhere in the function, so the caller must start it at
            // false.
            bLone = true;
            c = cLone;
        }
        AppendUtf8(sUtf8, c);
    }
    return sUtf8;
}

std::u16string Utf8ToUtf16Units(std::string_view sUtf8)
{
    std::u16string s;
    // Enough for any input: no sequence yields more units than it has bytes, four bytes giving two
    // units and an ill-formed part one.
    s.reserve(sUtf8.size());
    for (std::size_t nPos = 0; nPos < sUtf8.size();) {
        char32_t c;
        std::size_t nLength;
        if (!DecodeUtf8(sUtf8, nPos, c, nLength))
            c = 0xFFFD;
        nPos += nLength;
        if (c >= 0x10000) {
            s += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            s += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            s += static_cast<char16_t>(c);
        }
    }
    return s;
}

}  // namespace platform
