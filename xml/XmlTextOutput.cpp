// The finishing, escaping and file handling that CXmlDocument::Save and CXmlStreamWriter share.
#include "XmlTextOutput.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ComError.h"
#include "Utf8.h"
#include "XmlDocumentShared.h"
#include "XmlDom.h"
#include "XmlValue.h"

namespace {

void AppendReference(std::string& sOut, char32_t cp)
{
    // Beyond U+FFFF as a UTF-16 surrogate pair of references: readers that count in UTF-16
    // units (FreeMind's and Freeplane's) cut a single reference to 16 bits.
    if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        AppendReference(sOut, 0xD800 + (v >> 10));
        AppendReference(sOut, 0xDC00 + (v & 0x3FF));
        return;
    }
    sOut += "&#";
    sOut += std::to_string(static_cast<unsigned long>(cp));
    sOut += ';';
}

// The code point of the UTF-8 sequence at i, and i moved past it. The DOM's serialisation is
// well-formed UTF-8; an ill-formed part would count as one U+FFFD.
char32_t NextCodePoint(std::string_view s, std::size_t& i)
{
    char32_t c = 0;
    std::size_t nLength;
    if (!platform::DecodeUtf8(s, i, c, nLength))
        c = 0xFFFD;
    i += nLength;
    return c;
}

// Copies the non-ASCII character at k of text, an attribute value or a CDATA section, and moves
// k past it: as a reference in ASCII output, as UTF-8 otherwise. A character XML 1.0 does not
// allow (U+FFFE, U+FFFF; surrogates are ill-formed UTF-8) becomes U+FFFD, or a strict reader
// refuses the whole file.
void AppendCharacter(std::string_view sIn, std::size_t& k, bool bAscii, std::string& sOut)
{
    const std::size_t nStart = k;
    char32_t c = NextCodePoint(sIn, k);
    if (c == 0xFFFE || c == 0xFFFF)
        c = 0xFFFD;
    if (bAscii)
        AppendReference(sOut, c);
    else if (c == 0xFFFD)
        sOut += platform::UTF8_REPLACEMENT;
    else
        sOut.append(sIn.substr(nStart, k - nStart));
}

// The first byte at or after k and before nEnd that is not ASCII; nEnd when there is none.
std::size_t FindNonAscii(std::string_view s, std::size_t k, std::size_t nEnd)
{
    // Eight bytes at a time over the long ASCII runs.
    for (; k + 8 <= nEnd; k += 8) {
        std::uint64_t nWord;
        std::memcpy(&nWord, s.data() + k, 8);
        if (nWord & 0x8080808080808080ULL)
            break;
    }
    while (k < nEnd && static_cast<unsigned char>(s[k]) < 0x80)
        ++k;
    return k;
}

// Whether a text holds a control character other than TAB, LF and CR.
bool HasControlChars(std::string_view s)
{
    for (const char c : s) {
        const auto uc = static_cast<unsigned char>(c);
        if (uc < 0x20 && uc != '\t' && uc != '\n' && uc != '\r')
            return true;
    }
    return false;
}

// Bit 1: may begin an XML name; bit 2: may stand in one. ASCII only; every other byte is 0.
constexpr auto kAsciiNameChars = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 128; ++c) {
        const bool bStart = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool bName = bStart || (c >= '0' && c <= '9') || c == '-' || c == '.';
        table[c] = static_cast<unsigned char>((bStart ? 1 : 0) | (bName ? 2 : 0));
    }
    return table;
}();

// Bit 1: escaped in an attribute value; bit 2: escaped in text.
constexpr auto kEscapedChars = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const bool bAttribute = c < 0x20 || c == '&' || c == '<' || c == '"';
        const bool bText = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '&' || c == '<' || c == '>';
        table[c] = static_cast<unsigned char>((bAttribute ? 1 : 0) | (bText ? 2 : 0));
    }
    return table;
}();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Finishing

void CTextFinisher::AppendChar(std::string_view sIn, std::size_t& k)
{
    AppendCharacter(sIn, k, m_bAscii, m_sOut);
    m_bNonAscii = m_bNonAscii || !m_bAscii;
}

