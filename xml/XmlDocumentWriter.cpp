// Saving a CXmlDocument: the tree copied into a DOM document, serialised and finished in the
// output encoding, then written in place of the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ComError.h"
#include "Utf8.h"
#include "XmlDocument.h"

#include <cstring>
#include "XmlDocumentShared.h"
#include "XmlDom.h"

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

// Finishes serialised UTF-8 text: breaks the line between two touching tags (never inside or
// beside text, an attribute value or a CDATA section), drops the declaration when it is not
// wanted, and in ASCII output writes every other character as a reference (in a CDATA section
// by closing it around the reference), U+FFFD in place of characters XML forbids. Runs of ASCII
// are copied whole. Feed goes over text piece by piece (each piece holds whole tags, texts and
// sections); a writer that knows its markup says where tags begin and end and hands it the
// characters instead, so that its text is gone over once.
class CTextFinisher {
public:
    CTextFinisher(bool bAscii, bool bDeclaration, std::string& sOut)
        : m_bAscii(bAscii), m_bDeclaration(bDeclaration), m_sOut(sOut)
    {}

    // FALSE when a name cannot be written in ASCII or the text is cut inside markup.
    bool Feed(std::string_view sIn);
    // Every line ends with CR LF, the last one too.
    void End() { m_sOut += "\r\n"; }
    // Whether anything beyond ASCII was written since the last call.
    bool TakeNonAscii()
    {
        const bool bNonAscii = m_bNonAscii;
        m_bNonAscii = false;
        return bNonAscii;
    }

    // For a writer that knows its markup and finishes it as Feed would, straight into the
    // output: the output, the markup it begins or ends, and its characters.
    bool IsAscii() const { return m_bAscii; }
    std::string& Out() { return m_sOut; }
    void BeginTag()
    {
        if (m_nLastMarkup == kTag)
            m_sOut += "\r\n";
    }
    void EndTag() { m_nLastMarkup = kTag; }
    void EndText() { m_nLastMarkup = kNone; }
    void EndCdata() { m_nLastMarkup = kCdata; }
    // The character beyond ASCII at k (moved past it), as in text or an attribute value.
    void AppendChar(std::string_view sIn, std::size_t& k)
    {
        AppendCharacter(sIn, k, m_bAscii, m_sOut);
        m_bNonAscii = m_bNonAscii || !m_bAscii;
    }
    // Copies [k, nEnd) of text or a section, characters beyond ASCII as AppendCharacter does;
    // with bCdataBreak, ASCII output closes the section around each reference.
    void CopyRun(std::string_view sIn, std::size_t k, std::size_t nEnd, bool bCdataBreak);

private:
    bool m_bAscii;
    bool m_bDeclaration;
    std::string& m_sOut;
    enum { kNone, kTag, kCdata } m_nLastMarkup = kNone;  // what the output ends with
    bool m_bFirst = true;
    bool m_bNonAscii = false;
};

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

// The finished text handed on to the file in pieces of about 1 MiB, each converted to the system
// code page when that is the output encoding and the piece holds more than ASCII. A piece ends
// between two elements, never inside a character.
class CFinishedOutput {
public:
    CFinishedOutput(platform::CContentWriter& out, bool bToAnsi) : m_out(out), m_bToAnsi(bToAnsi) {}

    // What the finisher appends to.
    std::string& Text() { return m_sText; }
    // Hands the text on once there is enough of it, or with bAll whatever there is; FALSE when
    // the writing failed.
    bool Drain(CTextFinisher& finisher, bool bAll)
    {
        static constexpr std::size_t kPiece = std::size_t{1} << 20;
        if (!bAll && m_sText.size() < kPiece)
            return true;
        const bool bOk =
            (m_bToAnsi && finisher.TakeNonAscii()) ? m_out.Write(DomToAnsi(m_sText)) : m_out.Write(m_sText);
        m_sText.clear();
        return bOk;
    }

private:
    platform::CContentWriter& m_out;
    bool m_bToAnsi;
    std::string m_sText;
};

// The whole text in memory, for BuildXml.
class CStringContentWriter : public platform::CContentWriter {
public:
    explicit CStringContentWriter(std::string& sText) : m_sText(sText) {}
    using platform::CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override
    {
        m_sText.append(static_cast<const char*>(pData), nCount);
        return true;
    }

private:
    std::string& m_sText;
};

