/*
 * Wraps a pugixml tree as a DOM whose text comes in and goes out in the system code page, except
 * in the methods that work in UTF-8 directly. The document object owns the tree; nodes are bare
 * pointers into it, so they are usable only while the tree still holds what they point at, and a
 * new load or a removal invalidates them. Text to be loaded is checked for well-formedness,
 * parsed, then checked once more for its top-level structure. Refused text makes a load return
 * FALSE, whereas failing component calls and failing edits raise CComError. Reading from an empty
 * node gives an empty result.
 */
#include "XmlDom.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "CodePage.h"
#include "DomComponent.h"
#include "Utf8.h"
#include "XmlWellFormedness.h"

namespace {

// Identifiers of the component's interfaces, carried by the errors of their calls.
constexpr GUID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr GUID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// Run before an operation touches the tree, so a failing call raises before anything has been
// changed.
void CheckCall(const GUID& iid) { platform::ThrowIfFailed(platform::CheckDomCall(), &iid); }

[[noreturn]] void Fail(HRESULT hr, const GUID& iid) { throw platform::CComError(hr, &iid); }

// An xml_node is a plain handle without ownership. A null pointer gives an empty handle, on which
// pugixml's queries return empty results instead of crashing.
pugi::xml_node Node(pugi::xml_node_struct* p) { return pugi::xml_node(p); }

// Comments and processing instructions inside the document are not kept: they carry no data
// for the tree. White space between elements is dropped; white space that is an element's only
// content is kept. Line ends are left as written so that text reads back exactly.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_declaration | pugi::parse_doctype | pugi::parse_ws_pcdata_single;
// Raw format adds no indentation or line breaks, which would otherwise become part of the text.
// The second flag suppresses only the declaration pugixml would add by itself; a declaration node
// in the tree is still printed, and GetXmlUtf8 has to cut it off.
constexpr unsigned kFormat = pugi::format_raw | pugi::format_no_declaration;

// Collects printed output. pugixml may deliver one document in several chunks, so each write
// appends.
class CStringWriter : public pugi::xml_writer {
public:
    void write(const void* data, size_t size) override { m_sText.append(static_cast<const char*>(data), size); }
    std::string m_sText;
};

// The text of every text and CDATA section below the node, in document order.
std::string DescendantText(pugi::xml_node node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    // Walks the subtree through parent and sibling links instead of recursing, so depth costs no
    // call stack. For <a>x<b>y</b>z</a> the result is "xyz". An empty handle has no children and
    // gives "".
    std::string sText;
    pugi::xml_node cur = node.first_child();
    while (cur) {
        if (cur.type() == pugi::node_pcdata || cur.type() == pugi::node_cdata)
            sText += cur.value();
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Climbs until an ancestor has a next sibling. The comparison with the start node keeps
        // the walk inside the subtree; without it the text of the start node's own siblings would
        // be gathered too.
        while (cur && cur != node && !cur.next_sibling())
            cur = cur.parent();
        if (!cur || cur == node)
            break;
        cur = cur.next_sibling();
    }
    return sText;
}

// Text in the system code page as the component's UTF-8: ASCII as it is, without a copy;
// other text converted into sScratch.
const char* ToDom(const char* szAnsi, std::string& sScratch)
{
    // Null counts as empty text, so callers can pass the result on without a check.
    if (!szAnsi)
        return "";
    if (IsAsciiText(szAnsi))
        return szAnsi;
    // The result points either at the argument or into sScratch, so both must stay alive and
    // unchanged while it is used.
    sScratch = AnsiToDom(szAnsi);
    return sScratch.c_str();
}

// The name in UTF-8 (see ToDom); fails unless it is an XML name.
const char* CheckedName(const char* szName, std::string& sScratch, const GUID& iid)
{
    const char* szDom = ToDom(szName, sScratch);
    if (!IsXmlName(szDom))
        Fail(E_INVALIDARG, iid);
    return szDom;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CXmlDomNode

std::string CXmlDomNode::GetXml() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    CStringWriter writer;
    Node(m_pNode).print(writer, "", kFormat, pugi::encoding_utf8);
    return DomToAnsi(writer.m_sText);
}

std::string CXmlDomNode::GetInnerXml() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    CStringWriter writer;
    // Prints the children one after another, which leaves out the node's own tags: for
    // <a>x<b/></a> the result is x<b/>.
    for (pugi::xml_node child = Node(m_pNode).first_child(); child; child = child.next_sibling())
        child.print(writer, "", kFormat, pugi::encoding_utf8);
    return DomToAnsi(writer.m_sText, true);
}