void CTextFinisher::CopyRun(std::string_view sIn, std::size_t k, std::size_t nEnd, bool bCdataBreak)
{
    static constexpr char szCdataStart[] = "<![CDATA[";
    while (k < nEnd) {
        const std::size_t nAscii = FindNonAscii(sIn, k, nEnd);
        m_sOut.append(sIn.substr(k, nAscii - k));
        k = nAscii;
        if (k >= nEnd)
            break;
        if (m_bAscii && bCdataBreak) {
            m_sOut += "]]>";
            AppendCharacter(sIn, k, true, m_sOut);
            m_sOut += szCdataStart;
        } else {
            AppendCharacter(sIn, k, m_bAscii, m_sOut);
            m_bNonAscii = m_bNonAscii || !m_bAscii;
        }
    }
}

bool CTextFinisher::Feed(std::string_view sIn)
{
    static constexpr char szCdataStart[] = "<![CDATA[";
    static constexpr std::size_t nCdataStart = sizeof(szCdataStart) - 1;
    std::size_t i = 0;
    const std::size_t n = sIn.size();
    while (i < n) {
        if (sIn[i] != '<') {
            // Text.
            std::size_t nStart = i;
            i = sIn.find('<', i);
            if (i == std::string_view::npos)
                i = n;
            CopyRun(sIn, nStart, i, false);
            m_nLastMarkup = kNone;
            m_bFirst = false;
            continue;
        }
        if (sIn.compare(i, nCdataStart, szCdataStart) == 0) {
            std::size_t nEnd = sIn.find("]]>", i + nCdataStart);
            if (nEnd == std::string_view::npos)
                return false;
            // No break beside a section, as none beside text: a reader that keeps white space
            // would make it part of the section's text. A section split around "]]>" stays
            // one run.
            m_sOut += szCdataStart;
            CopyRun(sIn, i + nCdataStart, nEnd, true);
            m_sOut += "]]>";
            i = nEnd + 3;
            m_nLastMarkup = kCdata;
            m_bFirst = false;
            continue;
        }
        // A tag, a declaration or other markup up to its '>' outside quotes: the next '>' is
        // looked for in one go and only the quotes before it are followed, as attribute
        // values may hold a '>'.
        std::size_t nStart = i;
        ++i;
        std::size_t nClose = sIn.find('>', i);
        for (;;) {
            if (nClose == std::string_view::npos)
                return false;
            std::size_t k = i;
            while (k < nClose && sIn[k] != '"' && sIn[k] != '\'')
                ++k;
            if (k == nClose)
                break;
            const std::size_t nQuoteEnd = sIn.find(sIn[k], k + 1);
            if (nQuoteEnd == std::string_view::npos)
                return false;
            i = nQuoteEnd + 1;
            if (nQuoteEnd > nClose)
                nClose = sIn.find('>', i);
        }
        i = nClose + 1;
        const bool bAsciiTag = IsAsciiText(sIn.substr(nStart, i - nStart));
        if (m_bFirst && !m_bDeclaration && sIn.compare(nStart, 5, "<?xml") == 0) {
            m_bFirst = false;
            continue;
        }
        if (m_nLastMarkup == kTag)
            m_sOut += "\r\n";
        if (bAsciiTag) {
            m_sOut.append(sIn.substr(nStart, i - nStart));
        } else if (!m_bAscii) {
            // Names and values alike keep their characters: copied as text is.
            CopyRun(sIn, nStart, i, false);
        } else {
            char cQuote = 0;
            for (std::size_t k = nStart; k < i;) {
                char c = sIn[k];
                if (cQuote && c == cQuote)
                    cQuote = 0;
                else if (!cQuote && (c == '"' || c == '\''))
                    cQuote = c;
                if (static_cast<unsigned char>(c) >= 0x80) {
                    // Outside quotes it is a name, which ASCII cannot hold.
                    if (m_bAscii && !cQuote)
                        return false;
                    AppendCharacter(sIn, k, m_bAscii, m_sOut);
                    m_bNonAscii = m_bNonAscii || !m_bAscii;
                } else {
                    m_sOut += c;
                    ++k;
                }
            }
        }
        m_nLastMarkup = kTag;
        m_bFirst = false;
    }
    return true;
}

