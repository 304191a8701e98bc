// The MSXML DOM component through COM, with plain types: nodes are counted IXMLDOMNode
// references (a document is one too), texts UTF-16, results HRESULT values. Only this pair of
// files includes the system's COM headers; the DOM adapter (xml/XmlDomMsxml.cpp) calls these.
#pragma once

#include <cstdint>
#include <string>

namespace msxml {

using Result = std::int32_t;
using Node = void*;
inline constexpr Result OK = 0;
inline constexpr Result NONE = 1;  // S_FALSE: the call found nothing

// The DOM document class by its class identifier (class context: in-process server and handler,
// local server), run, asked for IXMLDOMDocument, synchronous and not validating.
Result CreateDocument(Node* ppDoc);
void AddRef(Node p);
void Release(Node p);

Result LoadXml(Node pDoc, const std::u16string& sText, bool& bLoaded);
Result DocumentElement(Node pDoc, Node* ppElement);
Result PutPreserveWhiteSpace(Node pDoc, bool bPreserve);
Result CreateProcessingInstruction(Node pDoc, const std::u16string& sTarget, const std::u16string& sData,
                                   Node* ppNode);
Result CreateElement(Node pDoc, const std::u16string& sName, Node* ppNode);
Result CreateCDATASection(Node pDoc, const std::u16string& sText, Node* ppNode);
Result CreateAttribute(Node pDoc, const std::u16string& sName, Node* ppNode);

Result Xml(Node p, std::u16string& sText);
Result BaseName(Node p, std::u16string& sName);
// The full name, prefix included.
Result NodeName(Node p, std::u16string& sName);
Result Text(Node p, std::u16string& sText);
// nodeValue: a text node's characters as they are (the text property trims white space unless
// the document preserves it).
Result NodeValue(Node p, std::u16string& sText);
Result PutText(Node p, const std::u16string& sText);
Result NodeType(Node p, int& nType);
Result OwnerDocument(Node p, Node* ppDoc);
Result ParentNode(Node p, Node* ppParent);

// nCount is -1 when the node has no attribute collection.
Result AttributeCount(Node p, int& nCount);
// bFound false when there is no attribute at nIndex.
Result AttributeAt(Node p, int nIndex, std::u16string& sName, std::u16string& sValue, bool& bFound);
// setNamedItem on the node's attributes; NONE when it has none.
Result SetNamedAttribute(Node p, Node pAttribute);

Result ChildCount(Node p, int& nCount);
Result ChildAt(Node p, int nIndex, Node* ppChild);
Result FirstChild(Node p, Node* ppChild);
Result NextSibling(Node p, Node* ppSibling);
// insertBefore pRef, or appendChild when pRef is null; *ppInserted gets the inserted node.
Result InsertBefore(Node pParent, Node pChild, Node pRef, Node* ppInserted);
Result RemoveChild(Node pParent, Node pChild);

}  // namespace msxml
