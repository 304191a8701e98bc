// CXmlDocument: construction, the file it reads and writes, and the declaration text; saving is
// in XmlDocumentWriter.cpp, loading in XmlDocumentLoader.cpp.
#include "XmlDocument.h"

#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "XmlDocumentShared.h"

// ---------------------------------------------------------------------------------------------
// Declarations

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

// ---------------------------------------------------------------------------------------------
// Construction and the file

CXmlDocument::CXmlDocument(const char* szRootName) : m_xmlRoot(nullptr, szRootName, nullptr, XIT_ELEMENT) {}

namespace {

// A tree of this many pool blocks (1024 elements each) is large enough that the memory it held
// is worth handing back when it goes.
constexpr std::size_t kTrimBlocks = 64;

}  // namespace

CXmlDocument::~CXmlDocument()
{
    // A document lives for one conversion call: the memory of a large tree goes back to the
    // system when the call returns, not only to the allocator, which would keep it resident in
    // the host for as long as the process lives.
    const bool bLarge = CXmlElement::GetPoolBlockCount() >= kTrimBlocks;
    m_xmlRoot.Reset();
#if defined(__GLIBC__)
    if (bLarge)
        ::malloc_trim(0);
#else
    (void)bLarge;
#endif
}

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

void CXmlDocument::Close() { platform::CFile::Close(); }

std::string CXmlDocument::GetFileName() const { return GetFileNameFromPath(GetFilePath().c_str(), TRUE); }

std::string CXmlDocument::GetFilePath() const { return platform::CFile::GetFilePath(); }

void CXmlDocument::SetFilePath(const char* szNewName) { platform::CFile::SetFilePath(szNewName); }

BOOL CXmlDocument::OnItem(const char* szName, const char* szValue)
{
    return m_pHandler ? m_pHandler->OnItem(szName, szValue) : TRUE;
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