bool CFinishedOutput::Hand(CTextFinisher& finisher)
{
    const bool bOk = (m_bToAnsi && finisher.TakeNonAscii()) ? m_out.Write(DomToAnsi(m_sText)) : m_out.Write(m_sText);
    m_sText.clear();
    return bOk;
}

// ---------------------------------------------------------------------------------------------
// Markup

std::string_view CMarkupWriter::ToUtf8(std::string_view sAnsi)
{
    if (IsAsciiText(sAnsi))
        return sAnsi;
    m_sScratch = AnsiToDom(sAnsi);
    return m_sScratch;
}

bool CMarkupWriter::AppendName(const std::string& sName)
{
    // Names are nearly always ASCII: checked by table and copied as they are (ASCII is the
    // same in every code page); any other goes the whole way.
    if (!sName.empty() && (kAsciiNameChars[static_cast<unsigned char>(sName[0])] & 1)) {
        std::size_t i = 1;
        while (i < sName.size() && (kAsciiNameChars[static_cast<unsigned char>(sName[i])] & 2))
            ++i;
        if (i == sName.size()) {
            m_sOut.append(sName);
            return true;
        }
    }
    const std::string_view sUtf8 = ToUtf8(sName);
    if (!IsXmlName(sUtf8))
        throw platform::CComError(E_INVALIDARG);
    if (IsAsciiText(sUtf8)) {
        m_sOut.append(sUtf8);
        return true;
    }
    // ASCII output cannot hold the name.
    if (m_finisher.IsAscii())
        return false;
    m_finisher.CopyRun(sUtf8, 0, sUtf8.size(), false);
    return true;
}

void CMarkupWriter::AppendEscaped(std::string_view sAnsi, bool bAttribute, bool bControlsAsSpaces)
{
    const std::string_view s = ToUtf8(sAnsi);
    const unsigned char nMask = bAttribute ? 1 : 2;
    std::size_t nRun = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            m_sOut.append(s.substr(nRun, i - nRun));
            m_finisher.AppendChar(s, i);
            nRun = i;
            continue;
        }
        if (!(kEscapedChars[c] & nMask)) {
            ++i;
            continue;
        }
        m_sOut.append(s.substr(nRun, i - nRun));
        nRun = ++i;
        switch (c) {
        case '&':
            m_sOut += "&amp;";
            break;
        case '<':
            m_sOut += "&lt;";
            break;
        case '>':
            m_sOut += "&gt;";
            break;
        case '"':
            m_sOut += "&quot;";
            break;
        default: {
            if (bControlsAsSpaces && c != '\t' && c != '\n' && c != '\r') {
                m_sOut += ' ';
                break;
            }
            const char szRef[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            m_sOut.append(szRef, sizeof szRef);
            break;
        }
        }
    }
    m_sOut.append(s.substr(nRun));
}

void CMarkupWriter::AppendCdata(std::string_view sAnsi, bool bControlsAsSpaces)
{
    std::string_view s = ToUtf8(sAnsi);
    if (bControlsAsSpaces && HasControlChars(s)) {
        m_sControls.assign(s);
        ReplaceControlChars(m_sControls, ' ');
        s = m_sControls;
    }
    // "]]>" cannot stand in a section: it ends one after "]]" and the next begins with ">".
    std::size_t i = 0;
    do {
        m_sOut += "<![CDATA[";
        const std::size_t nStart = i;
        const std::size_t nEnd = s.find("]]>", i);
        i = nEnd == std::string_view::npos ? s.size() : nEnd + 2;
        m_finisher.CopyRun(s, nStart, i, true);
        m_sOut += "]]>";
    } while (i < s.size());
    m_finisher.EndCdata();
}

// ---------------------------------------------------------------------------------------------
// The declaration

bool MakeSaveDeclaration(const std::string& sHeaderText, const std::string& sRootName, std::string& sDecl)
{
    // The document is made as the DOM component would begin it (its document element and its
    // declaration).
    CXmlDomDocument dom(sHeaderText.c_str(), sRootName.c_str());
    if (!dom.IsValid())
        return false;
    if (!dom.GetDocumentElement().IsValid())
        throw platform::CComError(E_POINTER);
    sDecl = AnsiToDom(dom.GetHeader(TRUE));
    return true;
}

