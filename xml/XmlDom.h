// The library's only door to the DOM component: one DOM document and one DOM node, with the
// operations the writer and the loader need. Text crosses here: the tree's strings are in the
// system code page, the component's in UTF-8. Every failing call raises platform::CComError.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ComError.h"
#include "Guid.h"

#ifdef _WIN32
// The component is MSXML, reached through COM: a node is a counted IXMLDOMNode reference.
using DomNodeHandle = void*;
using DomDocumentHandle = void*;
#else
namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi
using DomNodeHandle = pugi::xml_node_struct*;
#endif

// DOM node types, as the component numbers them.
enum {
    XDN_ELEMENT = 1,
    XDN_ATTRIBUTE = 2,
    XDN_TEXT = 3,
    XDN_CDATA = 4,
    XDN_PI = 7,
    XDN_COMMENT = 8,
    XDN_DOCUMENT = 9,
    XDN_DOCTYPE = 10,
};

class CXmlDomNode {
public:
    // A wrapper around null is invalid: its getters give "", 0 or an invalid node.
#ifdef _WIN32
    // Takes over one reference to the node.
    explicit CXmlDomNode(DomNodeHandle pNode = nullptr) : m_pNode(pNode) {}
    CXmlDomNode(const CXmlDomNode& other);
    CXmlDomNode(CXmlDomNode&& other) noexcept;
    CXmlDomNode& operator=(const CXmlDomNode& other);
    CXmlDomNode& operator=(CXmlDomNode&& other) noexcept;
    virtual ~CXmlDomNode();
#else
    explicit CXmlDomNode(DomNodeHandle pNode = nullptr) : m_pNode(pNode) {}
    virtual ~CXmlDomNode() = default;
#endif

    BOOL IsValid() const { return m_pNode != nullptr; }

    // The node serialised.
    std::string GetXml() const;
    // The name without a namespace prefix; "" for text and CDATA section nodes.
    std::string GetBaseName() const;
    // An element's text is the text of all its descendants run together.
    std::string GetText() const;
    // Leaves an element with one text child holding the text.
    void SetText(const char* szText);
    int GetNodeType() const;

    int GetAttributeCount() const;
    std::string GetAttributeName(int nIndex) const;
    std::string GetAttributeValue(int nIndex) const;
    // Name and value of every attribute, in order (one walk instead of one per index).
    std::vector<std::pair<std::string, std::string>> GetAttributes() const;
    // The same in the component's UTF-8, pointing into the document (valid while it is
    // unchanged); attrs is refilled.
    void GetAttributesUtf8(std::vector<std::pair<const char*, const char*>>& attrs) const;
    // GetBaseName in UTF-8, pointing into the document; "" where GetBaseName gives "".
    const char* GetBaseNameUtf8() const;
    // The UTF-8 text of a text or CDATA section node, pointing into the document.
    std::string_view GetValueUtf8() const;
    // Replaces an attribute of that name; the name must be an XML name.
    void SetAttribute(const char* szName, const char* szValue);
    // Adds an attribute without looking for one of that name first, which costs a walk over
    // the element's attributes; for filling a new element whose names are all distinct.
    void AppendAttribute(const char* szName, const char* szValue);

    int GetChildCount() const;
    CXmlDomNode GetChild(int nIndex) const;
    CXmlDomNode GetFirstChild() const;
    CXmlDomNode GetNextSibling() const;
    // A new element with that name (an XML name) before the child at nIndex, or at the end.
    CXmlDomNode InsertElement(int nIndex, const char* szName);
    // The same before pBefore (appended when it is invalid), without counting children.
    CXmlDomNode InsertElementBefore(const char* szName, const CXmlDomNode& before);
    // Appends one CDATA section holding the text unchanged.
    void AppendCDATA(const char* szText);
    CXmlDomNode GetOwnerDocument() const;
    // Takes the node out of its parent and frees it with everything below it; the handle is
    // invalid afterwards. For giving back a copied subtree's memory while the rest is copied.
    void Remove();

    // The serialisation of the children, for markup kept as it is; a character the system code
    // page cannot hold stays a numeric character reference.
    std::string GetInnerXml() const;
    DomNodeHandle Handle() const { return m_pNode; }

private:
    // SetAttribute (bReplace) and AppendAttribute.
    void PutAttribute(const char* szName, const char* szValue, bool bReplace);

    DomNodeHandle m_pNode;
#ifdef _WIN32
    // The component hands out copies of its strings: the UTF-8 texts the *Utf8 getters point
    // into live here, until the next such call on this wrapper or its end.
    struct CTexts;
    mutable std::shared_ptr<CTexts> m_pTexts;
#endif
};

class CXmlDomDocument {
public:
    // With a root name, the document gets an empty element of that name (none when the name is
    // not an XML name); with a declaration text, an XML declaration holding it. Failures leave
    // the document with what was reached; without the component it is invalid.
    explicit CXmlDomDocument(const char* szDeclaration = nullptr, const char* szRootName = nullptr);
    virtual ~CXmlDomDocument();

    CXmlDomDocument(const CXmlDomDocument&) = delete;
    CXmlDomDocument& operator=(const CXmlDomDocument&) = delete;

    BOOL IsValid() const { return m_pDoc != nullptr; }
    // Parses text in the system code page; FALSE when it is not well-formed XML.
    BOOL LoadXml(const char* szText);
    // Parses UTF-8 text. A document type declaration is ignored, but one that declares
    // entities is refused (they are never expanded); references to entities other than the
    // five predefined ones stay as they are written.
    BOOL LoadXmlUtf8(std::string_view sText);
    // The same without a copy of the text: it is parsed where it is, is changed by that, and
    // must outlive the document, whose names and values point into it. Left as it was when
    // it is not well-formed before the parse begins.
    BOOL LoadXmlUtf8InPlace(std::string& sText);
    // An XML declaration with these pseudo-attributes, placed first.
    void InsertHeader(const char* szDeclaration);
    // The declaration's pseudo-attributes as name="value" each followed by a space, or the
    // default declaration text; with bBrackets wrapped as "<?xml " ... "?>".
    std::string GetHeader(BOOL bBrackets) const;
    // The serialised document in the system code page, the library's declaration first.
    std::string GetXml(BOOL bPreserveWhiteSpace) const;
    // The same in UTF-8.
    std::string GetXmlUtf8(BOOL bPreserveWhiteSpace) const;
    CXmlDomNode GetDocumentElement() const;

private:
    // LoadXmlUtf8, parsing the text in place when pInPlace (its first character) is given.
    BOOL LoadUtf8(std::string_view sText, char* pInPlace);

#ifdef _WIN32
    DomDocumentHandle m_pDoc = nullptr;
#else
    std::unique_ptr<pugi::xml_document> m_pDoc;
#endif
};

// The default declaration text: version 1.0 and the user's ANSI code page.
std::string GetDefaultDeclaration();
// The encoding name the default declaration gives for a code page number.
std::string GetDeclarationEncodingName(unsigned nCodePage);
// Whether every byte is below 0x80: such text reads alike in every code page used here.
bool IsAsciiText(std::string_view s);
// Whether the UTF-8 text is an XML name.
bool IsXmlName(std::string_view sName);
// Conversions at the DOM boundary, through the platform's: text not valid in the system code
// page becomes U+FFFD, one for each maximal ill-formed part.
std::string AnsiToDom(std::string_view sAnsi);
// A character the system code page cannot hold becomes '?', or with bKeepAsReference a
// numeric character reference.
std::string DomToAnsi(std::string_view sUtf8, bool bKeepAsReference = false);
