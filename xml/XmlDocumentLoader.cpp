// Loading a CXmlDocument: the file's bytes decoded as they declare, then read straight into the
// tree (XmlTextReader.cpp), or, for a load with an item handler, parsed by the DOM component and
// copied into the tree.
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "AsciiText.h"
#include "CodePage.h"
#include "ComError.h"
#include "XmlDocument.h"
#include "XmlDocumentShared.h"
#include "Utf8.h"
#include "XmlDom.h"
#include "XmlTextReader.h"
#include "DomComponent.h"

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

// Makes the pages of a buffer about to be filled present in one call: a large file's read
// otherwise takes one page fault per page, which costs a fifth more than the call's one pass.
// A system without the call faults them in as before.
void PrefaultBuffer(std::string& sBuffer, std::size_t nSize)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t kPrefaultSize = std::size_t{4} << 20;
    if (nSize < kPrefaultSize)
        return;
    sBuffer.reserve(nSize);
    static const std::uintptr_t nPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto nStart = reinterpret_cast<std::uintptr_t>(sBuffer.data());
    const std::uintptr_t nFrom = (nStart + nPage - 1) & ~(nPage - 1);
    const std::uintptr_t nTo = (nStart + nSize) & ~(nPage - 1);
    if (nTo > nFrom)
        ::madvise(reinterpret_cast<void*>(nFrom), nTo - nFrom, MADV_POPULATE_WRITE);
#else
    (void)sBuffer;
    (void)nSize;
#endif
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

// The file's bytes as UTF-8 text for the parser, read in the encoding they declare (see Load);
// bUndeclaredUtf8: without a declared encoding, as UTF-8 when they are valid UTF-8.
using platform::IsValidUtf8;

// sBytes is taken: text that needs no conversion is handed on without a copy.
std::string DecodeFileText(std::string& sBytes, bool bUndeclaredUtf8)
{
    std::string sText;
    std::string_view s(sBytes);
    auto startsWith = [&](const char* szPrefix, std::size_t nLen) {
        return s.size() >= nLen && std::memcmp(s.data(), szPrefix, nLen) == 0;
    };
    if (startsWith("\xEF\xBB\xBF", 3)) {
        if (IsValidUtf8(s.substr(3))) {
            sBytes.erase(0, 3);
            return std::move(sBytes);
        }
    } else if (startsWith("\xFF\xFE", 2) || startsWith("\xFE\xFF", 2)) {
        if (platform::Utf16ToUtf8(s.substr(2), s[0] == '\xFE', sText))
            return sText;
    } else if (startsWith("<\0?\0", 4) || startsWith("\0<\0?", 4)) {
        // UTF-16 without a byte-order mark, recognised by its declaration.
        if (platform::Utf16ToUtf8(s, s[0] == '\0', sText))
            return sText;
    } else {
        // ASCII reads alike in every code page known here.
        if (IsAsciiText(s))
            return std::move(sBytes);
        std::string sEncoding = DeclaredEncoding(s);
        unsigned nCodePage = sEncoding.empty() ? 0 : platform::GetCodePageFromEncodingName(sEncoding);
        if (nCodePage == platform::CP_UTF8 && platform::IsValidCodePage(nCodePage)) {
            if (IsValidUtf8(s))
                return std::move(sBytes);
        } else if (nCodePage && platform::IsValidCodePage(nCodePage) &&
                   platform::MultiByteToUtf8(nCodePage, s, sText)) {
            return sText;
        }
        if (sEncoding.empty() && bUndeclaredUtf8 && IsValidUtf8(s))
            return std::move(sBytes);
    }
    return AnsiToDom(s);
}

// The length GetText gives a text or CDATA section node, without making the text when it is
// ASCII.
std::size_t TextLength(const CXmlDomNode& node)
{
    std::string_view sUtf8 = node.GetValueUtf8();
    return IsAsciiText(sUtf8) ? sUtf8.size() : node.GetText().size();
}

// Appends the text of every text and CDATA section below the element, piece by piece as
// GetText gives each.
void AppendDescendantText(const CXmlDomNode& element, std::string& sText)
{
    std::vector<CXmlDomNode> stack;
    stack.push_back(element.GetFirstChild());
    while (!stack.empty()) {
        CXmlDomNode node = stack.back();
        if (!node.IsValid()) {
            stack.pop_back();
            continue;
        }
        stack.back() = node.GetNextSibling();
        const int nType = node.GetNodeType();
        if (nType == XDN_TEXT || nType == XDN_CDATA)
            sText += node.GetText();
        else if (nType == XDN_ELEMENT)
            stack.push_back(node.GetFirstChild());
    }
}

