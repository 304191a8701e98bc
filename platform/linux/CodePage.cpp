// The system ANSI code page and its conversions, standing in for the Windows national-language
// functions. Single-byte pages convert through tables that reproduce Windows' own, undefined
// bytes included, so byte strings survive a round trip through Unicode.
#include "CodePage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "CodePageTables.h"
#include "EncodingNames.h"
#include "Utf8.h"

namespace platform {

namespace {

constexpr unsigned CP_DEFAULT = 1252;
constexpr unsigned CP_ASCII = 20127;
constexpr char DEFAULT_CHAR = '?';

std::atomic<unsigned> s_nTestCodePage{0};

unsigned ReadEnvironmentCodePage()
{
    const char* szValue = std::getenv(CODEPAGE_ENVIRONMENT_VARIABLE);
    if (!szValue || !*szValue)
        return CP_DEFAULT;
    char* pEnd = nullptr;
    unsigned long nValue = std::strtoul(szValue, &pEnd, 10);
    if (*pEnd != '\0' || szValue[0] == '-' || szValue[0] == '+' || nValue > 0xFFFFFFFFul)
        return CP_DEFAULT;
    unsigned nCodePage = static_cast<unsigned>(nValue);
    return IsValidCodePage(nCodePage) ? nCodePage : CP_DEFAULT;
}

unsigned ResolveCodePage(unsigned nCodePage) { return nCodePage == CP_ACP ? GetACP() : nCodePage; }

// Unicode back to the byte of a single-byte code page: a block of 256 bytes for each block of
// 256 characters the upper half uses (a handful), 0 where no byte has the character. A byte is
// found in two loads, for every character of every converted text.
class CReverseTable {
public:
    explicit CReverseTable(const char16_t* pUpper)
    {
        // From the top down, so that of two bytes with one character the lower is kept.
        for (unsigned i = 128; i-- > 0;) {
            std::unique_ptr<std::array<unsigned char, 256>>& pBlock = m_apBlocks[pUpper[i] >> 8];
            if (!pBlock)
                pBlock = std::make_unique<std::array<unsigned char, 256>>();
            (*pBlock)[pUpper[i] & 0xFF] = static_cast<unsigned char>(0x80 + i);
        }
    }

    bool Find(char32_t c, unsigned char& nByte) const
    {
        if (c < 0x80) {
            nByte = static_cast<unsigned char>(c);
            return true;
        }
        if (c > 0xFFFF)
            return false;
        const std::array<unsigned char, 256>* pBlock = m_apBlocks[c >> 8].get();
        if (!pBlock || (*pBlock)[c & 0xFF] == 0)
            return false;
        nByte = (*pBlock)[c & 0xFF];
        return true;
    }

private:
    std::array<std::unique_ptr<std::array<unsigned char, 256>>, 256> m_apBlocks;
};

const CReverseTable* GetReverseTable(unsigned nCodePage)
{
    const char16_t* pUpper = GetSingleByteUpperHalf(nCodePage);
    if (!pUpper)
        return nullptr;
    // One table per code page, built when first asked for and kept for the process.
    static std::mutex s_mutex;
    static std::vector<std::pair<unsigned, std::unique_ptr<CReverseTable>>> s_tables;
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const auto& entry : s_tables)
        if (entry.first == nCodePage)
            return entry.second.get();
    s_tables.emplace_back(nCodePage, std::make_unique<CReverseTable>(pUpper));
    return s_tables.back().second.get();
}

}  // namespace

unsigned GetACP()
{
    unsigned nTest = s_nTestCodePage.load();
    if (nTest != 0)
        return nTest;
    static const unsigned s_nEnvironment = ReadEnvironmentCodePage();
    return s_nEnvironment;
}

void SetACPForTesting(unsigned nCodePage) { s_nTestCodePage.store(nCodePage); }

bool IsValidCodePage(unsigned nCodePage)
{
    return nCodePage == CP_UTF8 || nCodePage == CP_ASCII || GetSingleByteUpperHalf(nCodePage) != nullptr;
}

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
        if (!IsValidUtf8(sBytes))
            return false;
        sUtf8.assign(sBytes.data(), sBytes.size());
        return true;
    }
    if (nCodePage == CP_ASCII) {
        // Bytes above 0x7F are no characters of US-ASCII.
        for (char ch : sBytes)
            if (static_cast<unsigned char>(ch) >= 0x80)
                return false;
        sUtf8.assign(sBytes.data(), sBytes.size());
        return true;
    }
    const char16_t* pUpper = GetSingleByteUpperHalf(nCodePage);
    if (!pUpper)
        return false;
    sUtf8.reserve(sBytes.size());
    for (char ch : sBytes) {
        auto nByte = static_cast<unsigned char>(ch);
        if (nByte < 0x80)
            sUtf8 += ch;
        else
            AppendUtf8(sUtf8, pUpper[nByte - 0x80]);
    }
    return true;
}