std::string GetSaveHeaderText(const std::string& sHeader, int nSaveEncoding)
{
    if (sHeader.empty() && nSaveEncoding == XE_SYSTEM)
        return GetDefaultDeclaration();

    std::string sEncoding;
    switch (nSaveEncoding) {
    case XE_UTF8:
        sEncoding = "UTF-8";
        break;
    case XE_ASCII:
        sEncoding = "US-ASCII";
        break;
    default:
        sEncoding = GetDeclarationEncodingName(platform::GetACP());
        break;
    }
    std::vector<CPseudoAttribute> attrs = ParsePseudoAttributes(sHeader);
    if (attrs.empty())
        attrs.push_back({"version", "1.0"});
    // The declared encoding always names the bytes that are written; one that already does is
    // kept as it was spelt.
    bool bFound = false;
    for (CPseudoAttribute& attr : attrs) {
        if (attr.sName != "encoding")
            continue;
        bFound = true;
        unsigned nDeclared = platform::GetCodePageFromEncodingName(attr.sValue);
        unsigned nWritten = platform::GetCodePageFromEncodingName(sEncoding);
        if (nDeclared == 0 || nDeclared != nWritten)
            attr.sValue = sEncoding;
    }
    if (!bFound)
        attrs.insert(attrs.begin() + (attrs.front().sName == "version" ? 1 : 0), {"encoding", sEncoding});
    std::string sText;
    for (const CPseudoAttribute& attr : attrs) {
        if (!sText.empty())
            sText += ' ';
        sText += attr.sName + "=\"" + attr.sValue + "\"";
    }
    return sText;
}

// ---------------------------------------------------------------------------------------------
// The file

BOOL SaveXmlFile(const char* szFilePath, const platform::ContentProducer& produce, int& nLastError)
{
    // A descriptor of this process names a file that the caller made and puts in place itself
    // (a host's temporary, often one without a name): it is written in place, so an output
    // has one temporary, not two, and nothing is left of it when the process is killed. It is
    // opened without emptying it, so that a document that cannot be written leaves it as it was.
    if (std::strncmp(szFilePath, "/proc/self/fd/", 14) == 0) {
        platform::CFile file;
        DWORD nError = 0;
        if (!file.Open(szFilePath,
                       platform::CFile::modeCreate | platform::CFile::modeNoTruncate |
                           platform::CFile::shareExclusive | platform::CFile::modeWrite,
                       &nError)) {
            nLastError = static_cast<int>(nError);
            return FALSE;
        }
        return WriteXmlToOpenFile(file, produce, nLastError);
    }

    // The text goes to the temporary as it is made; a document that cannot be written leaves
    // the file alone.
    DWORD nError = 0;
    if (!platform::CFile::CanWrite(szFilePath, &nError) ||
        !platform::CFile::ReplaceContent(szFilePath, produce, &nError)) {
        // 0: the document could not be written, and produce has said why.
        if (nError != 0)
            nLastError = static_cast<int>(nError);
        return FALSE;
    }
    return TRUE;
}

BOOL WriteXmlToOpenFile(platform::CFile& file, const platform::ContentProducer& produce, int& nLastError)
{
    try {
        // A file with content keeps it until the whole new text is there.
        if (file.GetLength() != 0) {
            std::string sText;
            CStringContentWriter text(sText);
            if (!produce(text))
                return FALSE;
            file.SeekToBegin();
            file.Write(sText.data(), sText.size());
            file.SetLength(sText.size());
            file.Flush();
            return file.GetLength() == sText.size();
        }
        // An empty one gets the text as it is made. A document that cannot be written leaves it
        // empty again; a write that fails leaves what was written, as a write of the whole
        // text would (a caller may tell a file-size limit by it).
        file.SeekToBegin();
        platform::CFileContentWriter out(file);
        const bool bMade = produce(out);
        if (const DWORD nError = out.Finish()) {
            nLastError = static_cast<int>(nError);
            return FALSE;
        }
        if (!bMade) {
            try {
                file.SetLength(0);
            } catch (const platform::CFileException&) {
                // The failure reported is the document's.
            }
            return FALSE;
        }
        file.SetLength(out.GetCount());
        file.Flush();
        return file.GetLength() == out.GetCount();
    } catch (const platform::CFileException& e) {
        nLastError = static_cast<int>(e.m_lOsError);
        return FALSE;
    }
}