std::string CXmlDomNode::GetBaseName() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    if (node.type() != pugi::node_element && node.type() != pugi::node_pi)
        return {};
    // Cuts at the last colon, so "ns:item" gives "item" and a name without a colon is returned
    // whole.
    const char* szName = node.name();
    const char* szColon = std::strrchr(szName, ':');
    return DomToAnsi(szColon ? szColon + 1 : szName);
}

std::string CXmlDomNode::GetText() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    switch (node.type()) {
    case pugi::node_element:
        return DomToAnsi(DescendantText(node));
    // A document answers with the text of its first element child; a declaration or doctype before
    // it is passed over. Without an element the empty handle yields "".
    case pugi::node_document:
        return DomToAnsi(
            DescendantText(node.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })));
    default:
        return DomToAnsi(node.value());
    }
}

// Replaces the whole content of an element, child elements included, so it has to run before
// children are inserted; CopyItemToDom relies on that order. Nodes obtained earlier for the
// removed children must not be used afterwards.
void CXmlDomNode::SetText(const char* szText)
{
    if (!m_pNode)
        return;
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    std::string sScratch;
    const char* szDomText = ToDom(szText, sScratch);
    // Other node types have their own value replaced. Those that carry no value, such as the
    // document itself, make set_value fail and raise E_FAIL.
    if (node.type() != pugi::node_element) {
        if (!node.set_value(szDomText))
            Fail(E_FAIL, IID_IXMLDOMNode);
        return;
    }
    while (node.first_child())
        node.remove_child(node.first_child());
    // Empty text creates no text node, so the element is left without children and GetFirstChild
    // returns an empty node.
    if (*szDomText) {
        pugi::xml_node text = node.append_child(pugi::node_pcdata);
        if (!text || !text.set_value(szDomText))
            Fail(E_OUTOFMEMORY, IID_IXMLDOMNode);
    }
}

int CXmlDomNode::GetNodeType() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    switch (Node(m_pNode).type()) {
    case pugi::node_element:
        return XDN_ELEMENT;
    case pugi::node_pcdata:
        return XDN_TEXT;
    case pugi::node_cdata:
        return XDN_CDATA;
    case pugi::node_pi:
    // The DOM has no node type of its own for the XML declaration; it counts as a processing
    // instruction.
    case pugi::node_declaration:
        return XDN_PI;
    case pugi::node_comment:
        return XDN_COMMENT;
    case pugi::node_document:
        return XDN_DOCUMENT;
    case pugi::node_doctype:
        return XDN_DOCTYPE;
    default:
        return 0;
    }
}

int CXmlDomNode::GetAttributeCount() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    int nCount = 0;
    for (pugi::xml_attribute attr = Node(m_pNode).first_attribute(); attr; attr = attr.next_attribute())
        ++nCount;
    return nCount;
}

// Attributes form a linked list, so each call walks from the first one, and reading all of them by
// index takes quadratic time; GetAttributes does it in one pass. An index past the end gives an
// empty string, the same as an attribute value that is empty.
std::string CXmlDomNode::GetAttributeName(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return {};
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_attribute attr = Node(m_pNode).first_attribute();
    for (int i = 0; attr && i < nIndex; ++i)
        attr = attr.next_attribute();
    return attr ? DomToAnsi(attr.name()) : std::string();
}

