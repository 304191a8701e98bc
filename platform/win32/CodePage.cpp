// Code pages on Windows: the system's ANSI code page and its own conversions.
#include "CodePage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "EncodingNames.h"
#include "Utf8.h"
#include "Win32Api.h"

namespace platform {

namespace {

constexpr char DEFAULT_CHAR = '?';

std::atomic<unsigned> s_nTestCodePage{0};

unsigned ResolveCodePage(unsigned nCodePage) { return nCodePage == CP_ACP ? GetACP() : nCodePage; }

// MultiByteToWideChar over the whole text; false when the system refuses it.
bool ToWide(unsigned nCodePage, unsigned long nFlags, std::string_view sBytes, std::u16string& sWide)
{
    sWide.clear();
    if (sBytes.empty())
        return true;
    const int nIn = static_cast<int>(sBytes.size());
    int nNeeded = ::MultiByteToWideChar(nCodePage, nFlags, sBytes.data(), nIn, nullptr, 0);
    if (nNeeded <= 0)
        return false;
    sWide.resize(static_cast<std::size_t>(nNeeded));
    return ::MultiByteToWideChar(nCodePage, nFlags, sBytes.data(), nIn, sWide.data(), nNeeded) == nNeeded;
}

// The byte of each UTF-16 unit in a single-byte code page, -1 where it has none. Built from the
// system's own conversion, keeping only what converts back to the same character, so that a
// character is never replaced by a look-alike (best fit) but by the default character.
class CSingleByteTable {
public:
    explicit CSingleByteTable(unsigned nCodePage)
    {
        m_aBytes.fill(-1);
        for (unsigned c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char16_t w = static_cast<char16_t>(c);
            char cByte = 0;
            int bDefault = 0;
            if (::WideCharToMultiByte(nCodePage, win32::WC_NO_BEST_FIT_CHARS, &w, 1, &cByte, 1, nullptr,
                                      &bDefault) != 1 ||
                bDefault)
                continue;
            char16_t wBack = 0;
            if (::MultiByteToWideChar(nCodePage, 0, &cByte, 1, &wBack, 1) == 1 && wBack == w)
                m_aBytes[c] = static_cast<unsigned char>(cByte);
        }
    }
    int Byte(char32_t c) const { return c < 0x10000 ? m_aBytes[c] : -1; }

private:
    std::array<std::int16_t, 0x10000> m_aBytes{};
};

// The table of a code page whose characters are each one byte, or null for another code page.
const CSingleByteTable* SingleByteTable(unsigned nCodePage)
{
    static std::mutex s_mutex;
    static std::vector<std::pair<unsigned, std::unique_ptr<CSingleByteTable>>> s_tables;
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const auto& entry : s_tables)
        if (entry.first == nCodePage)
            return entry.second.get();
    // A code page whose bytes each stand for one character: every byte converts alone.
    for (int b = 0x20; b < 0x100; ++b) {
        const char cByte = static_cast<char>(b);
        char16_t w = 0;
        if (::MultiByteToWideChar(nCodePage, win32::MB_ERR_INVALID_CHARS, &cByte, 1, &w, 1) != 1 && b < 0x80)
            return nullptr;
    }
    s_tables.emplace_back(nCodePage, std::make_unique<CSingleByteTable>(nCodePage));
    return s_tables.back().second.get();
}

}  // namespace

unsigned GetACP()
{
    unsigned nTest = s_nTestCodePage.load();
    return nTest != 0 ? nTest : ::GetACP();
}

void SetACPForTesting(unsigned nCodePage) { s_nTestCodePage.store(nCodePage); }

bool IsValidCodePage(unsigned nCodePage) { return nCodePage != CP_ACP && ::IsValidCodePage(nCodePage) != 0; }

std::string GetCodePageEncodingName(unsigned nCodePage)
{
    for (const auto& entry : ENCODING_NAMES)
        if (entry.nCodePage == nCodePage)
            return entry.szName;
    return {};
}

unsigned GetCodePageFromEncodingName(std::string_view sName)
{
    for (const auto& entry : ENCODING_NAMES)
        if (EqualNoCaseAscii(sName, entry.szName))
            return entry.nCodePage;
    return 0;
}

bool MultiByteToUtf8(unsigned nCodePage, std::string_view sBytes, std::string& sUtf8)
{
    nCodePage = ResolveCodePage(nCodePage);
    sUtf8.clear();
    if (nCodePage == CP_UTF8) {
        // Already the text wanted, once it is known to be well-formed.
        if (!IsValidUtf8(sBytes))
            return false;
        sUtf8.assign(sBytes);
        return true;
    }
    std::u16string sWide;
    if (!ToWide(nCodePage, 0, sBytes, sWide))
        return false;
    bool bLone = false;
    sUtf8 = Utf16UnitsToUtf8(sWide, 0xFFFD, bLone);
    return true;
}

