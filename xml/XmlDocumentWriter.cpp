// Saving a CXmlDocument: its element tree written as the DOM component would write the
// document, finished in the output encoding, then written in place of the file.
#include <cstring>
#include <string>
#include <vector>

#include "ComError.h"
#include "XmlDocument.h"
#include "XmlDocumentShared.h"
#include "XmlDom.h"
#include "XmlTextOutput.h"

namespace {

// Writes the element tree as the DOM component writes, without formatting, the document that
// CopyToDom builds from it: per element its attribute entries in the start tag, then an element
// per CDATA entry and per member of every other entry's chain, in entry order, then its text;
// the component's escapes, "<name/>" for an element with nothing inside. Each piece is finished
// as it is written (line breaks, the output's characters; see CTextFinisher), in one pass over
// the tree's text. Names that are no XML names fail with CComError, as in the DOM.
class CTreeWriter {
public:
    CTreeWriter(CTextFinisher& finisher, CFinishedOutput& output, int nMaxAttribLen)
        : m_finisher(finisher), m_output(output), m_markup(finisher), m_sOut(finisher.Out()),
          m_nMaxAttribLen(nMaxAttribLen)
    {}

    // FALSE when a name cannot be written in ASCII or the output refuses a piece.
    bool Write(const CXmlElement& root);

private:
    struct CFrame {
        const CXmlElement* pXI;
        POSITION pos;
        // The next member of the chain being written, null between entries.
        const CXmlElement* pMember;
    };

    // The start tag; a frame pushed when the element has content.
    bool Open(const CXmlElement& xi);
    bool AppendName(const std::string& sName) { return m_markup.AppendName(sName); }