// Text of the tree (system code page) as the component's UTF-8: ASCII as it is, other text
// converted into sScratch.
std::string_view ToUtf8(std::string_view sAnsi, std::string& sScratch)
{
    if (IsAsciiText(sAnsi))
        return sAnsi;
    sScratch = AnsiToDom(sAnsi);
    return sScratch;
}

// Writes the element tree as the DOM component writes, without formatting, the document that
// CopyToDom builds from it: per element its attribute entries in the start tag, then an element
// per CDATA entry and per member of every other entry's chain, in entry order, then its text;
// the component's escapes, "<name/>" for an element with nothing inside. Each piece is finished
// as it is written (line breaks, the output's characters; see CTextFinisher), in one pass over
// the tree's text. Names that are no XML names fail with CComError, as in the DOM.
class CTreeWriter {
public:
    CTreeWriter(CTextFinisher& finisher, CFinishedOutput& output, int nMaxAttribLen)
        : m_finisher(finisher), m_output(output), m_sOut(finisher.Out()), m_nMaxAttribLen(nMaxAttribLen)
    {}

    // FALSE when a name cannot be written in ASCII or the output refuses a piece.
    bool Write(const CXmlElement& root);

private:
    struct CFrame {
        const CXmlElement* pXI;
        POSITION pos;
        // The next member of the chain being written, null between entries.
        const CXmlElement* pMember;
    };

    // The start tag; a frame pushed when the element has content.
    bool Open(const CXmlElement& xi);
    bool AppendName(const std::string& sName);
    // The component's escapes: in attribute values every control character, '&', '<' and '"';
    // in text the control characters but TAB, LF and CR, and '&', '<' and '>'. Controls become
    // two-digit character references.
    void AppendEscaped(std::string_view s, bool bAttribute);
    void AppendCdata(std::string_view s);

    CTextFinisher& m_finisher;
    CFinishedOutput& m_output;
    std::string& m_sOut;
    int m_nMaxAttribLen;
    std::string m_sScratch;
    std::vector<CFrame> m_frames;
};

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

bool CTreeWriter::AppendName(const std::string& sName)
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
    const std::string_view sUtf8 = ToUtf8(sName, m_sScratch);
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

void CTreeWriter::AppendEscaped(std::string_view s, bool bAttribute)
{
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
            const char szRef[] = {'&', '#', static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10), ';'};
            m_sOut.append(szRef, sizeof szRef);
            break;
        }
        }
    }
    m_sOut.append(s.substr(nRun));
}

