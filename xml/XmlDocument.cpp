#include "XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "AsciiText.h"
#include "CodePage.h"
#include "ComError.h"
#include "Utf8.h"
#include "XmlDom.h"

namespace {

std::string Trim(const char* sz)
{
    std::string s = sz ? sz : "";
    const char* szBlanks = " \t\r\n";
    std::string::size_type nFirst = s.find_first_not_of(szBlanks);
    if (nFirst == std::string::npos)
        return {};
    return s.substr(nFirst, s.find_last_not_of(szBlanks) - nFirst + 1);
}

// ---------------------------------------------------------------------------------------------
// Declarations

struct CPseudoAttribute {
    std::string sName;
    std::string sValue;
};

// The name="value" pairs of a declaration text; quotes of either kind.
std::vector<CPseudoAttribute> ParsePseudoAttributes(const std::string& sText)
{
    std::vector<CPseudoAttribute> attrs;
    std::size_t i = 0;
    const std::size_t n = sText.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n) {
        while (i < n && isBlank(sText[i]))
            ++i;
        std::size_t nStart = i;
        while (i < n && sText[i] != '=' && !isBlank(sText[i]))
            ++i;
        std::string sName = sText.substr(nStart, i - nStart);
        while (i < n && isBlank(sText[i]))
            ++i;
        if (sName.empty() || i >= n || sText[i] != '=')
            break;
        ++i;
        while (i < n && isBlank(sText[i]))
            ++i;
        if (i >= n || (sText[i] != '"' && sText[i] != '\''))
            break;
        char cQuote = sText[i++];
        std::size_t nEnd = sText.find(cQuote, i);
        if (nEnd == std::string::npos)
            break;
        attrs.push_back({sName, sText.substr(i, nEnd - i)});
        i = nEnd + 1;
    }
    return attrs;
}

// The encoding a file's own declaration names, "" when it has none.
std::string DeclaredEncoding(std::string_view sBytes)
{
    if (sBytes.substr(0, 5) != "<?xml")
        return {};
    std::string::size_type nEnd = sBytes.find("?>");
    if (nEnd == std::string::npos || nEnd > 4096)
        return {};
    for (const CPseudoAttribute& attr : ParsePseudoAttributes(std::string(sBytes.substr(5, nEnd - 5)))) {
        if (attr.sName == "encoding")
            return attr.sValue;
    }
    return {};
}

// The file's bytes as UTF-8 text for the parser, read in the encoding they declare (see Load).
std::string DecodeFileText(const std::string& sBytes)
{
    std::string sText;
    std::string_view s(sBytes);
    auto startsWith = [&](const char* szPrefix, std::size_t nLen) {
        return s.size() >= nLen && std::memcmp(s.data(), szPrefix, nLen) == 0;
    };
    if (startsWith("\xEF\xBB\xBF", 3)) {
        if (platform::MultiByteToUtf8(platform::CP_UTF8, s.substr(3), sText))
            return sText;
    } else if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        if (platform::Utf16ToUtf8(s.substr(2), s[0] == '\xFE', sText))
            return sText;
    } else if (startsWith("<\0?\0", 4) || startsWith("\0<\0?", 4)) {
        // UTF-16 without a byte-order mark, recognised by its declaration.
        if (platform::Utf16ToUtf8(s, s[0] == '\0', sText))
            return sText;
    } else {
        // ASCII reads alike in every code page known here.
        if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return sBytes;
        std::string sEncoding = DeclaredEncoding(s);
        unsigned nCodePage = sEncoding.empty() ? 0 : platform::GetCodePageFromEncodingName(sEncoding);
        if (nCodePage && platform::IsValidCodePage(nCodePage) && platform::MultiByteToUtf8(nCodePage, s, sText))
            return sText;
    }
    return AnsiToDom(s);
}

// ---------------------------------------------------------------------------------------------
// The finished text

