#include "FreeMindNote.h"

#include "CodePage.h"
#include "HtmlToText.h"
#include "XmlElement.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string EncodeLine(const std::string& sLine, const std::string& sNbsp)
{
    std::string s;
    s.reserve(sLine.size());
    for (size_t i = 0; i < sLine.size(); ++i) {
        char c = sLine[i];
        bool bKeep = IsBlank(c) && (i == 0 || i + 1 == sLine.size() || IsBlank(sLine[i - 1]));
        if (bKeep && !sNbsp.empty())
            s += sNbsp;
        else
            s += c;
    }
    return s;
}

void AppendEscaped(std::string& s, const std::string& sText)
{
    for (char c : sText) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        default:
            s += c;
        }
    }
}

}  // namespace

std::vector<std::string> GetNoteParagraphs(const std::string& sComments)
{
    // The tree would replace these anyway; the note and the attribute must agree.
    std::string sText = sComments;
    ReplaceControlChars(sText, ' ');

    // A code page without a no-break space keeps the plain white space.
    bool bUsedDefault = false;
    std::string sNbsp = platform::Utf8ToAnsi("\xC2\xA0", &bUsedDefault);
    if (bUsedDefault)
        sNbsp.clear();

    std::vector<std::string> paragraphs;
    size_t nStart = 0;
    for (size_t i = 0; i <= sText.size(); ++i) {
        if (i < sText.size() && sText[i] != '\r' && sText[i] != '\n')
            continue;
        // A space on each side, which HTML does not show, makes Freeplane's plain-text view of
        // the note break its lines (and show an empty line) where the paragraphs do.
        paragraphs.push_back(" " + EncodeLine(sText.substr(nStart, i - nStart), sNbsp) + " ");
        if (i < sText.size() && sText[i] == '\r' && i + 1 < sText.size() && sText[i + 1] == '\n')
            ++i;
        nStart = i + 1;
    }
    return paragraphs;
}

std::string GetNoteMarkup(const std::string& sComments)
{
    std::string s = "<html><head></head><body>";
    for (const std::string& sParagraph : GetNoteParagraphs(sComments)) {
        s += "<p>";
        AppendEscaped(s, sParagraph);
        s += "</p>";
    }
    return s + "</body></html>";
}

std::string GetNoteText(const std::string& sComments) { return HtmlToText(GetNoteMarkup(sComments)); }

bool NoteTextIsComments(const std::string& sComments)
{
    if (sComments.empty() || sComments.front() == ' ' || sComments.back() == ' ')
        return false;
    // The reader turns a no-break space into a plain one; its first byte is enough to refuse.
    bool bUsedDefault = false;
    const std::string sNbsp = platform::Utf8ToAnsi("\xC2\xA0", &bUsedDefault);
    const int nNbsp = bUsedDefault || sNbsp.empty() ? -1 : static_cast<unsigned char>(sNbsp[0]);
    for (std::size_t i = 0; i < sComments.size(); ++i) {
        const auto c = static_cast<unsigned char>(sComments[i]);
        // Control characters, tabs and line ends, and a second space in a row, all change.
        if (c < 0x20 || static_cast<int>(c) == nNbsp || (c == ' ' && sComments[i - 1] == ' '))
            return false;
    }
    return true;
}
