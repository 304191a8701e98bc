// The DOM adapter's text at the boundary and its name rules, the same whichever component is
// behind it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CodePage.h"
#include "Utf8.h"
#include "XmlDom.h"

namespace {

bool IsNameStartChar(long c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(long c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Every code page used here holds ASCII as it is, so pure ASCII needs no conversion.
bool IsAscii(std::string_view s)
{
    // Eight bytes at a time: long texts are mostly ASCII.
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, s.data() + i, 8);
        if (nWord & 0x8080808080808080ULL)
            return false;
    }
    for (; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text at the boundary

std::string AnsiToDom(std::string_view sAnsi)
{
    if (IsAscii(sAnsi))
        return std::string(sAnsi);
    return platform::AnsiToUtf8(sAnsi);
}

namespace {

// The surrogate encoded at s[i] as the component decodes a reference to one (three bytes, ED A0
// to ED BF), 0 when there is none.
char32_t SurrogateAt(std::string_view s, std::size_t i)
{
    if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xED)
        return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
    if (b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80)
        return 0;
    return 0xD000 | static_cast<char32_t>((b1 & 0x3F) << 6) | (b2 & 0x3F);
}

// FreeMind and Freeplane write a character beyond U+FFFF as two references, one per UTF-16 unit,
// and the component decodes each alone: a high and a low surrogate become the one character
// again, and any other surrogate U+FFFD.
std::string JoinSurrogates(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cHigh = SurrogateAt(s, i);
        if (!cHigh) {
            sOut += s[i++];
            continue;
        }
        const char32_t cLow = cHigh < 0xDC00 ? SurrogateAt(s, i + 3) : 0;
        if (cLow >= 0xDC00) {
            platform::AppendUtf8(sOut, 0x10000 + ((cHigh - 0xD800) << 10) + (cLow - 0xDC00));
            i += 6;
        } else {
            sOut += platform::UTF8_REPLACEMENT;
            i += 3;
        }
    }
    return sOut;
}

}  // namespace

std::string DomToAnsi(std::string_view sText, bool bKeepAsReference)
{
    if (IsAscii(sText))
        return std::string(sText);
    std::string sJoined;
    std::string_view sUtf8 = sText;
    if (sText.find('\xED') != std::string_view::npos) {
        sJoined = JoinSurrogates(sText);
        sUtf8 = sJoined;
    }
    bool bUsedDefault = false;
    std::string sAnsi = platform::Utf8ToAnsi(sUtf8, &bUsedDefault);
    if (!bUsedDefault || !bKeepAsReference)
        return sAnsi;
    // Character by character, so that only what the code page lacks becomes a reference.
    sAnsi.clear();
    for (std::size_t i = 0; i < sUtf8.size();) {
        char32_t cp = 0;
        std::size_t nLen;
        const bool bValid = platform::DecodeUtf8(sUtf8, i, cp, nLen);
        std::string_view sChar = sUtf8.substr(i, nLen);
        i += nLen;
        if (!bValid || cp < 0x80) {
            // An ill-formed part becomes one '?', as the conversion of the whole text makes it.
            sAnsi += bValid ? static_cast<char>(cp) : '?';
            continue;
        }
        bool bDefault = false;
        std::string sBytes = platform::Utf8ToAnsi(sChar, &bDefault);
        if (bDefault)
            sAnsi += "&#" + std::to_string(cp) + ";";
        else
            sAnsi += sBytes;
    }
    return sAnsi;
}

bool IsAsciiText(std::string_view s) { return IsAscii(s); }

bool IsXmlName(std::string_view sName)
{
    if (sName.empty())
        return false;
    // ASCII names, nearly all of them, by a plain test per byte.
    auto isAsciiNameChar = [](char c, bool bStart) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
               (!bStart && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
    };
    std::size_t nAscii = 0;
    while (nAscii < sName.size() && static_cast<unsigned char>(sName[nAscii]) < 0x80) {
        if (!isAsciiNameChar(sName[nAscii], nAscii == 0))
            return false;
        ++nAscii;
    }
    if (nAscii == sName.size())
        return true;
    for (std::size_t i = 0; i < sName.size();) {
        char32_t cp = 0;
        std::size_t nLen;
        if (!platform::DecodeUtf8(sName, i, cp, nLen) || !(i == 0 ? IsNameStartChar(cp) : IsNameChar(cp)))
            return false;
        i += nLen;
    }
    return true;
}

std::string GetDeclarationEncodingName(unsigned nCodePage)
{
    // A name parsers know ("UTF-8", "ISO-8859-1", "US-ASCII"); the number only for a code page
    // without one.
    std::string sName = platform::GetCodePageEncodingName(nCodePage);
    return sName.empty() ? "windows-" + std::to_string(nCodePage) : sName;
}

std::string GetDefaultDeclaration()
{
    std::string sEncoding = "windows-1252";
    char szCodePage[6] = {};
    if (platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDEFAULTANSICODEPAGE, szCodePage,
                                 sizeof(szCodePage)) > 0) {
        int nCodePage = std::atoi(szCodePage);
        if (nCodePage > 0)
            sEncoding = GetDeclarationEncodingName(static_cast<unsigned>(nCodePage));
    }
    return "version=\"1.0\" encoding=\"" + sEncoding + "\"";
}
