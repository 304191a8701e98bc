/*
 * Turns a caller's sequence of calls into XML text as they arrive, keeping only the open element
 * names and the long attributes still waiting. Save runs the callback inside the content producer
 * it hands to SaveXmlFile, and the element calls work through pointers to objects living in that
 * producer. Markup goes into one buffer shared with the finisher, which StartElement and
 * EndElement let the output drain. A first failure clears m_bOk, later calls then do nothing, and
 * the producer reports the document as not made.
 */
#include "XmlStreamWriter.h"

#include "XmlTextOutput.h"

CXmlStreamWriter::CXmlStreamWriter() = default;
CXmlStreamWriter::~CXmlStreamWriter() = default;

BOOL CXmlStreamWriter::Save(const char* szFilePath, const std::function<bool(CXmlStreamWriter&)>& write)
{
    // A set m_pFinisher means a Save is already running, so a call from inside the callback is
    // refused.
    if (!szFilePath || !*szFilePath || m_pFinisher)
        return FALSE;
    m_nLastError = 0;
    const platform::ContentProducer produce = [&](platform::CContentWriter& out) {
        // Nothing thrown may cross the file's replacement: a failure of any kind leaves the
        // file as it was.
        try {
            CFinishedOutput output(out, m_nSaveEncoding == XE_SYSTEM);
            CTextFinisher finisher(m_nSaveEncoding == XE_ASCII, m_bWriteDeclaration != FALSE, output.Text());
            CMarkupWriter markup(finisher);
            m_pFinisher = &finisher;
            m_pOutput = &output;
            m_pMarkup = &markup;
            m_bOk = true;
            m_bRootDone = false;
            m_bTagOpen = false;
            m_open.clear();
            m_pending.clear();
            // An element left open keeps m_bRootDone false, as does a callback that writes
            // nothing, so either fails the save.
            bool bMade = write(*this) && m_bOk && m_bRootDone;
            if (bMade) {
                finisher.End();
                bMade = output.Drain(finisher, true);
            }
            // These point to locals of the producer and must be null before those go.
            m_pFinisher = nullptr;
            m_pOutput = nullptr;
            m_pMarkup = nullptr;
            if (!bMade)
                m_nLastError = XERR_DOM;
            return bMade;
        } catch (...) {
            m_pFinisher = nullptr;
            m_pOutput = nullptr;
            m_pMarkup = nullptr;
            m_nLastError = XERR_DOM;
            return false;
        }
    };
    const BOOL bSaved = SaveXmlFile(szFilePath, produce, m_nLastError);
    // Element calls made after Save now stop at their first test, before using a null pointer.
    m_bOk = false;
    m_open.clear();
    m_pending.clear();
    return bSaved;
}

void CXmlStreamWriter::Fail() { m_bOk = false; }

// Starts the tag of a child of the open element ("<" and its name), for the elements written
// whole in one call.
bool CXmlStreamWriter::BeginChildTag(const char* szName)
{
    if (!m_bOk || m_open.empty() || !szName || !*szName) {
        Fail();
        return false;
    }
    CloseStartTag();
    m_sName.assign(szName);
    m_pFinisher->BeginTag();
    m_pMarkup->Out() += '<';
    if (!m_pMarkup->AppendName(m_sName)) {
        Fail();
        return false;
    }
    return true;
}

// Does nothing when the tag is already closed, so each child can call it first. With a limit of 3,
// a="1", b="four", c="2" on e give <e a="1" c="2"> and then <b>four</b>.
void CXmlStreamWriter::CloseStartTag()
{
    if (!m_bTagOpen)
        return;
    m_bTagOpen = false;
    std::string& sOut = m_pMarkup->Out();
    sOut += '>';
    m_pFinisher->EndTag();
    // The long attributes, in their order, as elements with their text.
    for (const CPending& pending : m_pending) {
        m_pFinisher->BeginTag();
        sOut += '<';
        if (!m_pMarkup->AppendName(pending.sName))
            return Fail();
        sOut += '>';
        m_pFinisher->EndTag();
        m_pMarkup->AppendEscaped(pending.sValue, false, true);
        m_pFinisher->EndText();
        m_pFinisher->BeginTag();
        sOut += "</";
        m_pMarkup->AppendName(pending.sName);
        sOut += '>';
        m_pFinisher->EndTag();
    }
    m_pending.clear();
}

