#include "HtmlToText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "CodePage.h"
#include "Utf8.h"

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Lower-case local name of a tag: a namespace prefix is not part of what the element means.
std::string LocalName(std::string_view sName)
{
    size_t nColon = sName.rfind(':');
    if (nColon != std::string_view::npos)
        sName.remove_prefix(nColon + 1);
    return platform::ToLowerAscii(std::string(sName));
}

// Views, so that a name of another length is passed over without comparing its bytes.
bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> names)
{
    for (std::string_view sName : names)
        if (s == sName)
            return true;
    return false;
}

// Elements that start and end a line of their own.
bool IsBlock(const std::string& s)
{
    return IsOneOf(s, {"p",      "div",   "li",    "tr",      "h1",         "h2",      "h3",      "h4",
                       "h5",     "h6",    "ul",    "ol",      "dl",         "dt",      "dd",      "table",
                       "thead",  "tbody", "tfoot", "caption", "blockquote", "pre",     "hr",      "address",
                       "center", "body",  "html",  "form",    "fieldset",   "section", "article", "header",
                       "footer", "nav",   "aside", "figure",  "menu",       "dir"});
}

// Elements whose content no reader sees.
bool IsHidden(const std::string& s) { return IsOneOf(s, {"head", "script", "style", "title"}); }

struct NamedEntity {
    const char* szName;
    std::uint32_t nCode;
};

// The XML entities and the HTML ones that hand-written notes use most.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"euro", 0x20AC},
    {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
    {"ldquo", 0x201C},  {"rdquo", 0x201D}, {"bull", 0x2022},  {"middot", 0xB7},  {"laquo", 0xAB},
    {"raquo", 0xBB},    {"deg", 0xB0},     {"times", 0xD7},   {"shy", 0xAD},     {"sect", 0xA7},
    {"auml", 0xE4},     {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},    {"Ouml", 0xD6},
    {"Uuml", 0xDC},     {"szlig", 0xDF},   {"eacute", 0xE9},  {"egrave", 0xE8},  {"agrave", 0xE0},
};

// The code point of an entity or character reference name (without '&' and ';'); 0 when unknown.
std::uint32_t DecodeReference(std::string_view sRef)
{
    if (sRef.size() >= 2 && sRef[0] == '#') {
        bool bHex = sRef[1] == 'x' || sRef[1] == 'X';
        std::string sDigits(sRef.substr(bHex ? 2 : 1));
        if (sDigits.empty() || sDigits.size() > 8)
            return 0;
        char* pEnd = nullptr;
        unsigned long n = std::strtoul(sDigits.c_str(), &pEnd, bHex ? 16 : 10);
        if (*pEnd || n == 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return 0;
        return static_cast<std::uint32_t>(n);
    }
    for (const NamedEntity& e : kEntities)
        if (sRef == e.szName)
            return e.nCode;
    return 0;
}

// Collects the rendered lines; white space is collapsed unless inside a pre element.
class CTextLines {
public:
    explicit CTextLines(std::string sNbsp) : m_sNbsp(std::move(sNbsp)) {}

    void Space()
    {
        if (m_nPre > 0) {
            m_sLine += ' ';
        } else if (!m_sLine.empty()) {
            m_bSpace = true;
        }
    }
    void Content(std::string_view s)
    {
        m_bPreStart = false;
        if (m_bSpace)
            m_sLine += ' ';
        m_bSpace = false;
        m_sLine += s;
    }
    // White space as it appears in the text; inside pre, line feeds end lines.
    void RawSpace(char c)
    {
        if (m_nPre > 0) {
            if (c == '\n') {
                if (!m_bPreStart)
                    HardBreak();
                m_bPreStart = false;
            } else if (c != '\r') {
                Content(std::string_view(&c, 1));
            }
        } else {
            Space();
        }
    }
    // Ends the current line when it holds anything.
    void SoftBreak()
    {
        if (!m_sLine.empty())
            HardBreak();
        m_bSpace = false;
    }
    // Ends the current line, also an empty one.
    void HardBreak()
    {
        m_lines.push_back(std::move(m_sLine));
        m_sLine.clear();
        m_bSpace = false;
    }
    size_t LineCount() const { return m_lines.size(); }

    void EnterPre()
    {
        ++m_nPre;
        m_bPreStart = true;
    }
    void LeavePre()
    {
        if (m_nPre > 0)
            --m_nPre;
        m_bPreStart = false;
    }

    std::string Text()
    {
        SoftBreak();
        std::string s;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (i)
                s += '\n';
            s += m_lines[i];
        }
        return s;
    }

    const std::string& Nbsp() const { return m_sNbsp; }

private:
    std::vector<std::string> m_lines;
    std::string m_sLine;
    bool m_bSpace = false;
    int m_nPre = 0;
    // A line feed right after <pre> is not shown.
    bool m_bPreStart = false;
    std::string m_sNbsp;
};

