// The DOM adapter over MSXML's DOM document, created through COM by its class identifier (the
// Windows build). Texts go to the component as UTF-16 and come back from it the same way; the
// library's ANSI text is converted with the system code page at this boundary only.
//
// Where the component behaves otherwise than the Linux build's parser:
// - Node wrappers are COM references; the same node reached twice may be two different
//   references, so Handle() identifies a reference, not a node.
// - The attributes of the XML declaration are not exposed by every MSXML (Wine's gives a
//   declaration no attribute collection): GetHeader then reads the pseudo-attributes from the
//   declaration's text, as the component would have listed them.
#include <cstring>
#include <new>
#include <vector>

#include "CodePage.h"
#include "DomComponent.h"
#include "Msxml.h"
#include "Utf8.h"
#include "XmlDocumentShared.h"
#include "XmlDom.h"

namespace {

constexpr GUID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr GUID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

void CheckCall(const GUID& iid) { platform::ThrowIfFailed(platform::CheckDomCall(), &iid); }

[[noreturn]] void Fail(HRESULT hr, const GUID& iid) { throw platform::CComError(hr, &iid); }

// A failing component call raises, with the interface that failed.
void Call(msxml::Result hr, const GUID& iid = IID_IXMLDOMNode)
{
    if (hr < 0)
        Fail(hr, iid);
}

std::u16string ToWide(const char* szAnsi) { return platform::Utf8ToUtf16(AnsiToDom(szAnsi ? szAnsi : "")); }

std::string ToAnsi(const std::u16string& s, bool bKeepAsReference = false)
{
    return DomToAnsi(platform::Utf16ToUtf8(s), bKeepAsReference);
}

// The name for the component; fails unless it is an XML name.
std::u16string CheckedName(const char* szName, const GUID& iid)
{
    std::string sUtf8 = AnsiToDom(szName ? szName : "");
    if (!IsXmlName(sUtf8))
        Fail(E_INVALIDARG, iid);
    return platform::Utf8ToUtf16(sUtf8);
}

// The code point of the character reference at s[i] ("&#N;" or "&#xH;") and the reference's
// length; 0 when there is none.
char32_t CharacterReferenceAt(std::string_view s, std::size_t i, std::size_t& nLength)
{
    if (s.compare(i, 2, "&#") != 0)
        return 0;
    std::size_t j = i + 2;
    const bool bHex = j < s.size() && s[j] == 'x';
    if (bHex)
        ++j;
    char32_t c = 0;
    std::size_t nDigits = 0;
    for (; j < s.size() && nDigits < 8; ++j, ++nDigits) {
        const char d = s[j];
        int v = d >= '0' && d <= '9'           ? d - '0'
                : bHex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                : bHex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                               : -1;
        if (v < 0)
            break;
        c = c * (bHex ? 16 : 10) + static_cast<char32_t>(v);
    }
    if (nDigits == 0 || j >= s.size() || s[j] != ';')
        return 0;
    nLength = j + 1 - i;
    return c;
}

// FreeMind and Freeplane write a character beyond U+FFFF as two references, one per UTF-16
// unit, which the component refuses (a reference must name a character): such a pair becomes
// the character itself, and a lone surrogate U+FFFD, as every build reads them. CDATA sections
// hold no references and are left as they are.
std::string JoinSurrogateReferences(std::string_view s)
{
    std::string sOut;
    sOut.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 9, "<![CDATA[") == 0) {
            std::size_t nEnd = s.find("]]>", i);
            nEnd = nEnd == std::string_view::npos ? s.size() : nEnd + 3;
            sOut.append(s.substr(i, nEnd - i));
            i = nEnd;
            continue;
        }
        std::size_t nLength = 0;
        const char32_t c = s[i] == '&' ? CharacterReferenceAt(s, i, nLength) : 0;
        if (c < 0xD800 || c > 0xDFFF) {
            if (nLength) {
                sOut.append(s.substr(i, nLength));
                i += nLength;
            } else {
                sOut += s[i++];
            }
            continue;
        }
        std::size_t nLowLength = 0;
        const char32_t cLow = c < 0xDC00 ? CharacterReferenceAt(s, i + nLength, nLowLength) : 0;
        if (cLow >= 0xDC00 && cLow <= 0xDFFF) {
            platform::AppendUtf8(sOut, 0x10000 + ((c - 0xD800) << 10) + (cLow - 0xDC00));
            i += nLength + nLowLength;
        } else {
            sOut += platform::UTF8_REPLACEMENT;
            i += nLength;
        }
    }
    return sOut;
}

