// The MSXML DOM component's COM calls (see Msxml.h).
#include "Msxml.h"

#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

namespace msxml {

namespace {

// The DOM document class, {F6D90F11-9C73-11D3-B32E-00C04F990BB4}.
const CLSID kDomDocument = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
const IID kIXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// Asked for in CreateDocument and AsDocument to reach the document's own methods from a more
// general pointer.
const IID kIXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kIXMLDOMAttribute = {0x2933BF85, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// The cast checks nothing at run time and takes no reference, so p must be a live node pointer.
// For this reason the functions below convert each interface to IXMLDOMNode before handing it out
// as a Node. Every node handed out carries a reference that the caller gives back with Release.
IXMLDOMNode* N(Node p) { return static_cast<IXMLDOMNode*>(p); }

// A BSTR for the call, freed with it.
class CBstr {
public:
    // The length is passed explicitly, so embedded null characters survive. An empty string still
    // allocates a BSTR; a null result means that memory ran out.
    explicit CBstr(const std::u16string& s)
        : m_b(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size())))
    {}
    ~CBstr() { SysFreeString(m_b); }
    // A copy would free the same BSTR twice.
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    BSTR Get() const { return m_b; }
    bool Ok() const { return m_b != nullptr; }

private:
    BSTR m_b;
};

// A BSTR the component handed out, as text, freed.
void Take(BSTR b, std::u16string& s)
{
    // A null BSTR counts as empty text. The length comes from the BSTR itself, not from a search
    // for a terminator.
    s.assign(b ? reinterpret_cast<const char16_t*>(b) : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
}

// On success *ppDoc holds a reference of its own, which each caller releases right after its one
// call. A node that is not a document fails here, and that error goes back to the caller.
Result AsDocument(Node p, IXMLDOMDocument** ppDoc)
{
    *ppDoc = nullptr;
    return N(p)->QueryInterface(kIXMLDOMDocument, reinterpret_cast<void**>(ppDoc));
}

}  // namespace

// COM must already be initialised on the calling thread. On success the caller owns the one
// reference to the document; on failure *ppDoc is null.
Result CreateDocument(Node* ppDoc)
{
    *ppDoc = nullptr;
    IUnknown* pUnknown = nullptr;
    HRESULT hr =
        CoCreateInstance(kDomDocument, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                         IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
    if (FAILED(hr))
        return hr;
    // OleRun brings the object into the running state before its document interface is asked for,
    // which matters if the class is served from another process.
    hr = OleRun(pUnknown);
    IXMLDOMDocument* pDoc = nullptr;
    if (SUCCEEDED(hr))
        hr = pUnknown->QueryInterface(kIXMLDOMDocument, reinterpret_cast<void**>(&pDoc));
    // pDoc has its own reference by now, so the first one is dropped on success and failure alike.
    pUnknown->Release();
    if (FAILED(hr))
        return hr;
    // Text is checked for being well formed, but not against a document type or schema.
    hr = pDoc->put_validateOnParse(VARIANT_FALSE);
    // Loading finishes before the call returns, so LoadXml's result is final.
    if (SUCCEEDED(hr))
        hr = pDoc->put_async(VARIANT_FALSE);
    // A document never makes the component fetch anything: a file naming an outside document
    // type is read without it.
    if (SUCCEEDED(hr))
        hr = pDoc->put_resolveExternals(VARIANT_FALSE);
    // If any setting was refused, the half-configured document is released instead of handed out.
    if (FAILED(hr)) {
        pDoc->Release();
        return hr;
    }
    // The document is handed out as a node; IXMLDOMDocument begins with IXMLDOMNode.
    *ppDoc = static_cast<IXMLDOMNode*>(pDoc);
    return S_OK;
}

void AddRef(Node p)
{
    if (p)
        N(p)->AddRef();
}

// Gives back one reference, from a function here that returned a node or from AddRef; null is
// ignored.
void Release(Node p)
{
    if (p)
        N(p)->Release();
}

// Two results are kept apart: the returned code tells whether the call worked, and bLoaded whether
// the text parsed. Malformed text is S_OK with bLoaded false.
Result LoadXml(Node pDoc, const std::u16string& sText, bool& bLoaded)
{
    bLoaded = false;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    CBstr b(sText);
    VARIANT_BOOL bOk = VARIANT_FALSE;
    // A null BSTR for text that is not empty means the copy failed, which is reported as lack of
    // memory rather than as bad XML.
    hr = b.Ok() || sText.empty() ? pDocument->loadXML(b.Get(), &bOk) : E_OUTOFMEMORY;
    pDocument->Release();
    bLoaded = bOk == VARIANT_TRUE;
    // loadXML answers unparsable text with S_FALSE, which is folded into S_OK here.
    return SUCCEEDED(hr) ? S_OK : hr;
}

Result DocumentElement(Node pDoc, Node* ppElement)
{
    *ppElement = nullptr;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    IXMLDOMElement* pElement = nullptr;
    hr = pDocument->get_documentElement(&pElement);
    pDocument->Release();
    // A document without a root element gives S_FALSE and a null pointer. S_FALSE passes
    // SUCCEEDED, so callers must test for S_OK or look at the pointer.
    if (FAILED(hr) || !pElement)
        return FAILED(hr) ? hr : S_FALSE;
    *ppElement = static_cast<IXMLDOMNode*>(pElement);
    return S_OK;
}

// Set this before LoadXml, because the parser drops white space between elements while loading
// unless told to keep it.
Result PutPreserveWhiteSpace(Node pDoc, bool bPreserve)
{
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    hr = pDocument->put_preserveWhiteSpace(bPreserve ? VARIANT_TRUE : VARIANT_FALSE);
    pDocument->Release();
    return hr;
}

// The new node belongs to the document but has no place in the tree until InsertBefore puts it
// there. The same holds for CreateElement and CreateCDATASection.
Result CreateProcessingInstruction(Node pDoc, const std::u16string& sTarget, const std::u16string& sData,
                                   Node* ppNode)
{
    *ppNode = nullptr;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    CBstr bTarget(sTarget), bData(sData);
    IXMLDOMProcessingInstruction* pPi = nullptr;
    hr = pDocument->createProcessingInstruction(bTarget.Get(), bData.Get(), &pPi);
    pDocument->Release();
    if (SUCCEEDED(hr) && pPi)
        *ppNode = static_cast<IXMLDOMNode*>(pPi);
    // Success without a node becomes E_FAIL, so S_OK guarantees that *ppNode is set.
    return FAILED(hr) ? hr : (pPi ? S_OK : E_FAIL);
}

Result CreateElement(Node pDoc, const std::u16string& sName, Node* ppNode)
{
    *ppNode = nullptr;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    // createNode with the node type element as a 16-bit integer and no namespace.
    VARIANT vType;
    // The variant holds a plain integer, so it needs no VariantClear afterwards.
    VariantInit(&vType);
    vType.vt = VT_I2;
    vType.iVal = NODE_ELEMENT;
    CBstr bName(sName), bNamespace(u"");
    IXMLDOMNode* pNode = nullptr;
    hr = pDocument->createNode(vType, bName.Get(), bNamespace.Get(), &pNode);
    pDocument->Release();
    if (SUCCEEDED(hr) && pNode)
        *ppNode = pNode;
    return FAILED(hr) ? hr : (pNode ? S_OK : E_FAIL);
}

Result CreateCDATASection(Node pDoc, const std::u16string& sText, Node* ppNode)
{
    *ppNode = nullptr;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    CBstr bText(sText);
    IXMLDOMCDATASection* pSection = nullptr;
    hr = pDocument->createCDATASection(bText.Get(), &pSection);
    pDocument->Release();
    if (SUCCEEDED(hr) && pSection)
        *ppNode = static_cast<IXMLDOMNode*>(pSection);
    return FAILED(hr) ? hr : (pSection ? S_OK : E_FAIL);
}

// The attribute starts empty and unattached: PutText gives it a value and SetNamedAttribute ties
// it to an element.
Result CreateAttribute(Node pDoc, const std::u16string& sName, Node* ppNode)
{
    *ppNode = nullptr;
    IXMLDOMDocument* pDocument = nullptr;
    HRESULT hr = AsDocument(pDoc, &pDocument);
    if (FAILED(hr))
        return hr;
    CBstr bName(sName);
    IXMLDOMAttribute* pAttribute = nullptr;
    hr = pDocument->createAttribute(bName.Get(), &pAttribute);
    pDocument->Release();
    if (SUCCEEDED(hr) && pAttribute)
        *ppNode = static_cast<IXMLDOMNode*>(pAttribute);
    return FAILED(hr) ? hr : (pAttribute ? S_OK : E_FAIL);
}

Result Xml(Node p, std::u16string& sText)
{
    BSTR b = nullptr;
    HRESULT hr = N(p)->get_xml(&b);
    // Take runs even after a failure: b is then still null, so sText ends up empty instead of
    // keeping old text.
    Take(b, sText);
    return hr;
}

// The name without its prefix, "item" for "x:item", where NodeName gives the whole. A node with no
// base name gives empty text and S_OK.
Result BaseName(Node p, std::u16string& sName)
{
    BSTR b = nullptr;
    HRESULT hr = N(p)->get_baseName(&b);
    Take(b, sName);
    return FAILED(hr) ? hr : S_OK;
}

Result NodeName(Node p, std::u16string& sName)
{
    BSTR b = nullptr;
    HRESULT hr = N(p)->get_nodeName(&b);
    Take(b, sName);
    return hr;
}

// For an element this is the joined text of everything beneath it, without markup.
Result Text(Node p, std::u16string& sText)
{
    BSTR b = nullptr;
    HRESULT hr = N(p)->get_text(&b);
    Take(b, sText);
    return hr;
}

Result NodeValue(Node p, std::u16string& sText)
{
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = N(p)->get_nodeValue(&v);
    if (SUCCEEDED(hr) && v.vt == VT_BSTR) {
        // Take frees the string inside the variant, so this path must not also call VariantClear.
        Take(v.bstrVal, sText);
        return S_OK;
    }
    // Elements, among others, have no value and give a null variant: the text is emptied and the
    // result is still S_OK.
    VariantClear(&v);
    sText.clear();
    return FAILED(hr) ? hr : S_OK;
}

// On an element this replaces all its children with the one text.
Result PutText(Node p, const std::u16string& sText)
{
    CBstr b(sText);
    return N(p)->put_text(b.Get());
}

Result NodeType(Node p, int& nType)
{
    DOMNodeType type = NODE_INVALID;
    HRESULT hr = N(p)->get_nodeType(&type);
    nType = static_cast<int>(type);
    return hr;
}

// Gives S_FALSE and null for a document, which has no owner.
Result OwnerDocument(Node p, Node* ppDoc)
{
    *ppDoc = nullptr;
    IXMLDOMDocument* pDoc = nullptr;
    HRESULT hr = N(p)->get_ownerDocument(&pDoc);
    if (FAILED(hr) || !pDoc)
        return FAILED(hr) ? hr : S_FALSE;
    *ppDoc = static_cast<IXMLDOMNode*>(pDoc);
    return S_OK;
}

// Gives S_FALSE and null at the top of the tree, for a node not yet inserted, and for an
// attribute.
Result ParentNode(Node p, Node* ppParent)
{
    *ppParent = nullptr;
    IXMLDOMNode* pParent = nullptr;
    HRESULT hr = N(p)->get_parentNode(&pParent);
    if (FAILED(hr) || !pParent)
        return FAILED(hr) ? hr : S_FALSE;
    *ppParent = pParent;
    return S_OK;
}

Result AttributeCount(Node p, int& nCount)
{
    // -1 with S_OK marks a node that cannot have attributes, such as text; an element without
    // attributes gives 0.
    nCount = -1;
    IXMLDOMNamedNodeMap* pMap = nullptr;
    HRESULT hr = N(p)->get_attributes(&pMap);
    if (FAILED(hr) || !pMap)
        return FAILED(hr) ? hr : S_OK;
    long nLength = 0;
    hr = pMap->get_length(&nLength);
    pMap->Release();
    nCount = static_cast<int>(nLength);
    return hr;
}

// Running past the last attribute is no error: the result is S_OK with bFound false. Check bFound
// before using the name and value.
Result AttributeAt(Node p, int nIndex, std::u16string& sName, std::u16string& sValue, bool& bFound)
{
    bFound = false;
    sName.clear();
    sValue.clear();
    IXMLDOMNamedNodeMap* pMap = nullptr;
    HRESULT hr = N(p)->get_attributes(&pMap);
    if (FAILED(hr) || !pMap)
        return FAILED(hr) ? hr : S_OK;
    IXMLDOMNode* pItem = nullptr;
    hr = pMap->get_item(nIndex, &pItem);
    pMap->Release();
    if (FAILED(hr) || !pItem)
        return FAILED(hr) ? hr : S_OK;
    IXMLDOMAttribute* pAttribute = nullptr;
    // The name is read through the attribute interface and the value as the node's text. bFound
    // becomes true only if both reads succeed.
    if (SUCCEEDED(pItem->QueryInterface(kIXMLDOMAttribute, reinterpret_cast<void**>(&pAttribute))) && pAttribute) {
        BSTR b = nullptr;
        hr = pAttribute->get_name(&b);
        Take(b, sName);
        if (SUCCEEDED(hr)) {
            b = nullptr;
            hr = pItem->get_text(&b);
            Take(b, sValue);
        }
        pAttribute->Release();
        bFound = SUCCEEDED(hr);
    }
    pItem->Release();
    return hr;
}

Result SetNamedAttribute(Node p, Node pAttribute)
{
    IXMLDOMNamedNodeMap* pMap = nullptr;
    HRESULT hr = N(p)->get_attributes(&pMap);
    // Only nodes that can carry attributes have a map; for others nothing is set and S_FALSE comes
    // back.
    if (FAILED(hr) || !pMap)
        return FAILED(hr) ? hr : S_FALSE;
    IXMLDOMNode* pOld = nullptr;
    hr = pMap->setNamedItem(N(pAttribute), &pOld);
    // The call hands back a reference of its own, which is not needed and would leak if kept.
    if (pOld)
        pOld->Release();
    pMap->Release();
    return hr;
}

Result ChildCount(Node p, int& nCount)
{
    nCount = 0;
    IXMLDOMNodeList* pList = nullptr;
    HRESULT hr = N(p)->get_childNodes(&pList);
    // A missing list is an error here, unlike the missing attribute map in AttributeCount.
    if (FAILED(hr) || !pList)
        return FAILED(hr) ? hr : E_POINTER;
    long nLength = 0;
    hr = pList->get_length(&nLength);
    pList->Release();
    nCount = static_cast<int>(nLength);
    return hr;
}

// nIndex counts from 0; past the end the result is S_FALSE with null. The list is fetched anew on
// each call, so FirstChild and NextSibling suit a full walk better.
Result ChildAt(Node p, int nIndex, Node* ppChild)
{
    *ppChild = nullptr;
    IXMLDOMNodeList* pList = nullptr;
    HRESULT hr = N(p)->get_childNodes(&pList);
    if (FAILED(hr) || !pList)
        return FAILED(hr) ? hr : E_POINTER;
    IXMLDOMNode* pItem = nullptr;
    hr = pList->get_item(nIndex, &pItem);
    pList->Release();
    if (FAILED(hr) || !pItem)
        return FAILED(hr) ? hr : S_FALSE;
    *ppChild = pItem;
    return S_OK;
}

Result FirstChild(Node p, Node* ppChild)
{
    *ppChild = nullptr;
    IXMLDOMNode* pChild = nullptr;
    HRESULT hr = N(p)->get_firstChild(&pChild);
    if (FAILED(hr) || !pChild)
        return FAILED(hr) ? hr : S_FALSE;
    *ppChild = pChild;
    return S_OK;
}

// Returns a new reference and leaves p's alone, so a walk must release each node after asking for
// the next. S_FALSE with null ends it.
Result NextSibling(Node p, Node* ppSibling)
{
    *ppSibling = nullptr;
    IXMLDOMNode* pSibling = nullptr;
    HRESULT hr = N(p)->get_nextSibling(&pSibling);
    if (FAILED(hr) || !pSibling)
        return FAILED(hr) ? hr : S_FALSE;
    *ppSibling = pSibling;
    return S_OK;
}

// Inserts pChild before pRef, or at the end if pRef is null. *ppInserted carries a reference
// besides the one the caller holds on pChild, and both must be released.
Result InsertBefore(Node pParent, Node pChild, Node pRef, Node* ppInserted)
{
    *ppInserted = nullptr;
    IXMLDOMNode* pNew = nullptr;
    HRESULT hr;
    if (pRef) {
        VARIANT vRef;
        VariantInit(&vRef);
        vRef.vt = VT_UNKNOWN;
        // The variant only borrows pRef: no reference is added, so it must not be cleared, which
        // would release the caller's.
        vRef.punkVal = N(pRef);
        hr = N(pParent)->insertBefore(N(pChild), vRef, &pNew);
    } else {
        hr = N(pParent)->appendChild(N(pChild), &pNew);
    }
    if (FAILED(hr) || !pNew)
        return FAILED(hr) ? hr : E_FAIL;
    *ppInserted = pNew;
    return S_OK;
}

// The removed node lives on through the caller's own reference to pChild; only the extra one
// returned by the call is dropped.
Result RemoveChild(Node pParent, Node pChild)
{
    IXMLDOMNode* pOld = nullptr;
    HRESULT hr = N(pParent)->removeChild(N(pChild), &pOld);
    if (pOld)
        pOld->Release();
    return hr;
}

}  // namespace msxml
