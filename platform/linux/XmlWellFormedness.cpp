#include "XmlWellFormedness.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Byte classes, looked up once per byte where the scan spends its time.
enum : unsigned char {
    // A name ends at a blank or at markup; what it holds is the parser's business.
    kEndsName = 1,
    // Where an attribute value needs a look: its end, or a '<' or '&' inside it.
    kStopsValue = 2,
};

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> a{};
    for (unsigned char c : {' ', '\t', '\r', '\n', '=', '/', '>', '<', '&', ';', '"', '\''})
        a[c] |= kEndsName;
    for (unsigned char c : {'"', '\'', '<', '&'})
        a[c] |= kStopsValue;
    return a;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

bool Is(char c, unsigned char nClass) { return (kClasses[static_cast<unsigned char>(c)] & nClass) != 0; }

// Up to this many attribute names are compared pair by pair; more are sorted.
constexpr std::size_t kPairwiseNames = 8;

class CScanner {
public:
    explicit CScanner(std::string_view sText) : m_s(sText), m_nNextAmp(sText.find('&')) {}

    // The offset of the first fault (m_sReason says what) or npos.
    std::size_t Run();
    std::string m_sReason;

private:
    bool At(std::size_t i, std::string_view sMarkup) const { return m_s.compare(i, sMarkup.size(), sMarkup) == 0; }
    std::size_t SkipPast(std::size_t i, std::string_view sEnd) const
    {
        std::size_t n = m_s.find(sEnd, i);
        return n == npos ? npos : n + sEnd.size();
    }
    std::size_t SkipName(std::size_t k) const
    {
        while (k < m_s.size() && !Is(m_s[k], kEndsName))
            ++k;
        return k;
    }
    std::size_t SkipBlanks(std::size_t k) const
    {
        while (k < m_s.size() && IsBlank(m_s[k]))
            ++k;
        return k;
    }
    // The first '<' or '&' from i on, or the text's size: text runs are passed with memchr.
    std::size_t NextMarkup(std::size_t i);
    std::size_t SkipDoctype(std::size_t i) const;
    // At the '&' at i: the offset past the reference, or npos with m_sReason set.
    std::size_t Reference(std::size_t i);
    // At the '<' of a start tag: the offset past it, or npos (m_nFault set when a fault).
    std::size_t StartTag(std::size_t i);
    std::size_t DuplicateName();

    std::string_view m_s;
    std::size_t m_nFault = npos;
    // The next '&' at or after the last place it was looked for from (npos: none).
    std::size_t m_nNextAmp;
    // The attribute names of the start tag being read, with their offsets.
    std::vector<std::pair<std::string_view, std::size_t>> m_names;
};

std::size_t CScanner::NextMarkup(std::size_t i)
{
    // References are rare: the next '&' is looked for again only once the scan has passed it,
    // so the text is searched for it once in all.
    if (m_nNextAmp < i)
        m_nNextAmp = m_s.find('&', i);
    const std::size_t nEnd = m_nNextAmp == npos ? m_s.size() : m_nNextAmp;
    const void* pLess = std::memchr(m_s.data() + i, '<', nEnd - i);
    return pLess ? static_cast<std::size_t>(static_cast<const char*>(pLess) - m_s.data()) : nEnd;
}

std::size_t CScanner::Run()
{
    const std::size_t n = m_s.size();
    std::size_t i = 0;
    while (i < n) {
        i = NextMarkup(i);
        if (i >= n)
            break;
        if (m_s[i] == '&') {
            std::size_t nNext = Reference(i);
            if (nNext == npos)
                return i;
            i = nNext;
            continue;
        }
        const char cNext = i + 1 < n ? m_s[i + 1] : ' ';
        if (cNext == '!') {
            if (At(i, "<!--"))
                i = SkipPast(i + 4, "-->");
            else if (At(i, "<![CDATA["))
                i = SkipPast(i + 9, "]]>");
            else
                i = SkipDoctype(i + 2);
        } else if (cNext == '?') {
            i = SkipPast(i + 2, "?>");
        } else if (cNext == '/') {
            i = SkipPast(i + 2, ">");
        } else {
            i = StartTag(i);
        }
        if (i == npos)
            return m_nFault;
    }
    return npos;
}