// A counted reference for the length of a call.
class CRef {
public:
    CRef() = default;
    ~CRef() { msxml::Release(m_p); }
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;
    msxml::Node* operator&() { return &m_p; }
    msxml::Node Get() const { return m_p; }
    msxml::Node Detach()
    {
        msxml::Node p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    msxml::Node m_p = nullptr;
};

// The characters of a text or CDATA section node as they are in the document: its nodeValue,
// for the text property trims them.
std::u16string CharacterData(msxml::Node p)
{
    std::u16string sText;
    Call(msxml::NodeValue(p, sText));
    return sText;
}

bool IsBlank(const std::u16string& s)
{
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

// The document is parsed with its white space kept, as text that is not white space only must
// read back unchanged (the component trims text otherwise); the white space between markup is
// then dropped, so that what remains is what every build reads: white space that is an
// element's only content stays.
void DropBlankTextBesideMarkup(msxml::Node pDoc)
{
    std::vector<msxml::Node> stack;
    msxml::AddRef(pDoc);
    stack.push_back(pDoc);
    while (!stack.empty()) {
        msxml::Node pParent = stack.back();
        stack.pop_back();
        std::vector<msxml::Node> children;
        msxml::Node pChild = nullptr;
        msxml::Result hr = msxml::FirstChild(pParent, &pChild);
        while (hr == msxml::OK && pChild) {
            children.push_back(pChild);
            msxml::Node pNext = nullptr;
            hr = msxml::NextSibling(pChild, &pNext);
            pChild = pNext;
        }
        for (msxml::Node p : children) {
            int nType = 0;
            Call(msxml::NodeType(p, nType));
            if (nType == XDN_ELEMENT) {
                stack.push_back(p);
                continue;
            }
            if (nType == XDN_TEXT && children.size() > 1) {
                std::u16string sValue;
                Call(msxml::NodeValue(p, sValue));
                if (IsBlank(sValue))
                    Call(msxml::RemoveChild(pParent, p));
            }
            msxml::Release(p);
        }
        msxml::Release(pParent);
        Call(hr);
    }
}

// Text or an attribute's value as markup writes it: the characters markup needs escaped, and
// control characters as references (tabs and line ends stay in text).
void AppendEscaped(const std::u16string& sValue, bool bAttribute, std::u16string& sOut)
{
    for (char16_t c : sValue) {
        switch (c) {
        case u'&':
            sOut += u"&amp;";
            break;
        case u'<':
            sOut += u"&lt;";
            break;
        case u'>':
            sOut += u"&gt;";
            break;
        case u'"':
            sOut += bAttribute ? u"&quot;" : u"\"";
            break;
        default:
            if (c < 0x20 && (bAttribute || (c != u'\t' && c != u'\n' && c != u'\r'))) {
                std::string sRef = "&#" + std::to_string(static_cast<int>(c)) + ";";
                sOut.append(sRef.begin(), sRef.end());
            } else {
                sOut += c;
            }
            break;
        }
    }
}

// A node and everything below it as markup, without indentation.
void AppendMarkup(msxml::Node pNode, std::u16string& sOut)
{
    struct CFrame {
        msxml::Node pNode;
        msxml::Node pNext;  // the next child to write, once the start tag is out
        std::u16string sName;
    };
    auto nodeOpen = [&](msxml::Node p, std::vector<CFrame>& frames) {
        int nType = 0;
        Call(msxml::NodeType(p, nType));
        std::u16string sValue;
        switch (nType) {
        case XDN_ELEMENT: {
            std::u16string sName;
            Call(msxml::NodeName(p, sName));
            sOut += u'<';
            sOut += sName;
            int nCount = 0;
            Call(msxml::AttributeCount(p, nCount));
            for (int i = 0; i < nCount; ++i) {
                std::u16string sAttribute, sAttributeValue;
                bool bFound = false;
                Call(msxml::AttributeAt(p, i, sAttribute, sAttributeValue, bFound));
                if (!bFound)
                    continue;
                sOut += u' ';
                sOut += sAttribute;
                sOut += u"=\"";
                AppendEscaped(sAttributeValue, true, sOut);
                sOut += u'"';
            }
            msxml::Node pFirst = nullptr;
            Call(msxml::FirstChild(p, &pFirst));
            if (!pFirst) {
                sOut += u"/>";
                return;
            }
            sOut += u'>';
            msxml::AddRef(p);
            frames.push_back({p, pFirst, sName});
            return;
        }
        case XDN_TEXT:
            Call(msxml::NodeValue(p, sValue));
            AppendEscaped(sValue, false, sOut);
            return;
        case XDN_CDATA:
            Call(msxml::NodeValue(p, sValue));
            sOut += u"<![CDATA[" + sValue + u"]]>";
            return;
        default:
            // Comments and processing instructions as the component writes them.
            Call(msxml::Xml(p, sValue));
            sOut += sValue;
            return;
        }
    };
    std::vector<CFrame> frames;
    nodeOpen(pNode, frames);
    while (!frames.empty()) {
        CFrame& frame = frames.back();
        if (!frame.pNext) {
            sOut += u"</" + frame.sName + u">";
            msxml::Release(frame.pNode);
            frames.pop_back();
            continue;
        }
        msxml::Node pChild = frame.pNext;
        frame.pNext = nullptr;
        msxml::Result hr = msxml::NextSibling(pChild, &frame.pNext);
        nodeOpen(pChild, frames);
        msxml::Release(pChild);
        Call(hr);
    }
}

}  // namespace

struct CXmlDomNode::CTexts {
    std::string sName;
    std::string sValue;
    std::vector<std::string> aAttributes;
};

// ---------------------------------------------------------------------------------------------
// CXmlDomNode

CXmlDomNode::CXmlDomNode(const CXmlDomNode& other) : m_pNode(other.m_pNode) { msxml::AddRef(m_pNode); }

CXmlDomNode::CXmlDomNode(CXmlDomNode&& other) noexcept
    : m_pNode(other.m_pNode), m_pTexts(std::move(other.m_pTexts))
{
    other.m_pNode = nullptr;
}

CXmlDomNode& CXmlDomNode::operator=(const CXmlDomNode& other)
{
    if (this != &other) {
        msxml::AddRef(other.m_pNode);
        msxml::Release(m_pNode);
        m_pNode = other.m_pNode;
        m_pTexts.reset();
    }
    return *this;
}

CXmlDomNode& CXmlDomNode::operator=(CXmlDomNode&& other) noexcept
{
    if (this != &other) {
        msxml::Release(m_pNode);
        m_pNode = other.m_pNode;
        other.m_pNode = nullptr;
        m_pTexts = std::move(other.m_pTexts);
    }
    return *this;
}

CXmlDomNode::~CXmlDomNode() { msxml::Release(m_pNode); }

std::string CXmlDomNode::GetXml() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    std::u16string sText;
    Call(msxml::Xml(m_pNode, sText));
    return ToAnsi(sText);
}