    CTextFinisher& m_finisher;
    CFinishedOutput& m_output;
    CMarkupWriter m_markup;
    std::string& m_sOut;
    int m_nMaxAttribLen;
    std::vector<CFrame> m_frames;
};

bool CTreeWriter::Open(const CXmlElement& xi)
{
    m_finisher.BeginTag();
    m_sOut += '<';
    if (!AppendName(xi.Name()))
        return false;
    bool bContent = !xi.Value().empty();
    POSITION pos = xi.GetFirstItemPos();
    while (pos) {
        const CXmlElement* pEntry = xi.GetNextItem(pos);
        if (!pEntry->IsAttribute(m_nMaxAttribLen)) {
            bContent = true;
            continue;
        }
        // Only the entry itself: later members of its chain are not written.
        m_sOut += ' ';
        if (!AppendName(pEntry->Name()))
            return false;
        m_sOut += "=\"";
        m_markup.AppendEscaped(pEntry->Value(), true);
        m_sOut += '"';
    }
    m_sOut += bContent ? ">" : "/>";
    m_finisher.EndTag();
    if (bContent)
        m_frames.push_back({&xi, xi.GetFirstItemPos(), nullptr});
    return true;
}

bool CTreeWriter::Write(const CXmlElement& root)
{
    // A stack instead of recursion, so that deep trees and long chains cannot exhaust the call
    // stack.
    m_frames.clear();
    if (!Open(root))
        return false;
    while (!m_frames.empty()) {
        // Between two elements the output may take what there is.
        if (!m_output.Drain(m_finisher, false))
            return false;
        CFrame& frame = m_frames.back();
        if (frame.pMember) {
            const CXmlElement* pMember = frame.pMember;
            frame.pMember = pMember->GetSibling();
            if (!Open(*pMember))
                return false;
            continue;
        }
        if (frame.pos) {
            const CXmlElement* pEntry = frame.pXI->GetNextItem(frame.pos);
            if (pEntry->IsAttribute(m_nMaxAttribLen))
                continue;
            if (pEntry->IsCDATA()) {
                // The entry itself, holding one section, neither its items nor its chain.
                m_finisher.BeginTag();
                m_sOut += '<';
                if (!AppendName(pEntry->Name()))
                    return false;
                m_sOut += '>';
                m_markup.AppendCdata(pEntry->Value());
                m_finisher.BeginTag();
                m_sOut += "</";
                AppendName(pEntry->Name());
                m_sOut += '>';
                m_finisher.EndTag();
                continue;
            }
            frame.pMember = pEntry;
            continue;
        }
        // The text comes after the elements.
        const CXmlElement& xi = *frame.pXI;
        m_frames.pop_back();
        if (!xi.Value().empty()) {
            m_markup.AppendEscaped(xi.Value(), false);
            m_finisher.EndText();
        }
        m_finisher.BeginTag();
        m_sOut += "</";
        AppendName(xi.Name());
        m_sOut += '>';
        m_finisher.EndTag();
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving

BOOL CXmlDocument::Save(const char* szFilePath)
{
    if (!szFilePath || !*szFilePath)
        return FALSE;
    if (IsOpen())
        Close();

    // A descriptor of this process is the caller's own temporary: the document opens it and
    // writes it in place, as SaveContent does.
    if (std::strncmp(szFilePath, "/proc/self/fd/", 14) == 0) {
        DWORD nError = 0;
        if (!platform::CFile::Open(szFilePath, modeCreate | modeNoTruncate | shareExclusive | modeWrite, &nError)) {
            m_nLastError = static_cast<int>(nError);
            return FALSE;
        }
        BOOL bOk = WriteOpenFile();
        Close();
        return bOk;
    }
    return SaveXmlFile(
        szFilePath, [this](platform::CContentWriter& out) { return WriteXml(out) != FALSE; }, m_nLastError);
}

BOOL CXmlDocument::SaveContent()
{
    if (!IsOpen())
        return FALSE;
    return WriteOpenFile();
}

BOOL CXmlDocument::WriteOpenFile()
{
    return WriteXmlToOpenFile(
        *this, [this](platform::CContentWriter& out) { return WriteXml(out) != FALSE; }, m_nLastError);
}

std::string CXmlDocument::GetHeaderText() const { return GetSaveHeaderText(m_sHeader, m_nSaveEncoding); }

BOOL CXmlDocument::BuildXml(std::string& sText)
{
    sText.clear();
    CStringContentWriter out(sText);
    if (WriteXml(out))
        return TRUE;
    sText.clear();
    return FALSE;
}

BOOL CXmlDocument::WriteXml(platform::CContentWriter& out)
{
    try {
        std::string sDecl;
        if (!MakeSaveDeclaration(GetHeaderText(), m_xmlRoot.Name(), sDecl))
            return FALSE;
        // Finished in pieces straight into the output; text that stays ASCII needs no
        // conversion to the system code page.
        CFinishedOutput output(out, m_nSaveEncoding == XE_SYSTEM);
        CTextFinisher finisher(m_nSaveEncoding == XE_ASCII, m_bWriteDeclaration != FALSE, output.Text());
        CTreeWriter writer(finisher, output, m_nMaxAttribLen);
        if (!finisher.Feed(sDecl) || !writer.Write(m_xmlRoot)) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        finisher.End();
        if (!output.Drain(finisher, true)) {
            m_nLastError = XERR_DOM;
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        // Every failing DOM call raises; running out of memory ends the save the same way.
        m_nLastError = XERR_DOM;
        return FALSE;
    }
}

BOOL CXmlDocument::CopyToDom(CXmlDomDocument* pDoc)
{
    if (!pDoc || !pDoc->IsValid())
        return FALSE;
    CXmlDomNode element = pDoc->GetDocumentElement();
    if (!element.IsValid())
        throw platform::CComError(E_POINTER);
    return CopyItemToDom(&m_xmlRoot, &element);
}

BOOL CXmlDocument::CopyItemToDom(const CXmlElement* pXI, CXmlDomNode* pNode)
{
    if (!pXI || !pNode)
        return TRUE;
    // Each element waiting to be filled, with its DOM element; a stack instead of recursion so
    // that deep trees and long chains cannot exhaust the call stack.
    struct CWork {
        const CXmlElement* pXI;
        CXmlDomNode node;
    };
    std::vector<CWork> stack;
    stack.push_back({pXI, *pNode});
    while (!stack.empty()) {
        CWork work = stack.back();
        stack.pop_back();
        // The text child comes first; elements go in front of it, so an element with both
        // is written with its elements first and its text last.
        CXmlDomNode textChild;
        if (!work.pXI->Value().empty()) {
            work.node.SetText(work.pXI->ValueCStr());
            textChild = work.node.GetFirstChild();
        }
        POSITION pos = work.pXI->GetFirstItemPos();
        while (pos) {
            const CXmlElement* pEntry = work.pXI->GetNextItem(pos);
            if (pEntry->IsAttribute(m_nMaxAttribLen)) {
                // Only the entry itself: later members of its chain are not written. Entries
                // have distinct names and the element is new, so there is nothing to replace.
                work.node.AppendAttribute(pEntry->Name().c_str(), pEntry->ValueCStr());
            } else if (pEntry->IsCDATA()) {
                CXmlDomNode element = work.node.InsertElementBefore(pEntry->Name().c_str(), textChild);
                element.AppendCDATA(pEntry->ValueCStr());
            } else {
                for (const CXmlElement* pMember = pEntry; pMember; pMember = pMember->GetSibling()) {
                    CXmlDomNode element = work.node.InsertElementBefore(pMember->Name().c_str(), textChild);
                    stack.push_back({pMember, element});
                }
            }
        }
    }
    return TRUE;
}