std::string Utf8ToMultiByte(unsigned nCodePage, std::string_view sUtf8, bool* pUsedDefault)
{
    nCodePage = ResolveCodePage(nCodePage);
    bool bUsedDefault = false;
    // Every character (and every ill-formed part) gives at most as many bytes as it takes.
    std::string sResult(sUtf8.size(), '\0');
    char* pOut = sResult.data();
    const CReverseTable* pReverse = nCodePage == CP_UTF8 ? nullptr : GetReverseTable(nCodePage);
    const char* const pIn = sUtf8.data();
    for (size_t nPos = 0; nPos < sUtf8.size();) {
        // Runs of ASCII, the same in every code page, eight bytes at a time.
        for (std::uint64_t n8; nPos + 8 <= sUtf8.size(); nPos += 8, pOut += 8) {
            std::memcpy(&n8, pIn + nPos, 8);
            if (n8 & 0x8080808080808080ULL)
                break;
            std::memcpy(pOut, &n8, 8);
        }
        if (nPos >= sUtf8.size())
            break;
        if (static_cast<unsigned char>(pIn[nPos]) < 0x80) {
            *pOut++ = pIn[nPos++];
            continue;
        }
        char32_t c;
        size_t nLength;
        unsigned char nByte = 0;
        if (!DecodeUtf8(sUtf8, nPos, c, nLength)) {
            *pOut++ = DEFAULT_CHAR;
            bUsedDefault = true;
        } else if (nCodePage == CP_UTF8) {
            std::memcpy(pOut, pIn + nPos, nLength);
            pOut += nLength;
        } else if (pReverse && pReverse->Find(c, nByte)) {
            *pOut++ = static_cast<char>(nByte);
        } else {
            // No such character in the code page (US-ASCII and unknown pages have none above
            // 0x7F).
            *pOut++ = DEFAULT_CHAR;
            bUsedDefault = true;
        }
        nPos += nLength;
    }
    sResult.resize(static_cast<size_t>(pOut - sResult.data()));
    if (pUsedDefault)
        *pUsedDefault = bUsedDefault;
    return sResult;
}

std::string AnsiToUtf8(std::string_view sAnsi)
{
    std::string sUtf8;
    if (MultiByteToUtf8(CP_ACP, sAnsi, sUtf8))
        return sUtf8;
    // Only malformed UTF-8 on a UTF-8 system (or high bytes on an ASCII one) gets here: each
    // ill-formed part becomes U+FFFD, as MultiByteToWideChar does.
    sUtf8.clear();
    unsigned nCodePage = GetACP();
    for (size_t nPos = 0; nPos < sAnsi.size();) {
        char32_t c;
        size_t nLength = 1;
        if (nCodePage == CP_UTF8 ? DecodeUtf8(sAnsi, nPos, c, nLength)
                                 : static_cast<unsigned char>(sAnsi[nPos]) < 0x80)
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
    auto unitAt = [&](size_t i) {
        auto b0 = static_cast<unsigned char>(sBytes[2 * i]);
        auto b1 = static_cast<unsigned char>(sBytes[2 * i + 1]);
        return static_cast<char32_t>(bBigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    size_t nUnits = sBytes.size() / 2;
    sUtf8.reserve(nUnits);
    for (size_t i = 0; i < nUnits; ++i) {
        char32_t c = unitAt(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;  // trail surrogate without a lead
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= nUnits)
                return false;
            char32_t cTrail = unitAt(i + 1);
            if (cTrail < 0xDC00 || cTrail > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (cTrail - 0xDC00);
            ++i;
        }
        AppendUtf8(sUtf8, c);
    }
    return true;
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

std::u16string AnsiToUtf16(std::string_view sAnsi) { return Utf8ToUtf16(AnsiToUtf8(sAnsi)); }

int GetLocaleInfoA(LCID /*nLocale*/, LCTYPE nType, char* szData, int cchData)
{
    if (nType != LOCALE_IDEFAULTANSICODEPAGE)
        return 0;
    std::string sValue = std::to_string(GetACP());
    int nNeeded = static_cast<int>(sValue.size()) + 1;
    if (cchData == 0)
        return nNeeded;  // the size a buffer needs, as the real call answers it
    if (!szData || cchData < nNeeded)
        return 0;
    std::memcpy(szData, sValue.c_str(), sValue.size() + 1);
    return nNeeded;
}

}  // namespace platform