std::string CXmlDomNode::GetInnerXml() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    // Written here rather than by the component, which indents what it writes: markup kept as
    // it is must read as it was parsed.
    std::u16string sText;
    for (CXmlDomNode child = GetFirstChild(); child.IsValid(); child = child.GetNextSibling())
        AppendMarkup(child.m_pNode, sText);
    return ToAnsi(sText, true);
}

std::string CXmlDomNode::GetBaseName() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    std::u16string sName;
    Call(msxml::BaseName(m_pNode, sName));
    return ToAnsi(sName);
}

std::string CXmlDomNode::GetText() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    int nType = 0;
    Call(msxml::NodeType(m_pNode, nType));
    if (nType == XDN_TEXT || nType == XDN_CDATA)
        return ToAnsi(CharacterData(m_pNode));
    std::u16string sText;
    Call(msxml::Text(m_pNode, sText));
    return ToAnsi(sText);
}

void CXmlDomNode::SetText(const char* szText)
{
    if (!m_pNode)
        return;
    CheckCall(IID_IXMLDOMNode);
    Call(msxml::PutText(m_pNode, ToWide(szText)));
}

int CXmlDomNode::GetNodeType() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    int nType = 0;
    Call(msxml::NodeType(m_pNode, nType));
    return nType;
}

int CXmlDomNode::GetAttributeCount() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    int nCount = 0;
    Call(msxml::AttributeCount(m_pNode, nCount));
    return nCount < 0 ? 0 : nCount;
}