std::string CXmlDomNode::GetAttributeValue(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return {};
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_attribute attr = Node(m_pNode).first_attribute();
    for (int i = 0; attr && i < nIndex; ++i)
        attr = attr.next_attribute();
    return attr ? DomToAnsi(attr.value()) : std::string();
}

std::vector<std::pair<std::string, std::string>> CXmlDomNode::GetAttributes() const
{
    std::vector<std::pair<std::string, std::string>> attrs;
    if (!m_pNode)
        return attrs;
    CheckCall(IID_IXMLDOMNode);
    for (pugi::xml_attribute attr = Node(m_pNode).first_attribute(); attr; attr = attr.next_attribute())
        attrs.emplace_back(DomToAnsi(attr.name()), DomToAnsi(attr.value()));
    return attrs;
}

// Hands out pointers to the tree's own UTF-8 strings without converting or copying. They hold only
// until the attribute is changed or removed or the document is reloaded or destroyed. The vector
// is cleared first, so an empty node leaves no entries from an earlier call.
void CXmlDomNode::GetAttributesUtf8(std::vector<std::pair<const char*, const char*>>& attrs) const
{
    attrs.clear();
    if (!m_pNode)
        return;
    CheckCall(IID_IXMLDOMNode);
    for (pugi::xml_attribute attr = Node(m_pNode).first_attribute(); attr; attr = attr.next_attribute())
        attrs.emplace_back(attr.name(), attr.value());
}

// Points into the node's stored name, behind the last colon if there is one, and is valid only as
// long as that name.
const char* CXmlDomNode::GetBaseNameUtf8() const
{
    if (!m_pNode)
        return "";
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    if (node.type() != pugi::node_element && node.type() != pugi::node_pi)
        return "";
    const char* szName = node.name();
    const char* szColon = std::strrchr(szName, ':');
    return szColon ? szColon + 1 : szName;
}

// Gives the node's own value, not that of its descendants: an element yields an empty view, a text
// or CDATA node its content. The view refers to the tree's storage.
std::string_view CXmlDomNode::GetValueUtf8() const
{
    if (!m_pNode)
        return {};
    CheckCall(IID_IXMLDOMNode);
    return Node(m_pNode).value();
}

void CXmlDomNode::SetAttribute(const char* szName, const char* szValue) { PutAttribute(szName, szValue, true); }

// Skips the search for an existing attribute. The caller must ensure that the name is not yet
// present, or the element ends up with two attributes of the same name.
void CXmlDomNode::AppendAttribute(const char* szName, const char* szValue)
{
    PutAttribute(szName, szValue, false);
}

// An empty node is an error here, while the reading methods and SetText accept it quietly. The
// name is checked before anything is added, so an invalid one leaves the element as it was.
void CXmlDomNode::PutAttribute(const char* szName, const char* szValue, bool bReplace)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    if (node.type() != pugi::node_element)
        return;  // no attribute collection
    // Two buffers, because the converted name and the converted value are both in use at the same
    // time.
    std::string sNameScratch, sValueScratch;
    const char* szDomName = CheckedName(szName, sNameScratch, IID_IXMLDOMNode);
    const char* szDomValue = ToDom(szValue, sValueScratch);
    pugi::xml_attribute attr;
    if (bReplace)
        attr = node.attribute(szDomName);
    // Reached with an empty handle both when appending and when the search found nothing, so
    // SetAttribute adds a missing attribute.
    if (!attr)
        attr = node.append_attribute(szDomName);
    if (!attr || !attr.set_value(szDomValue))
        Fail(E_OUTOFMEMORY, IID_IXMLDOMNode);
}

