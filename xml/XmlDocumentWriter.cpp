// Saving a CXmlDocument: the tree copied into a DOM document, serialised and finished in the
// output encoding, then written in place of the file.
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
char32_t NextCodePoint(const std::string& s, std::size_t& i)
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
void AppendCharacter(const std::string& sIn, std::size_t& k, bool bAscii, std::string& sOut)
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
        sOut.append(sIn, nStart, k - nStart);
}

// Goes over the serialised UTF-8 text once: breaks the line between two touching tags (never
// inside or beside text, an attribute value or a CDATA section), drops the declaration when
// it is not wanted, and in ASCII output writes every other character as a reference (in a CDATA
// section by closing it around the reference), U+FFFD in place of characters XML forbids. FALSE
// when a name cannot be written in ASCII.
bool FinishText(const std::string& sIn, bool bAscii, bool bDeclaration, std::string& sOut)
{
    static constexpr char szCdataStart[] = "<![CDATA[";
    static constexpr std::size_t nCdataStart = sizeof(szCdataStart) - 1;
    sOut.clear();
    sOut.reserve(sIn.size() + sIn.size() / 8);
    enum { kNone, kTag, kCdata } nLastMarkup = kNone;  // what the output ends with
    std::size_t i = 0;
    const std::size_t n = sIn.size();
    bool bFirst = true;
    while (i < n) {
        if (sIn[i] != '<') {
            // Text.
            std::size_t nStart = i;
            while (i < n && sIn[i] != '<')
                ++i;
            for (std::size_t k = nStart; k < i;) {
                if (static_cast<unsigned char>(sIn[k]) >= 0x80)
                    AppendCharacter(sIn, k, bAscii, sOut);
                else
                    sOut += sIn[k++];
            }
            nLastMarkup = kNone;
            bFirst = false;
            continue;
        }
        if (sIn.compare(i, nCdataStart, szCdataStart) == 0) {
            std::size_t nEnd = sIn.find("]]>", i + nCdataStart);
            if (nEnd == std::string::npos)
                return false;
            // No break beside a section, as none beside text: a reader that keeps white space
            // would make it part of the section's text. A section split around "]]>" stays
            // one run.
            sOut += szCdataStart;
            for (std::size_t k = i + nCdataStart; k < nEnd;) {
                auto c = static_cast<unsigned char>(sIn[k]);
                if (c < 0x80) {
                    sOut += sIn[k++];
                } else if (bAscii) {
                    sOut += "]]>";
                    AppendCharacter(sIn, k, true, sOut);
                    sOut += szCdataStart;
                } else {
                    AppendCharacter(sIn, k, false, sOut);
                }
            }
            sOut += "]]>";
            i = nEnd + 3;
            nLastMarkup = kCdata;
            bFirst = false;
            continue;
        }
        // A tag, a declaration or other markup up to its '>' outside quotes.
        std::size_t nStart = i;
        char cQuote = 0;
        ++i;
        while (i < n && (cQuote || sIn[i] != '>')) {
            if (cQuote && sIn[i] == cQuote)
                cQuote = 0;
            else if (!cQuote && (sIn[i] == '"' || sIn[i] == '\''))
                cQuote = sIn[i];
            ++i;
        }
        if (i >= n)
            return false;
        ++i;
        if (bFirst && !bDeclaration && sIn.compare(nStart, 5, "<?xml") == 0) {
            bFirst = false;
            continue;
        }
        if (nLastMarkup == kTag)
            sOut += "\r\n";
        cQuote = 0;
        for (std::size_t k = nStart; k < i;) {
            char c = sIn[k];
            if (cQuote && c == cQuote)
                cQuote = 0;
            else if (!cQuote && (c == '"' || c == '\''))
                cQuote = c;
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Outside quotes it is a name, which ASCII cannot hold.
                if (bAscii && !cQuote)
                    return false;
                AppendCharacter(sIn, k, bAscii, sOut);
            } else {
                sOut += c;
                ++k;
            }
        }
        nLastMarkup = kTag;
        bFirst = false;
    }
    // Every line ends with CR LF, the last one too.
    sOut += "\r\n";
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

    // The whole text first: a tree that cannot be written leaves the file alone.
    std::string sText;
    if (!BuildXml(sText))
        return FALSE;

    // A descriptor of this process names a file that the caller made and puts in place itself
    // (a host's temporary, often one without a name): it is written in place, so an output
    // has one temporary, not two, and nothing is left of it when the process is killed.
    if (std::strncmp(szFilePath, "/proc/self/fd/", 14) == 0) {
        if (!Open(szFilePath, XF_WRITE))
            return FALSE;
        BOOL bOk = WriteText(sText);
        Close();
        return bOk;
    }

    DWORD nError = 0;
    if (!platform::CFile::CanWrite(szFilePath, &nError) ||
        !platform::CFile::ReplaceContent(szFilePath, sText.data(), sText.size(), &nError)) {
        m_nLastError = static_cast<int>(nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CXmlDocument::SaveContent()
{
    if (!IsOpen())
        return FALSE;
    std::string sText;
    if (!BuildXml(sText))
        return FALSE;
    return WriteText(sText);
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
    try {
        CXmlDomDocument dom(GetHeaderText().c_str(), m_xmlRoot.Name().c_str());
        if (!CopyToDom(&dom))
            return FALSE;
        std::string sXml = dom.GetXmlUtf8(TRUE);
        if (sXml.empty()) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        std::string sFinished;
        if (!FinishText(sXml, m_nSaveEncoding == XE_ASCII, m_bWriteDeclaration != FALSE, sFinished)) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        if (m_nSaveEncoding == XE_SYSTEM)
            sText = DomToAnsi(sFinished);
        else
            sText = std::move(sFinished);
        return TRUE;
    } catch (...) {
        // Every failing DOM call raises; running out of memory ends the save the same way.
        sText.clear();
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
            work.node.SetText(work.pXI->Value().c_str());
            textChild = work.node.GetFirstChild();
        }
        POSITION pos = work.pXI->GetFirstItemPos();
        while (pos) {
            const CXmlElement* pEntry = work.pXI->GetNextItem(pos);
            if (pEntry->IsAttribute(m_nMaxAttribLen)) {
                // Only the entry itself: later members of its chain are not written. Entries
                // have distinct names and the element is new, so there is nothing to replace.
                work.node.AppendAttribute(pEntry->Name().c_str(), pEntry->Value().c_str());
            } else if (pEntry->IsCDATA()) {
                CXmlDomNode element = work.node.InsertElementBefore(pEntry->Name().c_str(), textChild);
                element.AppendCDATA(pEntry->Value().c_str());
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