std::string CXmlDomNode::GetAttributeName(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return {};
    CheckCall(IID_IXMLDOMNode);
    std::u16string sName, sValue;
    bool bFound = false;
    Call(msxml::AttributeAt(m_pNode, nIndex, sName, sValue, bFound));
    return bFound ? ToAnsi(sName) : std::string();
}

std::string CXmlDomNode::GetAttributeValue(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return {};
    CheckCall(IID_IXMLDOMNode);
    std::u16string sName, sValue;
    bool bFound = false;
    Call(msxml::AttributeAt(m_pNode, nIndex, sName, sValue, bFound));
    return bFound ? ToAnsi(sValue) : std::string();
}

std::vector<std::pair<std::string, std::string>> CXmlDomNode::GetAttributes() const
{
    std::vector<std::pair<std::string, std::string>> attrs;
    const int nCount = GetAttributeCount();
    for (int i = 0; i < nCount; ++i) {
        std::u16string sName, sValue;
        bool bFound = false;
        Call(msxml::AttributeAt(m_pNode, i, sName, sValue, bFound));
        if (bFound)
            attrs.emplace_back(ToAnsi(sName), ToAnsi(sValue));
    }
    return attrs;
}

void CXmlDomNode::GetAttributesUtf8(std::vector<std::pair<const char*, const char*>>& attrs) const
{
    attrs.clear();
    const int nCount = GetAttributeCount();
    if (nCount == 0)
        return;
    if (!m_pTexts)
        m_pTexts = std::make_shared<CTexts>();
    std::vector<std::string>& aTexts = m_pTexts->aAttributes;
    aTexts.clear();
    for (int i = 0; i < nCount; ++i) {
        std::u16string sName, sValue;
        bool bFound = false;
        Call(msxml::AttributeAt(m_pNode, i, sName, sValue, bFound));
        if (!bFound)
            continue;
        aTexts.push_back(platform::Utf16ToUtf8(sName));
        aTexts.push_back(platform::Utf16ToUtf8(sValue));
    }
    // The texts are all in place before any is pointed to.
    for (std::size_t i = 0; i + 1 < aTexts.size(); i += 2)
        attrs.emplace_back(aTexts[i].c_str(), aTexts[i + 1].c_str());
}

const char* CXmlDomNode::GetBaseNameUtf8() const
{
    if (!m_pNode)
        return "";
    CheckCall(IID_IXMLDOMNode);
    std::u16string sName;
    Call(msxml::BaseName(m_pNode, sName));
    if (!m_pTexts)
        m_pTexts = std::make_shared<CTexts>();
    m_pTexts->sName = platform::Utf16ToUtf8(sName);
    return m_pTexts->sName.c_str();
}

std::string_view CXmlDomNode::GetValueUtf8() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    if (!m_pTexts)
        m_pTexts = std::make_shared<CTexts>();
    m_pTexts->sValue = platform::Utf16ToUtf8(CharacterData(m_pNode));
    return m_pTexts->sValue;
}

void CXmlDomNode::SetAttribute(const char* szName, const char* szValue) { PutAttribute(szName, szValue, true); }

void CXmlDomNode::AppendAttribute(const char* szName, const char* szValue)
{
    PutAttribute(szName, szValue, false);
}

void CXmlDomNode::PutAttribute(const char* szName, const char* szValue, bool /*bReplace*/)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    // The component's named collection replaces an attribute of that name in either case.
    CRef doc;
    msxml::Result hr = msxml::OwnerDocument(m_pNode, &doc);
    Call(hr);
    int nCount = 0;
    Call(msxml::AttributeCount(m_pNode, nCount));
    if (!doc.Get() || nCount < 0)
        return;
    CRef attribute;
    Call(msxml::CreateAttribute(doc.Get(), CheckedName(szName, IID_IXMLDOMDocument), &attribute),
         IID_IXMLDOMDocument);
    Call(msxml::PutText(attribute.Get(), ToWide(szValue)));
    Call(msxml::SetNamedAttribute(m_pNode, attribute.Get()));
}

int CXmlDomNode::GetChildCount() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    int nCount = 0;
    Call(msxml::ChildCount(m_pNode, nCount));
    return nCount;
}

CXmlDomNode CXmlDomNode::GetChild(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    CRef child;
    Call(msxml::ChildAt(m_pNode, nIndex, &child));
    return CXmlDomNode(child.Detach());
}