// Text from the component for the tree: converted only when it is not ASCII.
class CTreeText {
public:
    explicit CTreeText(const char* szUtf8)
    {
        const std::string_view sUtf8(szUtf8);
        if (IsAsciiText(sUtf8)) {
            m_s = sUtf8;
        } else {
            m_sConverted = DomToAnsi(sUtf8);
            m_s = m_sConverted;
        }
    }
    // Terminated, as the DOM's and a string's text are.
    const char* c_str() const { return m_s.data(); }
    std::string_view view() const { return m_s; }

private:
    std::string_view m_s;
    std::string m_sConverted;
};

}  // namespace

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

void CXmlDocument::FixXmlText(std::string& sText) { ReplaceControlChars(sText, ' '); }

namespace {

// Texts from this size on are given back to the system as they are read.
constexpr std::size_t kReleaseTextSize = std::size_t{16} << 20;

// Whether the text holds a character FixXmlText replaces (below 0x20, but TAB, LF and CR).
bool HasControlChars(std::string_view s)
{
    auto isControl = [](unsigned char uc) { return uc < 0x20 && uc != 0x09 && uc != 0x0A && uc != 0x0D; };
    // Blocks of 64 bytes looked at without a branch per byte (a loop the compiler makes vector
    // operations of): the line ends of every line make the word-at-a-time test look closer
    // at nearly every block.
    std::size_t i = 0;
    for (; i + 64 <= s.size(); i += 64) {
        unsigned char cAny = 0;
        for (std::size_t k = 0; k < 64; ++k)
            cAny |= static_cast<unsigned char>(isControl(static_cast<unsigned char>(s[i + k])));
        if (cAny)
            return true;
    }
    for (; i < s.size(); ++i) {
        if (isControl(static_cast<unsigned char>(s[i])))
            return true;
    }
    return false;
}

}  // namespace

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
        PrefaultBuffer(sBytes, static_cast<std::size_t>(nLength));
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
        if (!m_pHandler) {
            bResult = ReadText(sBytes, sRootName.c_str());
            m_pHandler = nullptr;
            return bResult;
        }
        // The text outlives the DOM, which may have been parsed in it.
        std::string sText;
        CXmlDomDocument dom;
        if (dom.IsValid()) {
            sText = DecodeFileText(sBytes, m_bUndeclaredUtf8 != FALSE);
            sBytes.clear();
            sBytes.shrink_to_fit();
            // The text ends at a zero character, as a zero-terminated buffer would.
            std::string::size_type nZero = sText.find('\0');
            if (nZero != std::string::npos)
                sText.resize(nZero);
            if (!HasControlChars(sText)) {
                // FixXmlText would change nothing, so a second attempt would read the same
                // text: the one attempt parses it where it is, without a copy.
                if (!dom.LoadXmlUtf8InPlace(sText))
                    m_nLastError = XERR_DOM;
            } else if (!dom.LoadXmlUtf8(sText)) {
                FixXmlText(sText);
                if (!dom.LoadXmlUtf8(sText))
                    m_nLastError = XERR_DOM;
            }
            if (m_nLastError == 0) {
                m_nLoadTextSize = sText.size();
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
    std::vector<std::pair<const char*, const char*>>().swap(m_aDomAttributes);
    m_pHandler = nullptr;
    return bResult;
}

BOOL CXmlDocument::ReadText(std::string& sBytes, const char* szRootName)
{
    // The reader stands in for the component, so without it there is nothing to read with.
    if (platform::CheckDomAvailable() != S_OK)
        return FALSE;
    std::string sText = DecodeFileText(sBytes, m_bUndeclaredUtf8 != FALSE);
    sBytes.clear();
    sBytes.shrink_to_fit();
    // The text ends at a zero character, as a zero-terminated buffer would.
    std::string::size_type nZero = sText.find('\0');
    if (nZero != std::string::npos)
        sText.resize(nZero);

    // Every level holds its own copy of the text below it; the bound grows with the file, so
    // that a large file of ordinary depth loads.
    const std::size_t nBudget = std::max(std::size_t{256} << 20, sText.size() * XML_TEXT_COPY_FACTOR);
    const std::string sExpected = Trim(szRootName);
    CXmlTextReader reader(sExpected, m_sKeepMarkup, nBudget, XML_MAX_NESTING);
    // A large text is given back to the system as it is read (the tree holds copies of what it
    // keeps), unless a second attempt could need it.
    reader.SetReleaseRead(sText.size() >= kReleaseTextSize && !HasControlChars(sText));
    reader.SetCompactItems(m_sCompactItems);
    // The new items are built beside the old ones, which stay when the text cannot be read.
    auto pTree = std::make_unique<CXmlElement>();
    CXmlTextReader::EResult result = reader.Read(sText, *pTree);
    if (result == CXmlTextReader::kNotWellFormed && !reader.ReleasedText() && HasControlChars(sText)) {
        // Characters XML does not allow stop the first attempt; the second reads them as
        // spaces.
        FixXmlText(sText);
        pTree = std::make_unique<CXmlElement>();
        result = reader.Read(sText, *pTree);
    }
    if (result != CXmlTextReader::kRead) {
        m_nLastError = XERR_DOM;
        return FALSE;
    }
    m_xmlRoot.Reset();
    if (!reader.RootMatches()) {
        m_nLastError = XERR_WRONG_ROOT;
        return FALSE;
    }
    m_sHeader = reader.GetHeader().empty() ? GetDefaultDeclaration() : reader.GetHeader();
    m_xmlRoot.SwapItems(*pTree);
    if (reader.HasRootText()) {
        m_xmlRoot.SetLoadedValue(pTree->Value());
        m_xmlRoot.SetType(pTree->GetType());
    }
    return TRUE;
}

BOOL CXmlDocument::IsKeepMarkup(std::string_view sName) const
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

    // Before the tree changes: the nesting limit, and the size of the text of all descendants
    // run together, which an element item starts with. Made bottom-up in one walk so that deep
    // files do not cost a walk per level. An item handler sees each value as the item is
    // added, so for it the texts themselves are made here; otherwise the copy gathers them.
    auto pTexts = std::make_unique<CDomTexts>();
    pTexts->bOnDemand = (m_pHandler == nullptr);
    {
        struct CFrame {
            CXmlDomNode node;
            CXmlDomNode child;
            std::string sText;
            std::size_t nText;
            bool bCharData;
        };
        // Every level keeps its own copy of the text below it; a file whose texts would be
        // copied without bound (deep nesting around long texts) fails instead of exhausting
        // memory. The bound grows with the file, so that a large file of ordinary depth loads.
        std::size_t nBudget = std::max(std::size_t{256} << 20, m_nLoadTextSize * XML_TEXT_COPY_FACTOR);
        const bool bKeepTexts = !pTexts->bOnDemand;
        std::vector<CFrame> frames;
        frames.push_back({element, element.GetFirstChild(), std::string(), 0, false});
        while (!frames.empty()) {
            CFrame& frame = frames.back();
            if (frame.child.IsValid()) {
                CXmlDomNode child = frame.child;
                frame.child = child.GetNextSibling();
                int nType = child.GetNodeType();
                if (nType == XDN_TEXT || nType == XDN_CDATA) {
                    if (bKeepTexts) {
                        frame.sText += child.GetText();
                        frame.nText = frame.sText.size();
                    } else {
                        frame.nText += TextLength(child);
                    }
                    frame.bCharData = true;
                } else if (nType == XDN_ELEMENT) {
                    if (frames.size() >= static_cast<std::size_t>(XML_MAX_NESTING))
                        throw platform::CComError(E_FAIL);
                    frames.push_back({child, child.GetFirstChild(), std::string(), 0, false});
                }
                continue;
            }
            CFrame done = std::move(frame);
            frames.pop_back();
            if (!frames.empty() && done.nText != 0) {
                if (done.nText > nBudget)
                    throw platform::CComError(E_OUTOFMEMORY);
                nBudget -= done.nText;
                if (bKeepTexts) {
                    frames.back().sText += done.sText;
                    frames.back().nText = frames.back().sText.size();
                } else {
                    frames.back().nText += done.nText;
                }
            }
            if (bKeepTexts && !done.sText.empty())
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
    std::vector<std::pair<const char*, const char*>>& attrs = m_aDomAttributes;
    node.GetAttributesUtf8(attrs);
    // Attribute names are distinct: one list entry each.
    pXI->ReserveItems(attrs.size());
    for (const auto& [szNameUtf8, szValueUtf8] : attrs) {
        const CTreeText name(szNameUtf8), value(szValueUtf8);
        pXI->AddItem(name.view(), value.view(), XIT_ATTRIBUTE);
        if (!OnItem(name.c_str(), value.c_str()))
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

    // Without an item handler each element's run-together text is gathered while its children
    // are copied and set when they are done; the root's own is never needed.
    const bool bGatherTexts = m_pDomTexts && m_pDomTexts->bOnDemand;

    // One frame per element whose children are being copied; siblings are a loop, depth an
    // explicit stack.
    struct CFrame {
        CXmlElement* pXI;
        // The element copied (its node is freed once it is done, so that the DOM and the
        // tree do not both hold the whole document at the end) and the next child to copy.
        CXmlDomNode node;
        CXmlDomNode child;
        // The previous child was text or CDATA: adjacent pieces form one value (a CDATA
        // section split around "]]>" or around a character reference reads back whole).
        bool bInCharData = false;
        // The run of adjacent pieces so far and the type of its last piece; the value is set
        // once the run ends, as setting it per piece would copy the run again for each piece.
        std::string sCharData = {};
        int nCharDataType = XIT_ELEMENT;
        // With bGatherTexts: whether the element has text of its own, and the text of all its
        // descendants run together.
        bool bHasCharData = false;
        std::string sAllText = {};

        void EndCharData()
        {
            if (!bInCharData)
                return;
            pXI->SetLoadedValue(sCharData);
            pXI->SetType(nCharDataType);
            sCharData.clear();
            bInCharData = false;
        }
    };
    std::vector<CFrame> frames;
    frames.push_back({pXI, CXmlDomNode(), pNode->GetFirstChild()});
    while (!frames.empty()) {
        CFrame& frame = frames.back();
        if (!frame.child.IsValid()) {
            frame.EndCharData();
            if (bGatherTexts && frames.size() > 1) {
                if (!frame.bHasCharData && !frame.sAllText.empty())
                    frame.pXI->SetLoadedValue(frame.sAllText);
                CFrame& parent = frames[frames.size() - 2];
                if (frames.size() > 2)
                    parent.sAllText += frame.sAllText;
            }
            frame.node.Remove();
            frames.pop_back();
            continue;
        }
        CXmlDomNode child = frame.child;
        frame.child = child.GetNextSibling();
        const int nNodeType = child.GetNodeType();
        if (nNodeType == XDN_TEXT || nNodeType == XDN_CDATA) {
            std::string sConverted;
            std::string_view sPiece = child.GetValueUtf8();
            if (!IsAsciiText(sPiece)) {
                sConverted = child.GetText();
                sPiece = sConverted;
            }
            frame.sCharData += sPiece;
            frame.nCharDataType = nNodeType == XDN_CDATA ? XIT_CDATA : XIT_ELEMENT;
            frame.bInCharData = true;
            if (bGatherTexts && frames.size() > 1) {
                frame.sAllText += sPiece;
                frame.bHasCharData = true;
            }
            continue;
        }
        frame.EndCharData();
        if (nNodeType != XDN_ELEMENT)
            continue;
        const CTreeText name(child.GetBaseNameUtf8());
        const char* szName = name.c_str();
        // An element that gets no frame still adds its text to its parent's.
        auto gatherSkipped = [&] {
            if (bGatherTexts && frames.size() > 1)
                AppendDescendantText(child, frames.back().sAllText);
        };
        if (!*szName) {
            gatherSkipped();
            continue;
        }
        const bool bKeepMarkup = IsKeepMarkup(szName);
        std::string sText;
        if (bKeepMarkup) {
            sText = child.GetInnerXml();
        } else if (m_pDomTexts && !bGatherTexts) {
            auto it = m_pDomTexts->mapTexts.find(child.Handle());
            if (it != m_pDomTexts->mapTexts.end())
                sText = std::move(it->second);
        }
        CXmlElement* pNew = frame.pXI->AddItem(name.view(), sText, XIT_ELEMENT);
        if (!pNew) {
            gatherSkipped();
            continue;
        }
        if (!OnItem(szName, pNew->ValueCStr())) {
            // The observer ends the copying of this element's parent.
            frames.pop_back();
            continue;
        }
        if (!CopyAttributesFromDom(pNew, child) || bKeepMarkup) {
            gatherSkipped();
            continue;
        }
        frames.push_back({pNew, child, child.GetFirstChild()});
    }
    return TRUE;
}
