// A document written to its file as the caller goes, element by element, instead of built whole
// first: for a writer whose documents are large and whose order of items is known in advance
// (an exporter walking a task tree). The bytes are those CXmlDocument::Save writes for the tree
// the same calls would build (XIT_ATTRIBUTE items, elements with text, CDATA elements), in the
// same encodings, and the file is replaced as Save replaces it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "XmlDocument.h"

class CTextFinisher;
class CFinishedOutput;
class CMarkupWriter;

class CXmlStreamWriter {
public:
    CXmlStreamWriter();
    ~CXmlStreamWriter();
    CXmlStreamWriter(const CXmlStreamWriter&) = delete;
    CXmlStreamWriter& operator=(const CXmlStreamWriter&) = delete;

    // Settings as CXmlDocument's: XE_SYSTEM (default), XE_UTF8 or XE_ASCII; whether the
    // "<?xml ... ?>" line is written; up to which length an attribute stays one.
    void SetSaveEncoding(int nEncoding) { m_nSaveEncoding = nEncoding; }
    void SetWriteDeclaration(BOOL bWrite) { m_bWriteDeclaration = bWrite; }
    void SetMaxAttributeLength(int nLength) { m_nMaxAttribLen = nLength; }

    // Writes the file: write makes the whole document through the calls below (one root
    // element, begun and ended) while the text goes to the file. An existing file is replaced
    // only by a complete new one, as CXmlDocument::Save replaces it; when write returns false,
    // throws, leaves an element open or a call below fails, the file stays as it was and the
    // save fails (GetLastError XERR_DOM, or the system's code of a file error).
    BOOL Save(const char* szFilePath, const std::function<bool(CXmlStreamWriter&)>& write);
    int GetLastError() const { return m_nLastError; }

    // Only while Save runs. An element under the open one (the first is the document element).
    void StartElement(const char* szName);
    // An XIT_ATTRIBUTE item of the open element, before any of its children: an attribute
    // while the value is at most the maximum length, else an element holding the value as its
    // text (after the start tag, before the children that follow). Texts are in the system code
    // page; control characters but TAB, LF and CR become spaces, as in an element. An element's
    // attribute names are distinct.
    void AddAttribute(const char* szName, std::string_view sValue);
    void AddAttribute(const char* szName, int nValue);
    // A child element with its text and nothing else; "<name/>" when the text is empty.
    void AddTextElement(const char* szName, std::string_view sText);
    // A child element holding one CDATA section.
    void AddCdataElement(const char* szName, std::string_view sText);
    // Ends the open element.
    void EndElement();
    // False once the document cannot be written (a name, the output, a call out of place): a
    // caller may stop early, the save fails either way.
    bool IsOk() const { return m_bOk; }

private:
    struct CPending {
        std::string sName;
        std::string sValue;
    };
    // The open start tag closed ('>'), and its long attributes written as elements.
    void CloseStartTag();
    void Fail();
    bool BeginChildTag(const char* szName);

    int m_nSaveEncoding = XE_SYSTEM;
    BOOL m_bWriteDeclaration = TRUE;
    int m_nMaxAttribLen = XML_MAX_ATTRIBUTE_LENGTH;
    int m_nLastError = 0;

    // While Save runs.
    CTextFinisher* m_pFinisher = nullptr;
    CFinishedOutput* m_pOutput = nullptr;
    CMarkupWriter* m_pMarkup = nullptr;
    bool m_bOk = false;
    bool m_bRootDone = false;
    // Whether the innermost open element's start tag is still open.
    bool m_bTagOpen = false;
    // The names of the open elements, innermost last.
    std::vector<std::string> m_open;
    std::vector<CPending> m_pending;
    std::string m_sName;
};