void CXmlDomNode::Remove()
{
    if (!m_pNode)
        return;
    CRef parent;
    if (msxml::ParentNode(m_pNode, &parent) == msxml::OK && parent.Get())
        msxml::RemoveChild(parent.Get(), m_pNode);
    msxml::Release(m_pNode);
    m_pNode = nullptr;
    m_pTexts.reset();
}

CXmlDomNode CXmlDomNode::GetFirstChild() const
{
    if (!m_pNode)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    CRef child;
    Call(msxml::FirstChild(m_pNode, &child));
    return CXmlDomNode(child.Detach());
}

CXmlDomNode CXmlDomNode::GetNextSibling() const
{
    if (!m_pNode)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    CRef sibling;
    Call(msxml::NextSibling(m_pNode, &sibling));
    return CXmlDomNode(sibling.Detach());
}

CXmlDomNode CXmlDomNode::InsertElement(int nIndex, const char* szName)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    return InsertElementBefore(szName, GetChild(nIndex));
}

CXmlDomNode CXmlDomNode::InsertElementBefore(const char* szName, const CXmlDomNode& before)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    std::u16string sName = CheckedName(szName, IID_IXMLDOMNode);
    CXmlDomNode doc = GetOwnerDocument();
    CRef element, inserted;
    Call(msxml::CreateElement(doc.m_pNode, sName, &element), IID_IXMLDOMDocument);
    Call(msxml::InsertBefore(m_pNode, element.Get(), before.m_pNode, &inserted));
    return CXmlDomNode(inserted.Detach());
}

void CXmlDomNode::AppendCDATA(const char* szText)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMDocument);
    CXmlDomNode doc = GetOwnerDocument();
    CRef section, inserted;
    Call(msxml::CreateCDATASection(doc.m_pNode, ToWide(szText), &section), IID_IXMLDOMDocument);
    Call(msxml::InsertBefore(m_pNode, section.Get(), nullptr, &inserted));
}

CXmlDomNode CXmlDomNode::GetOwnerDocument() const
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    int nType = 0;
    Call(msxml::NodeType(m_pNode, nType));
    if (nType == XDN_DOCUMENT)
        return *this;
    CRef doc;
    Call(msxml::OwnerDocument(m_pNode, &doc));
    if (!doc.Get())
        Fail(E_POINTER, IID_IXMLDOMNode);
    return CXmlDomNode(doc.Detach());
}

// ---------------------------------------------------------------------------------------------
// CXmlDomDocument

CXmlDomDocument::CXmlDomDocument(const char* szDeclaration, const char* szRootName)
{
    try {
        platform::ThrowIfFailed(platform::CheckDomAvailable(), &IID_IXMLDOMDocument);
        msxml::Node pDoc = nullptr;
        Call(msxml::CreateDocument(&pDoc), IID_IXMLDOMDocument);
        m_pDoc = pDoc;
        // An empty document element of that name; none when the name is not an XML name.
        if (szRootName && *szRootName) {
            std::string sName = AnsiToDom(szRootName);
            if (IsXmlName(sName))
                LoadXmlUtf8("<" + sName + "/>");
        }
        if (szDeclaration && *szDeclaration)
            InsertHeader(szDeclaration);
    } catch (const platform::CComError&) {
        // The document keeps what was reached.
    } catch (const std::bad_alloc&) {
    }
}

CXmlDomDocument::~CXmlDomDocument() { msxml::Release(m_pDoc); }

BOOL CXmlDomDocument::LoadXml(const char* szText)
{
    if (!m_pDoc)
        return FALSE;
    return LoadXmlUtf8(AnsiToDom(szText ? szText : ""));
}

BOOL CXmlDomDocument::LoadXmlUtf8(std::string_view sText) { return LoadUtf8(sText, nullptr); }

BOOL CXmlDomDocument::LoadXmlUtf8InPlace(std::string& sText) { return LoadUtf8(sText, nullptr); }