std::size_t CScanner::SkipDoctype(std::size_t i) const
{
    // Quoted literals and the comments of an internal subset may hold any of '[', ']' and '>'.
    const std::size_t n = m_s.size();
    bool bSubset = false;
    while (i < n) {
        const char c = m_s[i];
        if (c == '"' || c == '\'') {
            std::size_t nEnd = m_s.find(c, i + 1);
            if (nEnd == npos)
                return npos;
            i = nEnd + 1;
        } else if (bSubset && At(i, "<!--")) {
            i = SkipPast(i + 4, "-->");
            if (i == npos)
                return npos;
        } else if (bSubset && At(i, "<?")) {
            i = SkipPast(i + 2, "?>");
            if (i == npos)
                return npos;
        } else if (c == '[') {
            bSubset = true;
            ++i;
        } else if (c == ']') {
            bSubset = false;
            ++i;
        } else if (c == '>' && !bSubset) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return npos;
}

std::size_t CScanner::Reference(std::size_t i)
{
    const std::size_t n = m_s.size();
    std::size_t k = i + 1;
    if (k < n && m_s[k] == '#') {
        ++k;
        const bool bHex = k < n && m_s[k] == 'x';
        if (bHex)
            ++k;
        const std::size_t nDigits = k;
        while (k < n && (bHex ? IsHexDigit(m_s[k]) : IsDigit(m_s[k])))
            ++k;
        if (k > nDigits && k < n && m_s[k] == ';')
            return k + 1;
        m_sReason = "malformed character reference";
        return npos;
    }
    k = SkipName(k);
    std::string_view sName = m_s.substr(i + 1, k - i - 1);
    if (k < n && m_s[k] == ';' && !sName.empty()) {
        if (sName == "lt" || sName == "gt" || sName == "amp" || sName == "apos" || sName == "quot")
            return k + 1;
        m_sReason = "undefined entity \"&";
        m_sReason.append(sName);
        m_sReason += ";\"";
        return npos;
    }
    m_sReason = "\"&\" that begins no reference";
    return npos;
}

std::size_t CScanner::StartTag(std::size_t i)
{
    const std::size_t n = m_s.size();
    std::size_t k = SkipName(i + 1);
    if (k == i + 1)
        return npos;
    m_names.clear();
    for (;;) {
        k = SkipBlanks(k);
        if (k >= n)
            return npos;
        if (m_s[k] == '>')
            break;
        if (m_s[k] == '/') {
            if (k + 1 < n && m_s[k + 1] == '>') {
                ++k;
                break;
            }
            return npos;
        }
        const std::size_t nName = k;
        k = SkipName(k);
        if (k == nName)
            return npos;
        m_names.emplace_back(m_s.substr(nName, k - nName), nName);
        k = SkipBlanks(k);
        if (k >= n || m_s[k] != '=')
            return npos;
        k = SkipBlanks(k + 1);
        if (k >= n || (m_s[k] != '"' && m_s[k] != '\''))
            return npos;
        const char cQuote = m_s[k++];
        for (;;) {
            while (k < n && !Is(m_s[k], kStopsValue))
                ++k;
            if (k >= n)
                return npos;
            if (m_s[k] == cQuote)
                break;
            if (m_s[k] == '<' || m_s[k] == '&') {
                // A duplicate name before it is the earlier fault.
                std::size_t nFault = k;
                std::string sReason;
                if (m_s[k] == '<') {
                    sReason = "\"<\" in the value of attribute \"";
                    sReason.append(m_names.back().first);
                    sReason += '"';
                } else if (std::size_t nNext = Reference(k); nNext != npos) {
                    k = nNext;
                    continue;
                } else {
                    sReason = std::move(m_sReason);
                }
                m_nFault = DuplicateName();
                if (m_nFault == npos) {
                    m_nFault = nFault;
                    m_sReason = std::move(sReason);
                }
                return npos;
            }
            ++k;  // the other quote
        }
        ++k;
    }
    m_nFault = DuplicateName();
    return m_nFault == npos ? k + 1 : npos;
}

std::size_t CScanner::DuplicateName()
{
    // Of each name the second occurrence is the fault, the earliest of those the first fault.
    // The names are in the order of their offsets, so with few of them the first that equals
    // an earlier one is that fault; many are sorted, so that a tag with many attributes costs
    // n log n, not n squared.
    auto Fault = [this](const std::pair<std::string_view, std::size_t>& name) {
        m_sReason = "duplicate attribute \"";
        m_sReason.append(name.first);
        m_sReason += '"';
        return name.second;
    };
    if (m_names.size() <= kPairwiseNames) {
        for (std::size_t k = 1; k < m_names.size(); ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                if (m_names[j].first == m_names[k].first)
                    return Fault(m_names[k]);
            }
        }
        return npos;
    }
    std::sort(m_names.begin(), m_names.end());
    std::size_t nFirst = npos;
    for (std::size_t k = 1; k < m_names.size(); ++k) {
        if (m_names[k].first == m_names[k - 1].first && (nFirst == npos || m_names[k].second < nFirst))
            nFirst = Fault(m_names[k]);
    }
    return nFirst;
}

}  // namespace

bool CheckXmlWellFormedness(std::string_view sText, CXmlWellFormednessFault* pFault)
{
    CScanner scanner(sText);
    const std::size_t nFault = scanner.Run();
    if (nFault == npos)
        return true;
    if (pFault) {
        pFault->nOffset = nFault;
        pFault->nLine = 1;
        pFault->nColumn = 1;
        for (std::size_t i = 0; i < nFault; ++i) {
            if (sText[i] == '\n') {
                ++pFault->nLine;
                pFault->nColumn = 1;
            } else if ((static_cast<unsigned char>(sText[i]) & 0xC0) != 0x80) {
                ++pFault->nColumn;
            }
        }
        pFault->sReason = std::move(scanner.m_sReason);
    }
    return false;
}

}  // namespace platform
