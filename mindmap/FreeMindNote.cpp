#include "FreeMindNote.h"

#include <string_view>

#include "CodePage.h"
#include "HtmlToText.h"
#include "XmlElement.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line with the blanks HTML would not show (at either end, after another blank) as
// no-break spaces, appended to s; a code page without one keeps them plain. Runs between such
// blanks go on in one piece.
void AppendEncodedLine(std::string& s, std::string_view sLine, const std::string& sNbsp)
{
    std::size_t nRun = 0;
    if (!sNbsp.empty()) {
        for (std::size_t i = 0; i < sLine.size(); ++i) {
            if (!IsBlank(sLine[i]) || !(i == 0 || i + 1 == sLine.size() || IsBlank(sLine[i - 1])))
                continue;
            s.append(sLine.substr(nRun, i - nRun));
            s += sNbsp;
            nRun = i + 1;
        }
    }
    s.append(sLine.substr(nRun));
}

void AppendEscaped(std::string& s, std::string_view sText)
{
    std::size_t nRun = 0;
    for (std::size_t i = 0; i < sText.size(); ++i) {
        std::string_view sEntity;
        switch (sText[i]) {
        case '&':
            sEntity = "&amp;";
            break;
        case '<':
            sEntity = "&lt;";
            break;
        case '>':
            sEntity = "&gt;";
            break;
        default:
            continue;
        }
        s.append(sText.substr(nRun, i - nRun));
        s += sEntity;
        nRun = i + 1;
    }
    s.append(sText.substr(nRun));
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
    const std::string_view sAll(sText);
    size_t nStart = 0;
    for (size_t i = 0; i <= sAll.size(); ++i) {
        if (i < sAll.size() && sAll[i] != '\r' && sAll[i] != '\n')
            continue;
        // A space on each side, which HTML does not show, makes Freeplane's plain-text view of
        // the note break its lines (and show an empty line) where the paragraphs do.
        std::string sParagraph;
        sParagraph.reserve(i - nStart + 2);
        sParagraph += ' ';
        AppendEncodedLine(sParagraph, sAll.substr(nStart, i - nStart), sNbsp);
        sParagraph += ' ';
        paragraphs.push_back(std::move(sParagraph));
        if (i < sAll.size() && sAll[i] == '\r' && i + 1 < sAll.size() && sAll[i + 1] == '\n')
            ++i;
        nStart = i + 1;
    }
    return paragraphs;
}

std::string GetNoteMarkup(const std::string& sComments)
{
    const std::vector<std::string> paragraphs = GetNoteParagraphs(sComments);
    std::size_t nSize = 64;
    for (const std::string& sParagraph : paragraphs)
        nSize += sParagraph.size() + 16;
    std::string s;
    s.reserve(nSize);
    s += "<html><head></head><body>";
    for (const std::string& sParagraph : paragraphs) {
        s += "<p>";
        AppendEscaped(s, sParagraph);
        s += "</p>";
    }
    s += "</body></html>";
    return s;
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