BOOL CXmlDomDocument::LoadUtf8(std::string_view sText, char* /*pInPlace*/)
{
    if (!m_pDoc)
        return FALSE;
    CheckCall(IID_IXMLDOMDocument);
    // Entities declared in a document type are refused, as on every build: they are never
    // expanded (a file cannot make the parser grow without bound).
    const std::string_view::size_type nDoctype = sText.find("<!DOCTYPE");
    if (nDoctype != std::string_view::npos && sText.find("<!ENTITY", nDoctype) != std::string_view::npos)
        return FALSE;
    bool bLoaded = false;
    Call(msxml::PutPreserveWhiteSpace(m_pDoc, true), IID_IXMLDOMDocument);
    const std::u16string sWide = platform::Utf8ToUtf16(
        sText.find("&#") == std::string_view::npos ? sText : std::string_view(JoinSurrogateReferences(sText)));
    Call(msxml::LoadXml(m_pDoc, sWide, bLoaded), IID_IXMLDOMDocument);
    if (!bLoaded)
        return FALSE;
    DropBlankTextBesideMarkup(m_pDoc);
    return TRUE;
}

void CXmlDomDocument::InsertHeader(const char* szDeclaration)
{
    if (!m_pDoc)
        Fail(E_POINTER, IID_IXMLDOMDocument);
    CheckCall(IID_IXMLDOMDocument);
    CRef pi, first, inserted;
    Call(msxml::CreateProcessingInstruction(m_pDoc, u"xml", ToWide(szDeclaration), &pi), IID_IXMLDOMDocument);
    Call(msxml::ChildAt(m_pDoc, 0, &first), IID_IXMLDOMDocument);
    Call(msxml::InsertBefore(m_pDoc, pi.Get(), first.Get(), &inserted), IID_IXMLDOMDocument);
}

std::string CXmlDomDocument::GetHeader(BOOL bBrackets) const
{
    if (!m_pDoc)
        return {};
    CheckCall(IID_IXMLDOMDocument);
    std::string sText;
    CRef first;
    Call(msxml::ChildAt(m_pDoc, 0, &first), IID_IXMLDOMDocument);
    if (first.Get()) {
        std::u16string sXml;
        Call(msxml::Xml(first.Get(), sXml));
        if (sXml.compare(1, 4, u"?xml") == 0) {
            int nCount = 0;
            Call(msxml::AttributeCount(first.Get(), nCount));
            for (int i = 0; i < nCount; ++i) {
                std::u16string sName, sValue;
                bool bFound = false;
                Call(msxml::AttributeAt(first.Get(), i, sName, sValue, bFound));
                if (bFound)
                    sText += ToAnsi(sName) + "=\"" + ToAnsi(sValue) + "\" ";
            }
            if (nCount <= 0) {
                // No attribute collection on the declaration: its text holds the same.
                std::u16string sData;
                Call(msxml::Text(first.Get(), sData));
                for (const CPseudoAttribute& attr : ParsePseudoAttributes(ToAnsi(sData)))
                    sText += attr.sName + "=\"" + attr.sValue + "\" ";
            }
        }
    }
    if (sText.empty())
        sText = GetDefaultDeclaration();
    return bBrackets ? "<?xml " + sText + "?>" : sText;
}

std::string CXmlDomDocument::GetXmlUtf8(BOOL bPreserveWhiteSpace) const
{
    if (!m_pDoc)
        return {};
    CheckCall(IID_IXMLDOMDocument);
    Call(msxml::PutPreserveWhiteSpace(m_pDoc, bPreserveWhiteSpace != FALSE), IID_IXMLDOMDocument);
    std::u16string sWide;
    Call(msxml::Xml(m_pDoc, sWide), IID_IXMLDOMDocument);
    std::string sText = platform::Utf16ToUtf8(sWide);
    std::string sDecl = AnsiToDom(GetHeader(TRUE));
    // The component's own declaration (without the encoding) gives way to the library's.
    std::string::size_type nFound = sText.find("?xml");
    if (nFound == std::string::npos || nFound == 0)
        return sDecl + sText;
    std::string::size_type nStart = sText.rfind('<', nFound);
    std::string::size_type nEnd = sText.find('>');
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return sDecl + sText;
    return sText.substr(0, nStart) + sDecl + sText.substr(nEnd + 1);
}

std::string CXmlDomDocument::GetXml(BOOL bPreserveWhiteSpace) const
{
    return DomToAnsi(GetXmlUtf8(bPreserveWhiteSpace));
}

CXmlDomNode CXmlDomDocument::GetDocumentElement() const
{
    if (!m_pDoc)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMDocument);
    CRef element;
    Call(msxml::DocumentElement(m_pDoc, &element), IID_IXMLDOMDocument);
    return CXmlDomNode(element.Detach());
}