std::string Utf8ToMultiByte(unsigned nCodePage, std::string_view sUtf8, bool* pUsedDefault)
{
    nCodePage = ResolveCodePage(nCodePage);
    bool bUsedDefault = false;
    std::string sResult;
    if (nCodePage == CP_UTF8) {
        // Well-formed sequences stay; each ill-formed part becomes the default character.
        sResult.reserve(sUtf8.size());
        for (size_t nPos = 0; nPos < sUtf8.size();) {
            char32_t c;
            size_t nLength;
            if (DecodeUtf8(sUtf8, nPos, c, nLength)) {
                sResult.append(sUtf8.data() + nPos, nLength);
            } else {
                sResult += DEFAULT_CHAR;
                bUsedDefault = true;
            }
            nPos += nLength;
        }
    } else if (const CSingleByteTable* pTable =
                   nCodePage == CP_ACP || sUtf8.empty() ? nullptr : SingleByteTable(nCodePage)) {
        // One byte per character; one default character for a character the code page lacks,
        // however many units it takes.
        sResult.reserve(sUtf8.size());
        for (size_t nPos = 0; nPos < sUtf8.size();) {
            char32_t c;
            size_t nLength;
            int nByte = DecodeUtf8(sUtf8, nPos, c, nLength) ? pTable->Byte(c) : -1;
            if (nByte < 0) {
                sResult += DEFAULT_CHAR;
                bUsedDefault = true;
            } else {
                sResult += static_cast<char>(nByte);
            }
            nPos += nLength;
        }
    } else if (!sUtf8.empty()) {
        const std::u16string sWide = Utf8ToUtf16(sUtf8);
        const char cDefault[2] = {DEFAULT_CHAR, 0};
        int bDefault = 0;
        const int nIn = static_cast<int>(sWide.size());
        int nNeeded = ::WideCharToMultiByte(nCodePage, win32::WC_NO_BEST_FIT_CHARS, sWide.data(), nIn, nullptr, 0,
                                            cDefault, &bDefault);
        if (nNeeded > 0) {
            sResult.resize(static_cast<std::size_t>(nNeeded));
            bDefault = 0;
            nNeeded = ::WideCharToMultiByte(nCodePage, win32::WC_NO_BEST_FIT_CHARS, sWide.data(), nIn,
                                            sResult.data(), nNeeded, cDefault, &bDefault);
            sResult.resize(nNeeded > 0 ? static_cast<std::size_t>(nNeeded) : 0);
        }
        bUsedDefault = bDefault != 0;
    }
    if (pUsedDefault)
        *pUsedDefault = bUsedDefault;
    return sResult;
}

std::string AnsiToUtf8(std::string_view sAnsi)
{
    std::string sUtf8;
    if (MultiByteToUtf8(CP_ACP, sAnsi, sUtf8))
        return sUtf8;
    // Only malformed UTF-8 on a UTF-8 system gets here: each ill-formed part becomes U+FFFD.
    sUtf8.clear();
    for (size_t nPos = 0; nPos < sAnsi.size();) {
        char32_t c;
        size_t nLength = 1;
        if (DecodeUtf8(sAnsi, nPos, c, nLength))
            sUtf8.append(sAnsi.data() + nPos, nLength);
        else
            sUtf8 += UTF8_REPLACEMENT;
        nPos += nLength;
    }
    return sUtf8;
}

std::string Utf8ToAnsi(std::string_view sUtf8, bool* pUsedDefault)
{
    return Utf8ToMultiByte(CP_ACP, sUtf8, pUsedDefault);
}

bool Utf16ToUtf8(std::string_view sBytes, bool bBigEndian, std::string& sUtf8)
{
    sUtf8.clear();
    if (sBytes.size() % 2 != 0)
        return false;
    std::u16string sUnits(sBytes.size() / 2, u'\0');
    for (size_t i = 0; i < sUnits.size(); ++i) {
        auto b0 = static_cast<unsigned char>(sBytes[2 * i]);
        auto b1 = static_cast<unsigned char>(sBytes[2 * i + 1]);
        sUnits[i] = static_cast<char16_t>(bBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    }
    bool bLone = false;
    sUtf8 = Utf16UnitsToUtf8(sUnits, 0xFFFD, bLone);
    if (bLone)
        sUtf8.clear();
    return !bLone;
}

std::string Utf16ToUtf8(std::u16string_view s)
{
    bool bLone = false;
    return Utf16UnitsToUtf8(s, 0xFFFD, bLone);
}

std::u16string Utf8ToUtf16(std::string_view sUtf8) { return Utf8ToUtf16Units(sUtf8); }

std::string Utf16ToAnsi(std::u16string_view s, bool* pUsedDefault)
{
    // A lone surrogate has no place in any code page: it becomes '?' before the conversion.
    bool bLone = false;
    const std::string sUtf8 = Utf16UnitsToUtf8(s, DEFAULT_CHAR, bLone);
    bool bUsedDefault = false;
    std::string sAnsi = Utf8ToMultiByte(CP_ACP, sUtf8, &bUsedDefault);
    if (pUsedDefault)
        *pUsedDefault = bUsedDefault || bLone;
    return sAnsi;
}

std::u16string AnsiToUtf16(std::string_view sAnsi)
{
    std::u16string sWide;
    if (ToWide(GetACP(), 0, sAnsi, sWide))
        return sWide;
    return Utf8ToUtf16(AnsiToUtf8(sAnsi));
}

int GetLocaleInfoA(LCID /*nLocale*/, LCTYPE nType, char* szData, int cchData)
{
    // The code page answered is the one the conversions use, so that a declaration names the
    // bytes written after it.
    if (nType != LOCALE_IDEFAULTANSICODEPAGE)
        return 0;
    std::string sValue = std::to_string(GetACP());
    int nNeeded = static_cast<int>(sValue.size()) + 1;
    if (cchData == 0)
        return nNeeded;
    if (!szData || cchData < nNeeded)
        return 0;
    std::memcpy(szData, sValue.c_str(), sValue.size() + 1);
    return nNeeded;
}

}  // namespace platform