void CXmlStreamWriter::StartElement(const char* szName)
{
    if (!m_bOk || !m_pMarkup || !szName || !*szName || (m_open.empty() && m_bRootDone))
        return Fail();
    m_sName.assign(szName);
    if (m_open.empty()) {
        // The declaration, as the DOM component makes it for this document element.
        std::string sDecl;
        // Made only now because it needs the root's name. It is fed even when unwanted: Feed drops
        // a leading "<?xml" then.
        if (!MakeSaveDeclaration(GetSaveHeaderText(std::string(), m_nSaveEncoding), m_sName, sDecl) ||
            !m_pFinisher->Feed(sDecl))
            return Fail();
    } else {
        CloseStartTag();
    }
    // Between two elements the output may take what there is.
    if (!m_pOutput->Drain(*m_pFinisher, false))
        return Fail();
    m_pFinisher->BeginTag();
    m_pMarkup->Out() += '<';
    if (!m_pMarkup->AppendName(m_sName))
        return Fail();
    m_open.push_back(m_sName);
    m_bTagOpen = true;
}

void CXmlStreamWriter::AddAttribute(const char* szName, std::string_view sValue)
{
    if (!m_bOk || !m_bTagOpen || !szName || !*szName)
        return Fail();
    // The length is counted in bytes before escaping: "a&b" counts 3 though 7 are written. A
    // negative limit makes every value an element, and is tested first because the cast would make
    // it huge.
    if (m_nMaxAttribLen < 0 || sValue.size() > static_cast<std::size_t>(m_nMaxAttribLen)) {
        m_pending.push_back({szName, std::string(sValue)});
        return;
    }
    std::string& sOut = m_pMarkup->Out();
    sOut += ' ';
    m_sName.assign(szName);
    if (!m_pMarkup->AppendName(m_sName))
        return Fail();
    sOut += "=\"";
    // TAB, LF and CR become references here (LF gives &#10;), since an XML reader would turn them
    // bare into spaces.
    m_pMarkup->AppendEscaped(sValue, true, true);
    sOut += '"';
}

void CXmlStreamWriter::AddAttribute(const char* szName, int nValue) { AddAttribute(szName, FormatInt(nValue)); }

void CXmlStreamWriter::AddTextElement(const char* szName, std::string_view sText)
{
    if (!BeginChildTag(szName))
        return;
    std::string& sOut = m_pMarkup->Out();
    if (sText.empty()) {
        sOut += "/>";
        m_pFinisher->EndTag();
        return;
    }
    sOut += '>';
    m_pFinisher->EndTag();
    m_pMarkup->AppendEscaped(sText, false, true);
    m_pFinisher->EndText();
    m_pFinisher->BeginTag();
    sOut += "</";
    // m_sName still holds the name from BeginChildTag; the element never enters m_open, so it
    // needs no EndElement.
    m_pMarkup->AppendName(m_sName);
    sOut += '>';
    m_pFinisher->EndTag();
}

void CXmlStreamWriter::AddCdataElement(const char* szName, std::string_view sText)
{
    if (!BeginChildTag(szName))
        return;
    std::string& sOut = m_pMarkup->Out();
    sOut += '>';
    // Empty text still gives one empty section, and "a]]>b" is split into sections holding "a]]"
    // and ">b".
    m_pMarkup->AppendCdata(sText, true);
    m_pFinisher->BeginTag();
    sOut += "</";
    m_pMarkup->AppendName(m_sName);
    sOut += '>';
    m_pFinisher->EndTag();
}

void CXmlStreamWriter::EndElement()
{
    if (!m_bOk || m_open.empty())
        return Fail();
    std::string& sOut = m_pMarkup->Out();
    // Waiting long attributes count as content, so they force the full end tag.
    if (m_bTagOpen && m_pending.empty()) {
        // Nothing inside.
        m_bTagOpen = false;
        sOut += "/>";
        m_pFinisher->EndTag();
    } else {
        CloseStartTag();
        m_pFinisher->BeginTag();
        sOut += "</";
        m_pMarkup->AppendName(m_open.back());
        sOut += '>';
        m_pFinisher->EndTag();
    }
    m_open.pop_back();
    if (m_open.empty())
        m_bRootDone = true;
    if (!m_pOutput->Drain(*m_pFinisher, false))
        Fail();
}