void AppendReference(std::string& sOut, char32_t cp)
{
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

// Goes over the serialised UTF-8 text once: breaks the line between two touching pieces of
// markup (never inside text, an attribute value or a CDATA section), drops the declaration when
// it is not wanted, and in ASCII output writes every other character as a reference (in a CDATA
// section by closing it around the reference). FALSE when a name cannot be written in ASCII.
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
                auto c = static_cast<unsigned char>(sIn[k]);
                if (bAscii && c >= 0x80)
                    AppendReference(sOut, NextCodePoint(sIn, k));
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
            // A section split around "]]>" stays one run without a break inside.
            if (nLastMarkup == kTag)
                sOut += "\r\n";
            sOut += szCdataStart;
            for (std::size_t k = i + nCdataStart; k < nEnd;) {
                auto c = static_cast<unsigned char>(sIn[k]);
                if (bAscii && c >= 0x80) {
                    sOut += "]]>";
                    AppendReference(sOut, NextCodePoint(sIn, k));
                    sOut += szCdataStart;
                } else {
                    sOut += sIn[k++];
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
        if (nLastMarkup != kNone)
            sOut += "\r\n";
        cQuote = 0;
        for (std::size_t k = nStart; k < i;) {
            char c = sIn[k];
            if (cQuote && c == cQuote)
                cQuote = 0;
            else if (!cQuote && (c == '"' || c == '\''))
                cQuote = c;
            if (bAscii && static_cast<unsigned char>(c) >= 0x80) {
                if (!cQuote)
                    return false;
                AppendReference(sOut, NextCodePoint(sIn, k));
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

// The run-together text of each element that needs it, by DOM node.
struct CXmlDocument::CDomTexts {
    std::unordered_map<const void*, std::string> mapTexts;
};

// ---------------------------------------------------------------------------------------------
// Construction and the file

CXmlDocument::CXmlDocument(const char* szRootName) : m_xmlRoot(nullptr, szRootName, nullptr, XIT_ELEMENT) {}

CXmlDocument::~CXmlDocument() = default;

BOOL CXmlDocument::Open(const char* szFilePath, int nMode)
{
    if (!szFilePath || !*szFilePath)
        return FALSE;
    if (IsOpen())
        Close();
    unsigned nFlags;
    switch (nMode) {
    case XF_READ:
        nFlags = modeRead | shareDenyNone;
        break;
    case XF_WRITE:
        nFlags = modeCreate | shareExclusive | modeWrite;
        break;
    case XF_READWRITE:
        nFlags = modeCreate | modeNoTruncate | shareExclusive | modeReadWrite;
        break;
    default:
        return FALSE;
    }
    DWORD nError = 0;
    if (!platform::CFile::Open(szFilePath, nFlags, &nError)) {
        m_nLastError = static_cast<int>(nError);
        return FALSE;
    }
    return TRUE;
}

void CXmlDocument::Close()
{
    platform::CFile::Close();
}

std::string CXmlDocument::GetFileName() const
{
    return GetFileNameFromPath(GetFilePath().c_str(), TRUE);
}

std::string CXmlDocument::GetFilePath() const
{
    return platform::CFile::GetFilePath();
}

void CXmlDocument::SetFilePath(const char* szNewName)
{
    platform::CFile::SetFilePath(szNewName);
}

BOOL CXmlDocument::OnItem(const char* szName, const char* szValue)
{
    return m_pHandler ? m_pHandler->OnItem(szName, szValue) : TRUE;
}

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

    DWORD nError = 0;
    if (!platform::CFile::CanWrite(szFilePath, &nError)) {
        m_nLastError = static_cast<int>(nError);
        return FALSE;
    }
    // Through a link, the file it names is replaced, not the link.
    const std::string sTarget = platform::CFile::ResolvePath(szFilePath);
    if (!OpenTemporary(sTarget.c_str(), &nError)) {
        m_nLastError = static_cast<int>(nError);
        return FALSE;
    }
    const std::string sTemp = platform::CFile::GetFilePath();
    BOOL bOk = WriteText(sText);
    Close();
    if (bOk && !platform::CFile::Rename(sTemp.c_str(), sTarget.c_str(), &nError)) {
        m_nLastError = static_cast<int>(nError);
        bOk = FALSE;
    }
    if (!bOk)
        platform::CFile::Remove(sTemp.c_str());
    return bOk;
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

// ---------------------------------------------------------------------------------------------
// Loading

BOOL CXmlDocument::Load(const char* szFilePath, const char* szRootName, IXmlItemHandler* pHandler)
{
    if (!szFilePath || !*szFilePath)
        return FALSE;
    if (IsOpen())
        Close();
    std::string sRootName = szRootName ? szRootName : "";
    if (sRootName.empty() && !m_xmlRoot.Name().empty())
        sRootName = m_xmlRoot.Name();
    m_pHandler = pHandler;
    if (!Open(szFilePath, XF_READ)) {
        m_pHandler = nullptr;
        return FALSE;
    }
    return LoadContent(sRootName.c_str(), pHandler);
}

void CXmlDocument::FixXmlText(std::string& sText)
{
    ReplaceControlChars(sText, ' ');
}

BOOL CXmlDocument::LoadContent(const char* szRootName, IXmlItemHandler* pHandler)
{
    m_nLastError = 0;
    if (!IsOpen()) {
        m_nLastError = XERR_NO_FILE;
        return FALSE;
    }
    std::string sBytes;
    try {
        SeekToBegin();
        std::uint64_t nLength = GetLength();
        if (nLength > sBytes.max_size())
            throw std::bad_alloc();
        sBytes.resize(static_cast<std::size_t>(nLength));
        // A file that grew meanwhile is read to its new end.
        std::size_t nRead = Read(sBytes.data(), sBytes.size());
        sBytes.resize(nRead);
        char cMore[4096];
        while (std::size_t n = Read(cMore, sizeof(cMore)))
            sBytes.append(cMore, n);
    } catch (const platform::CFileException& e) {
        m_nLastError = static_cast<int>(e.m_lOsError);
        m_pHandler = nullptr;
        return FALSE;
    } catch (const std::bad_alloc&) {
        m_nLastError = static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
        m_pHandler = nullptr;
        return FALSE;
    }

    std::string sRootName = szRootName ? szRootName : "";
    if (sRootName.empty() && !m_xmlRoot.Name().empty())
        sRootName = m_xmlRoot.Name();
    m_pHandler = pHandler;

    BOOL bResult = FALSE;
    try {
        CXmlDomDocument dom;
        if (dom.IsValid()) {
            std::string sText = DecodeFileText(sBytes);
            sBytes.clear();
            sBytes.shrink_to_fit();
            // The text ends at a zero character, as a zero-terminated buffer would.
            std::string::size_type nZero = sText.find('\0');
            if (nZero != std::string::npos)
                sText.resize(nZero);
            if (!dom.LoadXmlUtf8(sText)) {
                FixXmlText(sText);
                if (!dom.LoadXmlUtf8(sText))
                    m_nLastError = XERR_DOM;
            }
            if (m_nLastError == 0) {
                bResult = CopyFromDom(sRootName.c_str(), &dom);
                if (!bResult && m_nLastError == 0)
                    m_nLastError = XERR_WRONG_ROOT;
            }
        }
    } catch (...) {
        m_nLastError = XERR_DOM;
        bResult = FALSE;
    }
    m_pDomTexts.reset();
    m_pHandler = nullptr;
    return bResult;
}

BOOL CXmlDocument::IsKeepMarkup(const std::string& sName) const
{
    return !m_sKeepMarkup.empty() && platform::EqualNoCaseAscii(sName, m_sKeepMarkup);
}

BOOL CXmlDocument::CopyFromDom(const char* szRootName, CXmlDomDocument* pDoc)
{
    if (!pDoc)
        return FALSE;
    CXmlDomNode element = pDoc->GetDocumentElement();
    if (!element.IsValid())
        throw platform::CComError(E_POINTER);

    // Before the tree changes: the nesting limit, and the text of all descendants run
    // together, which an element item starts with. Made bottom-up in one walk so that deep
    // files do not cost a walk per level.
    auto pTexts = std::make_unique<CDomTexts>();
    {
        struct CFrame {
            CXmlDomNode node;
            CXmlDomNode child;
            std::string sText;
            bool bCharData;
        };
        // Every level keeps its own copy of the text below it; a file whose texts would be
        // copied without bound fails instead of exhausting memory.
        std::size_t nBudget = (std::size_t{256} << 20);
        std::vector<CFrame> frames;
        frames.push_back({element, element.GetFirstChild(), std::string(), false});
        while (!frames.empty()) {
            CFrame& frame = frames.back();
            if (frame.child.IsValid()) {
                CXmlDomNode child = frame.child;
                frame.child = child.GetNextSibling();
                int nType = child.GetNodeType();
                if (nType == XDN_TEXT || nType == XDN_CDATA) {
                    frame.sText += child.GetText();
                    frame.bCharData = true;
                } else if (nType == XDN_ELEMENT) {
                    if (frames.size() >= static_cast<std::size_t>(XML_MAX_NESTING))
                        throw platform::CComError(E_FAIL);
                    frames.push_back({child, child.GetFirstChild(), std::string(), false});
                }
                continue;
            }
            CFrame done = std::move(frame);
            frames.pop_back();
            if (!frames.empty() && !done.sText.empty()) {
                if (done.sText.size() > nBudget)
                    throw platform::CComError(E_OUTOFMEMORY);
                nBudget -= done.sText.size();
                frames.back().sText += done.sText;
            }
            if ((m_pHandler || !done.bCharData) && !done.sText.empty())
                pTexts->mapTexts.emplace(done.node.Handle(), std::move(done.sText));
        }
    }

    m_xmlRoot.Reset();
    const std::string sRootName = Trim(szRootName);
    if (!platform::EqualNoCaseAscii(element.GetBaseName(), sRootName))
        return FALSE;
    m_sHeader = pDoc->GetHeader(FALSE);
    m_pDomTexts = std::move(pTexts);
    CopyItemFromDom(&m_xmlRoot, &element);
    m_pDomTexts.reset();
    return TRUE;
}

BOOL CXmlDocument::CopyAttributesFromDom(CXmlElement* pXI, CXmlDomNode& node)
{
    for (const auto& [sName, sValue] : node.GetAttributes()) {
        pXI->AddItem(sName.c_str(), sValue.c_str(), XIT_ATTRIBUTE);
        if (!OnItem(sName.c_str(), sValue.c_str()))
            return FALSE;
    }
    return TRUE;
}

BOOL CXmlDocument::CopyItemFromDom(CXmlElement* pXI, CXmlDomNode* pNode)
{
    if (!pXI || !pNode)
        return TRUE;
    if (!CopyAttributesFromDom(pXI, *pNode))
        return TRUE;
    if (pXI != &m_xmlRoot && IsKeepMarkup(pNode->GetBaseName()))
        return TRUE;

    // One frame per element whose children are being copied; siblings are a loop, depth an
    // explicit stack.
    struct CFrame {
        CXmlElement* pXI;
        CXmlDomNode child;
        // The previous child was text or CDATA: adjacent pieces form one value (a CDATA
        // section split around "]]>" or around a character reference reads back whole).
        bool bInCharData = false;
        // The run of adjacent pieces so far and the type of its last piece; the value is set
        // once the run ends, as setting it per piece would copy the run again for each piece.
        std::string sCharData = {};
        int nCharDataType = XIT_ELEMENT;

        void EndCharData()
        {
            if (!bInCharData)
                return;
            pXI->SetValue(sCharData);
            pXI->SetType(nCharDataType);
            sCharData.clear();
            bInCharData = false;
        }
    };
    std::vector<CFrame> frames;
    frames.push_back({pXI, pNode->GetFirstChild()});
    while (!frames.empty()) {
        CFrame& frame = frames.back();
        if (!frame.child.IsValid()) {
            frame.EndCharData();
            frames.pop_back();
            continue;
        }
        CXmlDomNode child = frame.child;
        frame.child = child.GetNextSibling();
        const int nNodeType = child.GetNodeType();
        if (nNodeType == XDN_TEXT || nNodeType == XDN_CDATA) {
            frame.sCharData += child.GetText();
            frame.nCharDataType = nNodeType == XDN_CDATA ? XIT_CDATA : XIT_ELEMENT;
            frame.bInCharData = true;
            continue;
        }
        frame.EndCharData();
        if (nNodeType != XDN_ELEMENT)
            continue;
        const std::string sName = child.GetBaseName();
        if (sName.empty())
            continue;
        const bool bKeepMarkup = IsKeepMarkup(sName);
        std::string sText;
        if (bKeepMarkup) {
            sText = child.GetInnerXml();
        } else if (m_pDomTexts) {
            auto it = m_pDomTexts->mapTexts.find(child.Handle());
            if (it != m_pDomTexts->mapTexts.end())
                sText = std::move(it->second);
        }
        CXmlElement* pNew = frame.pXI->AddItem(sName.c_str(), sText.c_str(), XIT_ELEMENT);
        if (!pNew)
            continue;
        if (!OnItem(sName.c_str(), pNew->Value().c_str())) {
            // The observer ends the copying of this element's parent.
            frames.pop_back();
            continue;
        }
        if (!CopyAttributesFromDom(pNew, child) || bKeepMarkup)
            continue;
        frames.push_back({pNew, child.GetFirstChild()});
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Paths

void SplitPath(const char* szPath, std::string* pDrive, std::string* pDir, std::string* pName, std::string* pExt)
{
    std::string sPath = szPath ? szPath : "";
    std::string sDrive;
    if (sPath.size() >= 2 && sPath[1] == ':') {
        sDrive = sPath.substr(0, 2);
        sPath.erase(0, 2);
    }
    std::string::size_type nSep = sPath.find_last_of("/\\");
    std::string sDir = nSep == std::string::npos ? std::string() : sPath.substr(0, nSep + 1);
    std::string sFile = nSep == std::string::npos ? sPath : sPath.substr(nSep + 1);
    std::string::size_type nDot = sFile.find_last_of('.');
    std::string sName = nDot == std::string::npos ? sFile : sFile.substr(0, nDot);
    std::string sExt = nDot == std::string::npos ? std::string() : sFile.substr(nDot);
    constexpr std::size_t kMaxPart = 255;
    if (pDrive)
        *pDrive = sDrive;
    if (pDir)
        *pDir = sDir.substr(0, kMaxPart);
    if (pName)
        *pName = sName.substr(0, kMaxPart);
    if (pExt)
        *pExt = sExt.substr(0, kMaxPart);
}

std::string GetFileNameFromPath(const char* szPath, BOOL bWithExtension)
{
    std::string sName;
    std::string sExt;
    SplitPath(szPath, nullptr, nullptr, &sName, &sExt);
    return bWithExtension ? sName + sExt : sName;
}