class CHtmlRenderer {
public:
    explicit CHtmlRenderer(std::string_view sMarkup)
        : m_sMarkup(sMarkup), m_lines(NbspBytes()), m_aSpecial(SpecialBytes(m_lines.Nbsp()))
    {}

    std::string Render()
    {
        size_t i = 0;
        const size_t n = m_sMarkup.size();
        while (i < n) {
            if (m_sMarkup[i] != '<') {
                size_t nEnd = m_sMarkup.find('<', i);
                if (nEnd == std::string_view::npos)
                    nEnd = n;
                OnText(m_sMarkup.substr(i, nEnd - i), true);
                i = nEnd;
            } else if (m_sMarkup.compare(i, 4, "<!--") == 0) {
                i = SkipPast(i + 4, "-->");
            } else if (m_sMarkup.compare(i, 9, "<![CDATA[") == 0) {
                size_t nEnd = m_sMarkup.find("]]>", i + 9);
                if (nEnd == std::string_view::npos)
                    nEnd = n;
                OnText(m_sMarkup.substr(i + 9, nEnd - i - 9), false);
                i = std::min(n, nEnd + 3);
            } else if (i + 1 < n && (m_sMarkup[i + 1] == '!' || m_sMarkup[i + 1] == '?')) {
                i = SkipPast(i + 2, ">");
            } else {
                i = OnTag(i);
            }
        }
        return m_bHtml ? m_lines.Text() : m_sPlain;
    }

private:
    static std::string NbspBytes()
    {
        bool bUsedDefault = false;
        std::string s = platform::Utf8ToAnsi("\xC2\xA0", &bUsedDefault);
        return bUsedDefault ? std::string() : s;
    }

    size_t SkipPast(size_t i, std::string_view sEnd) const
    {
        size_t nEnd = m_sMarkup.find(sEnd, i);
        return nEnd == std::string_view::npos ? m_sMarkup.size() : nEnd + sEnd.size();
    }

    // Parses the tag that starts at i and returns the index after it.
    size_t OnTag(size_t i)
    {
        const size_t n = m_sMarkup.size();
        size_t j = i + 1;
        bool bClose = j < n && m_sMarkup[j] == '/';
        if (bClose)
            ++j;
        size_t nNameStart = j;
        while (j < n && !IsHtmlSpace(m_sMarkup[j]) && m_sMarkup[j] != '>' && m_sMarkup[j] != '/')
            ++j;
        std::string sName = LocalName(m_sMarkup.substr(nNameStart, j - nNameStart));
        // Attribute values may hold '>'.
        char cQuote = 0;
        while (j < n && (cQuote || m_sMarkup[j] != '>')) {
            char c = m_sMarkup[j];
            if (cQuote) {
                if (c == cQuote)
                    cQuote = 0;
            } else if (c == '"' || c == '\'') {
                cQuote = c;
            }
            ++j;
        }
        bool bEmpty = !bClose && j > i && m_sMarkup[j - 1] == '/';
        if (sName.empty())
            return std::min(n, j + 1);
        if (bClose)
            OnEnd(sName);
        else {
            OnStart(sName);
            if (bEmpty)
                OnEnd(sName);
        }
        return std::min(n, j + 1);
    }

    void OnStart(const std::string& sName)
    {
        if (sName == "html")
            m_bHtml = true;
        if (IsHidden(sName)) {
            ++m_nHidden;
            return;
        }
        if (m_nHidden)
            return;
        if (sName == "br") {
            m_lines.HardBreak();
        } else if (sName == "td" || sName == "th") {
            m_lines.Space();
        } else if (IsBlock(sName)) {
            m_lines.SoftBreak();
            if (sName == "p")
                m_paragraphs.push_back(m_lines.LineCount());
            else if (sName == "pre")
                m_lines.EnterPre();
        }
    }

    void OnEnd(const std::string& sName)
    {
        if (IsHidden(sName)) {
            if (m_nHidden)
                --m_nHidden;
            return;
        }
        if (m_nHidden || sName == "br" || !IsBlock(sName))
            return;
        if (sName == "pre")
            m_lines.LeavePre();
        if (sName == "p" && !m_paragraphs.empty()) {
            // Every paragraph is at least one line, an empty one too.
            size_t nAtStart = m_paragraphs.back();
            m_paragraphs.pop_back();
            m_lines.SoftBreak();
            if (m_lines.LineCount() == nAtStart)
                m_lines.HardBreak();
            return;
        }
        m_lines.SoftBreak();
    }