void CTreeWriter::AppendCdata(std::string_view s)
{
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

bool CTreeWriter::Open(const CXmlElement& xi)
{
    m_finisher.BeginTag();
    m_sOut += '<';
    if (!AppendName(xi.Name()))
        return false;
    bool bContent = !xi.Value().empty();
    POSITION pos = xi.GetFirstItemPos();
    while (pos) {
        const CXmlElement* pEntry = xi.GetNextItem(pos);
        if (!pEntry->IsAttribute(m_nMaxAttribLen)) {
            bContent = true;
            continue;
        }
        // Only the entry itself: later members of its chain are not written.
        m_sOut += ' ';
        if (!AppendName(pEntry->Name()))
            return false;
        m_sOut += "=\"";
        AppendEscaped(ToUtf8(pEntry->Value(), m_sScratch), true);
        m_sOut += '"';
    }
    m_sOut += bContent ? ">" : "/>";
    m_finisher.EndTag();
    if (bContent)
        m_frames.push_back({&xi, xi.GetFirstItemPos(), nullptr});
    return true;
}

bool CTreeWriter::Write(const CXmlElement& root)
{
    // A stack instead of recursion, so that deep trees and long chains cannot exhaust the call
    // stack.
    m_frames.clear();
    if (!Open(root))
        return false;
    while (!m_frames.empty()) {
        // Between two elements the output may take what there is.
        if (!m_output.Drain(m_finisher, false))
            return false;
        CFrame& frame = m_frames.back();
        if (frame.pMember) {
            const CXmlElement* pMember = frame.pMember;
            frame.pMember = pMember->GetSibling();
            if (!Open(*pMember))
                return false;
            continue;
        }
        if (frame.pos) {
            const CXmlElement* pEntry = frame.pXI->GetNextItem(frame.pos);
            if (pEntry->IsAttribute(m_nMaxAttribLen))
                continue;
            if (pEntry->IsCDATA()) {
                // The entry itself, holding one section, neither its items nor its chain.
                m_finisher.BeginTag();
                m_sOut += '<';
                if (!AppendName(pEntry->Name()))
                    return false;
                m_sOut += '>';
                AppendCdata(ToUtf8(pEntry->Value(), m_sScratch));
                m_finisher.BeginTag();
                m_sOut += "</";
                AppendName(pEntry->Name());
                m_sOut += '>';
                m_finisher.EndTag();
                continue;
            }
            frame.pMember = pEntry;
            continue;
        }
        // The text comes after the elements.
        const CXmlElement& xi = *frame.pXI;
        m_frames.pop_back();
        if (!xi.Value().empty()) {
            AppendEscaped(ToUtf8(xi.Value(), m_sScratch), false);
            m_finisher.EndText();
        }
        m_finisher.BeginTag();
        m_sOut += "</";
        AppendName(xi.Name());
        m_sOut += '>';
        m_finisher.EndTag();
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving

BOOL CXmlDocument::Save(const char* szFilePath)
{
    if (!szFilePath || !*szFilePath)
        return FALSE;
    if (IsOpen())
        Close();

    // A descriptor of this process names a file that the caller made and puts in place itself
    // (a host's temporary, often one without a name): it is written in place, so an output
    // has one temporary, not two, and nothing is left of it when the process is killed. It is
    // opened without emptying it, so that a tree that cannot be written leaves it as it was.
    if (std::strncmp(szFilePath, "/proc/self/fd/", 14) == 0) {
        DWORD nError = 0;
        if (!platform::CFile::Open(szFilePath, modeCreate | modeNoTruncate | shareExclusive | modeWrite, &nError)) {
            m_nLastError = static_cast<int>(nError);
            return FALSE;
        }
        BOOL bOk = WriteOpenFile();
        Close();
        return bOk;
    }

    // The text goes to the temporary as it is made; a tree that cannot be written leaves the
    // file alone.
    DWORD nError = 0;
    const platform::ContentProducer produce = [this](platform::CContentWriter& out) {
        return WriteXml(out) != FALSE;
    };
    if (!platform::CFile::CanWrite(szFilePath, &nError) ||
        !platform::CFile::ReplaceContent(szFilePath, produce, &nError)) {
        // 0: the tree could not be written, and WriteXml has said why.
        if (nError != 0)
            m_nLastError = static_cast<int>(nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CXmlDocument::SaveContent()
{
    if (!IsOpen())
        return FALSE;
    return WriteOpenFile();
}

BOOL CXmlDocument::WriteOpenFile()
{
    try {
        // A file with content keeps it until the whole new text is there.
        if (GetLength() != 0) {
            std::string sText;
            if (!BuildXml(sText))
                return FALSE;
            return WriteText(sText);
        }
        // An empty one gets the text as it is made. A tree that cannot be written leaves it
        // empty again; a write that fails leaves what was written, as a write of the whole
        // text would (a caller may tell a file-size limit by it).
        SeekToBegin();
        platform::CFileContentWriter out(*this);
        const BOOL bMade = WriteXml(out);
        if (const DWORD nError = out.Finish()) {
            m_nLastError = static_cast<int>(nError);
            return FALSE;
        }
        if (!bMade) {
            try {
                SetLength(0);
            } catch (const platform::CFileException&) {
                // The failure reported is the tree's.
            }
            return FALSE;
        }
        SetLength(out.GetCount());
        Flush();
        return GetLength() == out.GetCount();
    } catch (const platform::CFileException& e) {
        m_nLastError = static_cast<int>(e.m_lOsError);
        return FALSE;
    }
}

BOOL CXmlDocument::WriteText(const std::string& sText)
{
    try {
        SeekToBegin();
        Write(sText.data(), sText.size());
        SetLength(sText.size());
        Flush();
        return GetLength() == sText.size();
    } catch (const platform::CFileException& e) {
        m_nLastError = static_cast<int>(e.m_lOsError);
        return FALSE;
    }
}

std::string CXmlDocument::GetHeaderText() const
{
    if (m_sHeader.empty() && m_nSaveEncoding == XE_SYSTEM)
        return GetDefaultDeclaration();

    std::string sEncoding;
    switch (m_nSaveEncoding) {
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
    std::vector<CPseudoAttribute> attrs = ParsePseudoAttributes(m_sHeader);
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

BOOL CXmlDocument::BuildXml(std::string& sText)
{
    sText.clear();
    CStringContentWriter out(sText);
    if (WriteXml(out))
        return TRUE;
    sText.clear();
    return FALSE;
}

BOOL CXmlDocument::WriteXml(platform::CContentWriter& out)
{
    try {
        // The document is made as the DOM component would begin it (its document element and
        // its declaration), and the tree written as the component would write it.
        std::string sDecl;
        {
            CXmlDomDocument dom(GetHeaderText().c_str(), m_xmlRoot.Name().c_str());
            if (!dom.IsValid())
                return FALSE;
            if (!dom.GetDocumentElement().IsValid())
                throw platform::CComError(E_POINTER);
            sDecl = AnsiToDom(dom.GetHeader(TRUE));
        }
        // Finished in pieces straight into the output; text that stays ASCII needs no
        // conversion to the system code page.
        CFinishedOutput output(out, m_nSaveEncoding == XE_SYSTEM);
        CTextFinisher finisher(m_nSaveEncoding == XE_ASCII, m_bWriteDeclaration != FALSE, output.Text());
        CTreeWriter writer(finisher, output, m_nMaxAttribLen);
        if (!finisher.Feed(sDecl) || !writer.Write(m_xmlRoot)) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        finisher.End();
        if (!output.Drain(finisher, true)) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        // Every failing DOM call raises; running out of memory ends the save the same way.
        m_nLastError = XERR_DOM;
        return FALSE;
    }
}

BOOL CXmlDocument::CopyToDom(CXmlDomDocument* pDoc)
{
    if (!pDoc || !pDoc->IsValid())
        return FALSE;
    CXmlDomNode element = pDoc->GetDocumentElement();
    if (!element.IsValid())
        throw platform::CComError(E_POINTER);
    return CopyItemToDom(&m_xmlRoot, &element);
}

BOOL CXmlDocument::CopyItemToDom(const CXmlElement* pXI, CXmlDomNode* pNode)
{
    if (!pXI || !pNode)
        return TRUE;
    // Each element waiting to be filled, with its DOM element; a stack instead of recursion so
    // that deep trees and long chains cannot exhaust the call stack.
    struct CWork {
        const CXmlElement* pXI;
        CXmlDomNode node;
    };
    std::vector<CWork> stack;
    stack.push_back({pXI, *pNode});
    while (!stack.empty()) {
        CWork work = stack.back();
        stack.pop_back();
        // The text child comes first; elements go in front of it, so an element with both
        // is written with its elements first and its text last.
        CXmlDomNode textChild;
        if (!work.pXI->Value().empty()) {
            work.node.SetText(work.pXI->ValueCStr());
            textChild = work.node.GetFirstChild();
        }
        POSITION pos = work.pXI->GetFirstItemPos();
        while (pos) {
            const CXmlElement* pEntry = work.pXI->GetNextItem(pos);
            if (pEntry->IsAttribute(m_nMaxAttribLen)) {
                // Only the entry itself: later members of its chain are not written. Entries
                // have distinct names and the element is new, so there is nothing to replace.
                work.node.AppendAttribute(pEntry->Name().c_str(), pEntry->ValueCStr());
            } else if (pEntry->IsCDATA()) {
                CXmlDomNode element = work.node.InsertElementBefore(pEntry->Name().c_str(), textChild);
                element.AppendCDATA(pEntry->ValueCStr());
            } else {
                for (const CXmlElement* pMember = pEntry; pMember; pMember = pMember->GetSibling()) {
                    CXmlDomNode element = work.node.InsertElementBefore(pMember->Name().c_str(), textChild);
                    stack.push_back({pMember, element});
                }
            }
        }
    }
    return TRUE;
}
