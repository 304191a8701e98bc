// An XML document: one root element plus what a load or a save needs to remember. Exporters
// construct it with the root name, fill Root() and Save; importers Load with the expected
// document element and read the tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "File.h"
#include "XmlElement.h"

class CXmlDomDocument;
class CXmlDomNode;

// Failure codes of GetLastError beside the system's error codes (which are all positive).
// No file is open for LoadContent.
inline constexpr int XERR_NO_FILE = 6;
// The document element is not the one expected.
inline constexpr int XERR_WRONG_ROOT = -2;
// The text cannot be parsed or serialised, or a call into the DOM component failed.
inline constexpr int XERR_DOM = -3;

// Loading refuses (failure XERR_DOM) a file whose elements are nested deeper than this, the document
// element being the first level. Saving has no such limit.
inline constexpr int XML_MAX_NESTING = 10000;
// Loading copies the text of an element's descendants into each element (see Load) up to this
// many times the size of the file's text (and at least 256 MiB).
inline constexpr std::size_t XML_TEXT_COPY_FACTOR = 4;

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

class CXmlDocument : public platform::CFile {
public:
    explicit CXmlDocument(const char* szRootName = nullptr);
    ~CXmlDocument() override;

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
    // (case-insensitive, blanks around it ignored; null = the root's own name).
    // The file's declared encoding is honoured (UTF-8, UTF-16 with a byte-order mark,
    // windows-1250 to 1258, ISO-8859-1 and -15); a file without a declaration, or whose bytes do
    // not decode as declared, is read in the system code page. Text reaches the tree in the
    // system code page, characters it cannot hold as '?'. Entities are never expanded: a file
    // whose document type declaration declares entities fails with XERR_DOM, as does one nested
    // deeper than XML_MAX_NESTING, or one whose element texts (each container item holds the
    // text of everything below it) would have to be copied beyond 256 MiB or
    // XML_TEXT_COPY_FACTOR times the file's text, whichever is more. A file that cannot
    // be read or parsed leaves the tree as it was; a wrong document element leaves the root
    // without items.
    BOOL Load(const char* szFilePath, const char* szRootName = nullptr, IXmlItemHandler* pHandler = nullptr);
    // Writes the tree to the file; an existing file is replaced only by a complete new one, as
    // CFile::ReplaceContent does it (the text goes to the temporary as it is made). A path
    // /proc/self/fd/N is the caller's own temporary file and is written in place, as by
    // SaveContent.
    BOOL Save(const char* szFilePath);

    // Opens the document's file in one of the XF_ modes; FALSE (m_nLastError unchanged) for an
    // empty path or an unknown mode.
    BOOL Open(const char* szFilePath, int nMode);
    using platform::CFile::Open;
    void Close() override;
    // Name and extension of the open file's path.
    std::string GetFileName() const override;
    std::string GetFilePath() const override;
    void SetFilePath(const char* szNewName) override;

    // Writes the whole document into the file that is open: into an empty one as the text is
    // made (emptied again when the tree cannot be written), over a file with content only once
    // the whole text is there.
    virtual BOOL SaveContent();
    // Reads and parses the file that is open.
    virtual BOOL LoadContent(const char* szRootName, IXmlItemHandler* pHandler);
    // The observer's answer for an item just added; TRUE without one.
    BOOL OnItem(const char* szName, const char* szValue);

    // The reason of the last failure: 0 none, one of the XERR_ codes, else the system error
    // code.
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
    // Load setting for a format with many small elements: elements of this name
    // (case-insensitive) written as empty-element tags may be kept compactly under their parent,
    // without an element each, until one is asked for as an element (GetItem of the name, a walk
    // over the parent's entries, a change of its items); CXmlItemCursor reads them as they are.
    // What the tree holds is the same either way.
    void SetCompactItems(const char* szElementName) { m_sCompactItems = szElementName ? szElementName : ""; }
    // Load setting for formats that are UTF-8 whatever they say: a file that declares no encoding
    // (and has no byte-order mark) is read as UTF-8 when it is valid UTF-8, otherwise in the
    // system code page as by default.
    void SetReadUndeclaredAsUtf8(BOOL bUtf8) { m_bUndeclaredUtf8 = bUtf8; }

protected:
    // The complete file text in the output encoding.
    BOOL BuildXml(std::string& sText);
    // The file text in the output encoding, handed to out piece by piece as it is made; FALSE
    // (m_nLastError XERR_DOM) when the tree cannot be written or out refuses a piece.
    BOOL WriteXml(platform::CContentWriter& out);
    // The declaration's pseudo-attributes for a save: the loaded ones, else the default, with
    // the encoding naming what is written.
    std::string GetHeaderText() const;
    BOOL CopyToDom(CXmlDomDocument* pDoc);
    BOOL CopyItemToDom(const CXmlElement* pXI, CXmlDomNode* pNode);
    // Replaces the characters XML does not allow, before the second parse attempt.
    static void FixXmlText(std::string& sText);
    BOOL CopyFromDom(const char* szRootName, CXmlDomDocument* pDoc);
    BOOL CopyItemFromDom(CXmlElement* pXI, CXmlDomNode* pNode);

    CXmlElement m_xmlRoot;
    std::string m_sHeader;
    IXmlItemHandler* m_pHandler = nullptr;
    int m_nLastError = 0;

    int m_nSaveEncoding = XE_SYSTEM;
    BOOL m_bWriteDeclaration = TRUE;
    BOOL m_bUndeclaredUtf8 = FALSE;
    int m_nMaxAttribLen = XML_MAX_ATTRIBUTE_LENGTH;
    std::string m_sKeepMarkup;
    std::string m_sCompactItems;

private:
    struct CDomTexts;
    // SaveContent's work, not to be overridden.
    BOOL WriteOpenFile();
    BOOL CopyAttributesFromDom(CXmlElement* pXI, CXmlDomNode& node);
    // The load without an item handler: the file's bytes read straight into the tree, without
    // the DOM; sets m_nLastError.
    BOOL ReadText(std::string& sBytes, const char* szRootName);
    BOOL IsKeepMarkup(std::string_view sName) const;
    // The run-together texts of the elements being loaded, made before the copy.
    std::unique_ptr<CDomTexts> m_pDomTexts;
    // The size of the text being loaded, which bounds the copies of element texts.
    std::size_t m_nLoadTextSize = 0;
    // The attributes of the element being copied, kept between elements while a load runs.
    std::vector<std::pair<const char*, const char*>> m_aDomAttributes;
};

// Splits a path into drive, folder (with its final separator), name and extension (with its
// point); any output may be null. Parts longer than the platform's buffers are cut: the drive
// to 2 characters, the others to 255.
void SplitPath(const char* szPath, std::string* pDrive, std::string* pDir, std::string* pName, std::string* pExt);
// The name part of a path, with its extension when bWithExtension is set.
std::string GetFileNameFromPath(const char* szPath, BOOL bWithExtension = TRUE);