int CXmlDomNode::GetChildCount() const
{
    if (!m_pNode)
        return 0;
    CheckCall(IID_IXMLDOMNode);
    int nCount = 0;
    for (pugi::xml_node child = Node(m_pNode).first_child(); child; child = child.next_sibling())
        ++nCount;
    return nCount;
}

// A negative index or one past the last child gives an empty node instead of an error;
// InsertElement depends on this.
CXmlDomNode CXmlDomNode::GetChild(int nIndex) const
{
    if (!m_pNode || nIndex < 0)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    pugi::xml_node child = Node(m_pNode).first_child();
    for (int i = 0; child && i < nIndex; ++i)
        child = child.next_sibling();
    return CXmlDomNode(child.internal_object());
}

// Frees the node with its whole subtree and empties this object. Other node objects that point
// into the subtree are not reset and must not be used again. A node without a parent, such as the
// document, is only let go.
void CXmlDomNode::Remove()
{
    if (!m_pNode)
        return;
    pugi::xml_node node = Node(m_pNode);
    pugi::xml_node parent = node.parent();
    if (parent)
        parent.remove_child(node);
    m_pNode = nullptr;
}

CXmlDomNode CXmlDomNode::GetFirstChild() const
{
    if (!m_pNode)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    return CXmlDomNode(Node(m_pNode).first_child().internal_object());
}

CXmlDomNode CXmlDomNode::GetNextSibling() const
{
    if (!m_pNode)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMNode);
    return CXmlDomNode(Node(m_pNode).next_sibling().internal_object());
}

CXmlDomNode CXmlDomNode::InsertElement(int nIndex, const char* szName)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    // With three children, index 1 inserts before the second one, while 3 or -1 finds no child and
    // therefore appends.
    return InsertElementBefore(szName, GetChild(nIndex));
}

CXmlDomNode CXmlDomNode::InsertElementBefore(const char* szName, const CXmlDomNode& before)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    std::string sScratch;
    const char* szDomName = CheckedName(szName, sScratch, IID_IXMLDOMNode);
    pugi::xml_node node = Node(m_pNode);
    pugi::xml_node ref = Node(before.m_pNode);
    // A reference that is empty or belongs to another parent means append. With a text child as
    // reference, inserting a and then b gives the order a, b, text, because each goes directly in
    // front of the text.
    pugi::xml_node child = (ref && ref.parent() == node) ? node.insert_child_before(pugi::node_element, ref)
                                                         : node.append_child(pugi::node_element);
    if (!child)
        Fail(E_FAIL, IID_IXMLDOMNode);
    if (!child.set_name(szDomName))
        Fail(E_OUTOFMEMORY, IID_IXMLDOMNode);
    return CXmlDomNode(child.internal_object());
}

void CXmlDomNode::AppendCDATA(const char* szText)
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    // Carries the document's interface, since in the DOM a CDATA section is created by the
    // document and then appended to the node.
    CheckCall(IID_IXMLDOMDocument);
    pugi::xml_node cdata = Node(m_pNode).append_child(pugi::node_cdata);
    if (!cdata)
        Fail(E_FAIL, IID_IXMLDOMNode);
    std::string sScratch;
    if (!cdata.set_value(ToDom(szText, sScratch)))
        Fail(E_OUTOFMEMORY, IID_IXMLDOMNode);
}

CXmlDomNode CXmlDomNode::GetOwnerDocument() const
{
    if (!m_pNode)
        Fail(E_POINTER, IID_IXMLDOMNode);
    CheckCall(IID_IXMLDOMNode);
    // In pugixml the root of a tree is the document node, not the document element.
    return CXmlDomNode(Node(m_pNode).root().internal_object());
}

// ---------------------------------------------------------------------------------------------
// CXmlDomDocument

