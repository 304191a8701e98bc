/*
 * Makes foreign text printable by decoding it one UTF-8 sequence at a time and replacing what is
 * invalid or a control character with '?'.
 */
#include "TerminalText.h"

#include <cstddef>

namespace {

// The length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one (overlong
// forms, surrogates and values beyond U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, unsigned& nCode)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    std::size_t n = 0;
    if (c < 0x80) {
        nCode = c;
        return 1;
    }
    // C0 and C1 could only start overlong forms, so they fall through to the invalid case.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        nCode = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        nCode = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        nCode = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this also keeps the loop below within
    // the text.
    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        nCode = (nCode << 6) | (b(i + k) & 0x3F);
    }
    // E2 82 AC gives 0x20AC and passes; E0 80 AF gives 0x2F, which is overlong for three bytes.
    if ((n == 3 && (nCode < 0x800 || (nCode >= 0xD800 && nCode <= 0xDFFF))) ||
        (n == 4 && (nCode < 0x10000 || nCode > 0x10FFFF)))
        return 0;
    return n;
}

}  // namespace

std::string EscapeForTerminal(std::string_view sText, bool bKeepLines)
{
    std::string sOut;
    sOut.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size();) {
        unsigned nCode = 0;
        const std::size_t n = Utf8SequenceLength(sText, i, nCode);
        // Skips one byte only, so a valid character right after a broken one is still found.
        if (n == 0) {
            sOut += '?';
            ++i;
            continue;
        }
        const bool bControl = nCode < 0x20 || nCode == 0x7F || (nCode >= 0x80 && nCode <= 0x9F);
        if (bControl && !(bKeepLines && nCode == '\n'))
            sOut += '?';
        else
            sOut.append(sText.substr(i, n));
        i += n;
    }
    return sOut;
}
