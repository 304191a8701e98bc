// What both ways of writing a document share (CXmlDocument::Save over its element tree and
// CXmlStreamWriter as the caller goes): the finishing of the text (line breaks, the output's
// characters), its hand-over to the file in pieces, the escapes of names, values and sections,
// the declaration, and the file's replacement. Not part of the library's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "File.h"

// Finishes serialised UTF-8 text: breaks the line between two touching tags (never inside or
// beside text, an attribute value or a CDATA section), drops the declaration when it is not
// wanted, and in ASCII output writes every other character as a reference (in a CDATA section
// by closing it around the reference), U+FFFD in place of characters XML forbids. Runs of ASCII
// are copied whole. Feed goes over text piece by piece (each piece holds whole tags, texts and
// sections); a writer that knows its markup says where tags begin and end and hands it the
// characters instead, so that its text is gone over once.
class CTextFinisher {
public:
    CTextFinisher(bool bAscii, bool bDeclaration, std::string& sOut)
        : m_bAscii(bAscii), m_bDeclaration(bDeclaration), m_sOut(sOut)
    {}

    // FALSE when a name cannot be written in ASCII or the text is cut inside markup.
    bool Feed(std::string_view sIn);
    // Every line ends with CR LF, the last one too.
    void End() { m_sOut += "\r\n"; }
    // Whether anything beyond ASCII was written since the last call.
    bool TakeNonAscii()
    {
        const bool bNonAscii = m_bNonAscii;
        m_bNonAscii = false;
        return bNonAscii;
    }

    // For a writer that knows its markup and finishes it as Feed would, straight into the
    // output: the output, the markup it begins or ends, and its characters.
    bool IsAscii() const { return m_bAscii; }
    std::string& Out() { return m_sOut; }
    void BeginTag()
    {
        if (m_nLastMarkup == kTag)
            m_sOut += "\r\n";
    }
    void EndTag() { m_nLastMarkup = kTag; }
    void EndText() { m_nLastMarkup = kNone; }
    void EndCdata() { m_nLastMarkup = kCdata; }
    // The character beyond ASCII at k (moved past it), as in text or an attribute value.
    void AppendChar(std::string_view sIn, std::size_t& k);
    // Copies [k, nEnd) of text or a section, characters beyond ASCII as AppendChar does; with
    // bCdataBreak, ASCII output closes the section around each reference.
    void CopyRun(std::string_view sIn, std::size_t k, std::size_t nEnd, bool bCdataBreak);

private:
    bool m_bAscii;
    bool m_bDeclaration;
    std::string& m_sOut;
    enum { kNone, kTag, kCdata } m_nLastMarkup = kNone;  // what the output ends with
    bool m_bFirst = true;
    bool m_bNonAscii = false;
};

// The finished text handed on to the file in pieces of about 1 MiB, each converted to the system
// code page when that is the output encoding and the piece holds more than ASCII. A piece ends
// between two elements, never inside a character.
class CFinishedOutput {
public:
    CFinishedOutput(platform::CContentWriter& out, bool bToAnsi) : m_out(out), m_bToAnsi(bToAnsi) {}

    // What the finisher appends to.
    std::string& Text() { return m_sText; }
    // Hands the text on once there is enough of it, or with bAll whatever there is; FALSE when
    // the writing failed.
    bool Drain(CTextFinisher& finisher, bool bAll)
    {
        if (!bAll && m_sText.size() < kPiece)
            return true;
        return Hand(finisher);
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    bool Hand(CTextFinisher& finisher);

    platform::CContentWriter& m_out;
    bool m_bToAnsi;
    std::string m_sText;
};

// The markup of elements as the DOM component writes it, finished as it is appended: names,
// escaped values and CDATA sections. Texts come in the system code page.
class CMarkupWriter {
public:
    explicit CMarkupWriter(CTextFinisher& finisher) : m_finisher(finisher), m_sOut(finisher.Out()) {}

    std::string& Out() { return m_sOut; }
    // FALSE when ASCII output cannot hold the name; throws CComError for a text that is no XML
    // name, as the DOM does.
    bool AppendName(const std::string& sName);
    // The component's escapes: in attribute values every control character, '&', '<' and '"';
    // in text the control characters but TAB, LF and CR, and '&', '<' and '>'. Controls become
    // two-digit character references, or with bControlsAsSpaces (for texts that did not pass
    // through an element, which replaces them) spaces, TAB, LF and CR excepted.
    void AppendEscaped(std::string_view sAnsi, bool bAttribute, bool bControlsAsSpaces = false);
    // One CDATA section (several where the text holds "]]>"); with bControlsAsSpaces the
    // control characters but TAB, LF and CR as spaces.
    void AppendCdata(std::string_view sAnsi, bool bControlsAsSpaces = false);

private:
    // Text of the system code page as the component's UTF-8: ASCII as it is, other text
    // converted into m_sScratch.
    std::string_view ToUtf8(std::string_view sAnsi);

    CTextFinisher& m_finisher;
    std::string& m_sOut;
    std::string m_sScratch;
    std::string m_sControls;
};

// A content writer that gathers the whole text in memory.
class CStringContentWriter : public platform::CContentWriter {
public:
    explicit CStringContentWriter(std::string& sText) : m_sText(sText) {}
    using platform::CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override
    {
        m_sText.append(static_cast<const char*>(pData), nCount);
        return true;
    }

private:
    std::string& m_sText;
};

// The declaration a save begins with, as the DOM component makes it for a document of that
// declaration text and document element (in UTF-8); FALSE when the component cannot make the
// document. Throws CComError as the component does.
bool MakeSaveDeclaration(const std::string& sHeaderText, const std::string& sRootName, std::string& sDecl);
// The declaration's pseudo-attributes for a save: the loaded ones (sHeader), else the default,
// with the encoding naming what is written.
std::string GetSaveHeaderText(const std::string& sHeader, int nSaveEncoding);

// Writes what produce makes as the file szFilePath, as CXmlDocument::Save does: in place of an
// existing file only once complete (CFile::ReplaceContent), or into a /proc/self/fd/N the caller
// made as WriteXmlToOpenFile does. produce sets nLastError when it fails; a file error sets it
// to the system's code.
BOOL SaveXmlFile(const char* szFilePath, const platform::ContentProducer& produce, int& nLastError);
// Writes what produce makes into the open file: into an empty one as it is made (emptied again
// when produce fails), over a file with content only once the whole text is there.
BOOL WriteXmlToOpenFile(platform::CFile& file, const platform::ContentProducer& produce, int& nLastError);