CXmlDomDocument::CXmlDomDocument(const char* szDeclaration, const char* szRootName)
{
    // No exception of these two kinds leaves the constructor. A failure can leave m_pDoc null or
    // the document without an element, which is why the other methods test m_pDoc and CopyToDom
    // checks for a document element.
    try {
        platform::ThrowIfFailed(platform::CheckDomAvailable(), &IID_IXMLDOMDocument);
        m_pDoc = std::make_unique<pugi::xml_document>();
        // An empty document element of that name; none when the name is not an XML name.
        if (szRootName && *szRootName) {
            // The name is checked before it is put between the brackets, so that characters such
            // as '<' or a space cannot turn it into different markup.
            std::string sName = AnsiToDom(szRootName);
            if (IsXmlName(sName))
                LoadXmlUtf8("<" + sName + "/>");
        }
        // Comes after the element because a load replaces the entire content and would discard a
        // declaration inserted earlier.
        if (szDeclaration && *szDeclaration)
            InsertHeader(szDeclaration);
    } catch (const platform::CComError&) {
        // The document keeps what was reached.
    } catch (const std::bad_alloc&) {
    }
}

// Defined here, where pugixml.hpp makes the document type complete, as its deletion requires.
CXmlDomDocument::~CXmlDomDocument() = default;

BOOL CXmlDomDocument::LoadXml(const char* szText)
{
    if (!m_pDoc)
        return FALSE;
    return LoadXmlUtf8(AnsiToDom(szText ? szText : ""));
}

BOOL CXmlDomDocument::LoadXmlUtf8(std::string_view sText) { return LoadUtf8(sText, nullptr); }

// Parses inside the caller's string and saves the copy. The parser overwrites the text, and names
// and values in the tree point into it, so the string must outlive the tree and stay unmodified;
// it no longer holds the original text afterwards.
BOOL CXmlDomDocument::LoadXmlUtf8InPlace(std::string& sText) { return LoadUtf8(sText, sText.data()); }

// Both ways of loading end here; a null pInPlace means that pugixml works on its own copy. Any
// load, successful or refused, discards the previous content, so nodes taken from it become
// invalid.
BOOL CXmlDomDocument::LoadUtf8(std::string_view sText, char* pInPlace)
{
    if (!m_pDoc)
        return FALSE;
    CheckCall(IID_IXMLDOMDocument);
    // The component refuses text that is not well-formed where the stand-in parser is lenient.
    if (!platform::CheckXmlWellFormedness(sText)) {
        // The check has to precede parsing, since an in-place parse alters the text that sText
        // views. A refusal empties the document instead of keeping the old one.
        m_pDoc->reset();
        return FALSE;
    }
    pugi::xml_parse_result result =
        pInPlace ? m_pDoc->load_buffer_inplace(pInPlace, sText.size(), kParseOptions, pugi::encoding_utf8)
                 : m_pDoc->load_buffer(sText.data(), sText.size(), kParseOptions, pugi::encoding_utf8);
    // Running out of memory says nothing about the text, so it is raised instead of being reported
    // as a refusal.
    if (result.status == pugi::status_out_of_memory)
        Fail(E_OUTOFMEMORY, IID_IXMLDOMDocument);
    bool bOk = result.status == pugi::status_ok;
    // Exactly one document element, nothing but markup beside it, and no entity declarations.
    int nElements = 0;
    for (pugi::xml_node child = m_pDoc->first_child(); bOk && child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element:
            ++nElements;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            bOk = false;
            break;
        case pugi::node_doctype:
            // The doctype's value includes its internal subset, so <!DOCTYPE a [<!ENTITY e "x">]>
            // is refused here.
            if (std::strstr(child.value(), "<!ENTITY"))
                bOk = false;
            break;
        default:
            break;
        }
    }
    // A document with no element or with two is refused even if the parser accepted it, and the
    // partly accepted tree is dropped.
    if (!bOk || nElements != 1) {
        m_pDoc->reset();
        return FALSE;
    }
    return TRUE;
}