    void OnText(std::string_view sText, bool bDecode)
    {
        const std::string& sNbsp = m_lines.Nbsp();
        size_t i = 0;
        while (i < sText.size()) {
            // A run of bytes that are none of a reference, a no-break space or white space goes
            // on in one piece, as it would byte by byte; so do single spaces between such bytes,
            // which every mode shows as they are written once content came before them.
            size_t nRun = i;
            while (nRun < sText.size()) {
                if (!IsSpecial(sText[nRun], bDecode))
                    ++nRun;
                else if (sText[nRun] == ' ' && nRun > i && nRun + 1 < sText.size() &&
                         !IsSpecial(sText[nRun + 1], bDecode))
                    nRun += 2;
                else
                    break;
            }
            if (nRun > i) {
                AddContent(sText.substr(i, nRun - i));
                i = nRun;
                continue;
            }
            char c = sText[i];
            if (bDecode && c == '&') {
                size_t nSemi = sText.find(';', i + 1);
                std::uint32_t cp = 0;
                if (nSemi != std::string_view::npos && nSemi - i <= 12)
                    cp = DecodeReference(sText.substr(i + 1, nSemi - i - 1));
                if (cp) {
                    OnCodePoint(cp);
                    i = nSemi + 1;
                    continue;
                }
            }
            if (!sNbsp.empty() && sText.compare(i, sNbsp.size(), sNbsp) == 0) {
                AddNbsp();
                i += sNbsp.size();
                continue;
            }
            if (IsHtmlSpace(c))
                AddSpace(c);
            else
                AddContent(std::string_view(&c, 1));
            ++i;
        }
    }

    bool IsSpecial(char c, bool bDecode) const
    {
        return (m_aSpecial[static_cast<unsigned char>(c)] & (bDecode ? kDecodedSpecial : kSpecial)) != 0;
    }

    // Per byte: whether it may start a reference (when references are decoded), a no-break
    // space or white space, which a run of content stops at.
    enum : unsigned char { kSpecial = 1, kDecodedSpecial = 2 };
    static std::array<unsigned char, 256> SpecialBytes(const std::string& sNbsp)
    {
        std::array<unsigned char, 256> a{};
        for (int c = 0; c < 256; ++c) {
            if (IsHtmlSpace(static_cast<char>(c)))
                a[static_cast<std::size_t>(c)] = kSpecial | kDecodedSpecial;
        }
        a[static_cast<unsigned char>('&')] |= kDecodedSpecial;
        if (!sNbsp.empty())
            a[static_cast<unsigned char>(sNbsp[0])] |= kSpecial | kDecodedSpecial;
        return a;
    }

    void OnCodePoint(std::uint32_t cp)
    {
        if (cp == 0xA0) {
            AddNbsp();
        } else if (cp < 0x80 && IsHtmlSpace(static_cast<char>(cp))) {
            AddSpace(static_cast<char>(cp));
        } else {
            std::string sUtf8;
            platform::AppendUtf8(sUtf8, cp);
            AddContent(platform::Utf8ToAnsi(sUtf8));
        }
    }

    // Once an html element was seen the plain text is never asked for, so it is no longer kept.
    void AddNbsp()
    {
        if (!m_bHtml)
            m_sPlain += m_lines.Nbsp().empty() ? std::string_view("?") : std::string_view(m_lines.Nbsp());
        if (!m_nHidden)
            m_lines.Content(" ");
    }
    void AddSpace(char c)
    {
        if (!m_bHtml)
            m_sPlain += c;
        if (!m_nHidden)
            m_lines.RawSpace(c);
    }
    void AddContent(std::string_view s)
    {
        if (!m_bHtml)
            m_sPlain += s;
        if (!m_nHidden)
            m_lines.Content(s);
    }

    std::string_view m_sMarkup;
    CTextLines m_lines;
    std::array<unsigned char, 256> m_aSpecial;
    // The text of plain content, kept in case the markup holds no html element.
    std::string m_sPlain;
    bool m_bHtml = false;
    int m_nHidden = 0;
    // Line count when each open paragraph started.
    std::vector<size_t> m_paragraphs;
};

}  // namespace

std::string HtmlToText(std::string_view sMarkup) { return CHtmlRenderer(sMarkup).Render(); }
