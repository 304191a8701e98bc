// An XML document: one root element plus what a load or a save needs to remember. Exporters
// construct it with the root name, fill Root() and Save; importers Load with the expected
// document element and read the tree.
#pragma once

#include <string>

#include "XmlElement.h"

// Open modes.
enum {
    // Read; other processes may read and write.
    XF_READ = 0,
    // Created, or emptied when it exists; exclusive.
    XF_WRITE = 1,
    // Created when missing, content kept; exclusive.
    XF_READWRITE = 2,
};

// Output encodings of a save.
enum {
    // The system ANSI code page, named in the default declaration.
    XE_SYSTEM = 0,
    // UTF-8, declared as encoding="UTF-8".
    XE_UTF8 = 1,
    // ASCII: every other character written as a numeric character reference.
    XE_ASCII = 2,
};

// Told about every item the moment a load has added it.
class IXmlItemHandler {
public:
    // FALSE stops the copying of the node being copied.
    virtual BOOL OnItem(const char* szName, const char* szValue) = 0;

protected:
    ~IXmlItemHandler() = default;
};

class CXmlDocument {
public:
    explicit CXmlDocument(const char* szRootName = nullptr);
    virtual ~CXmlDocument();

    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // The embedded root element, never null.
    CXmlElement* Root() { return &m_xmlRoot; }
    const CXmlElement* Root() const { return &m_xmlRoot; }
    CXmlElement* GetItem(const char* szName) const { return m_xmlRoot.GetItem(szName); }
    CXmlElement* AddItem(const char* szName, const char* szValue = nullptr, int nType = XIT_ELEMENT)
    {
        return m_xmlRoot.AddItem(szName, szValue, nType);
    }

    // Reads the file into the tree; the document element must match szRootName
    // (case-insensitive; null = the root's own name).
    BOOL Load(const char* szFilePath, const char* szRootName = nullptr,
              IXmlItemHandler* pHandler = nullptr);
    // Writes the tree to the file; an existing file is replaced only by a complete new one.
    BOOL Save(const char* szFilePath);

    // The reason of the last failure: 0 none, 6 no file open, -2 wrong document element,
    // -3 parse/serialise/DOM failure, else the system error code.
    int GetLastError() const { return m_nLastError; }
    // The loaded declaration's pseudo-attributes; empty for a document never loaded.
    const std::string& GetHeader() const { return m_sHeader; }

    // Save settings; the defaults give the plain behaviour.
    // XE_SYSTEM (default), XE_UTF8 or XE_ASCII.
    void SetSaveEncoding(int nEncoding) { m_nSaveEncoding = nEncoding; }
    // Whether the "<?xml ... ?>" line is written (default TRUE).
    void SetWriteDeclaration(BOOL bWrite) { m_bWriteDeclaration = bWrite; }
    // Up to this length an XIT_ATTRIBUTE item is written as an attribute (default 8192).
    void SetMaxAttributeLength(int nLength) { m_nMaxAttribLen = nLength; }

    // Load setting: elements of this name (case-insensitive) keep their content as markup. Their
    // attributes become items as usual, but their value is the DOM's serialisation of their
    // children (in the system code page) and no child items are made.
    void SetKeepMarkup(const char* szElementName) { m_sKeepMarkup = szElementName ? szElementName : ""; }

protected:
    CXmlElement m_xmlRoot;
    std::string m_sHeader;
    IXmlItemHandler* m_pHandler = nullptr;
    int m_nLastError = 0;

    int m_nSaveEncoding = XE_SYSTEM;
    BOOL m_bWriteDeclaration = TRUE;
    int m_nMaxAttribLen = XML_MAX_ATTRIBUTE_LENGTH;
    std::string m_sKeepMarkup;
};