void CXmlDomDocument::InsertHeader(const char* szDeclaration)
{
    if (!m_pDoc)
        Fail(E_POINTER, IID_IXMLDOMDocument);
    CheckCall(IID_IXMLDOMDocument);
    // The pseudo-attributes are read as the component reads a declaration.
    std::string sProbe = "<?xml " + AnsiToDom(szDeclaration ? szDeclaration : "") + "?><x/>";
    pugi::xml_document probe;
    if (probe.load_buffer(sProbe.data(), sProbe.size(), pugi::parse_declaration, pugi::encoding_utf8).status !=
        pugi::status_ok)
        Fail(E_FAIL, IID_IXMLDOMDocument);
    pugi::xml_node decl = probe.first_child();
    // A document can hold only one declaration, so a second insertion fails instead of replacing
    // the first.
    if (decl.type() != pugi::node_declaration || m_pDoc->first_child().type() == pugi::node_declaration)
        Fail(E_FAIL, IID_IXMLDOMDocument);
    // The declaration has to precede everything else, so it goes before the first node, or is
    // appended when the document is still empty. It is copied because the probe document dies with
    // this call.
    pugi::xml_node first = m_pDoc->first_child();
    pugi::xml_node copy = first ? m_pDoc->insert_copy_before(decl, first) : m_pDoc->append_copy(decl);
    if (!copy)
        Fail(E_OUTOFMEMORY, IID_IXMLDOMDocument);
}

// Rebuilds the text from the parsed attributes, always with double quotes and a space after each
// pair: version='1.0' comes back as version="1.0" followed by a space, or with brackets as <?xml
// version="1.0" ?>. Without a declaration, or with one that has no attributes, the default text is
// used.
std::string CXmlDomDocument::GetHeader(BOOL bBrackets) const
{
    if (!m_pDoc)
        return {};
    CheckCall(IID_IXMLDOMDocument);
    std::string sText;
    pugi::xml_node first = m_pDoc->first_child();
    if (first.type() == pugi::node_declaration) {
        for (pugi::xml_attribute attr = first.first_attribute(); attr; attr = attr.next_attribute())
            sText += DomToAnsi(attr.name()) + "=\"" + DomToAnsi(attr.value()) + "\" ";
    }
    if (sText.empty())
        sText = GetDefaultDeclaration();
    return bBrackets ? "<?xml " + sText + "?>" : sText;
}

// The result begins with a declaration even if the tree has none, because GetHeader supplies the
// default.
std::string CXmlDomDocument::GetXmlUtf8(BOOL /*bPreserveWhiteSpace*/) const
{
    if (!m_pDoc)
        return {};
    CheckCall(IID_IXMLDOMDocument);
    CStringWriter writer;
    m_pDoc->save(writer, "", kFormat, pugi::encoding_utf8);
    std::string sDecl = AnsiToDom(GetHeader(TRUE));
    // The component's own declaration, when it wrote one, is the start of the text.
    std::string& sText = writer.m_sText;
    // Drops the printed declaration so that it does not appear twice: <?xml version="1.0"?><a/> is
    // reduced to <a/>, and the text from GetHeader goes in front.
    if (m_pDoc->first_child().type() == pugi::node_declaration && sText.compare(0, 5, "<?xml") == 0) {
        std::string::size_type nEnd = sText.find('>');
        return sDecl + sText.substr(nEnd + 1);
    }
    return sDecl + sText;
}

std::string CXmlDomDocument::GetXml(BOOL bPreserveWhiteSpace) const
{
    return DomToAnsi(GetXmlUtf8(bPreserveWhiteSpace));
}

// Gives an empty node when nothing has been loaded or the last load was refused; CopyToDom turns
// that into E_POINTER.
CXmlDomNode CXmlDomDocument::GetDocumentElement() const
{
    if (!m_pDoc)
        return CXmlDomNode();
    CheckCall(IID_IXMLDOMDocument);
    return CXmlDomNode(m_pDoc->document_element().internal_object());
}
