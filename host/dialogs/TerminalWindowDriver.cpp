#include "TerminalWindowDriver.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "CodePage.h"
#include "OkAtOnceDriver.h"
#include "TerminalText.h"
#include "Utf8.h"
#include "WindowSystem.h"

// After the platform headers: curses defines macros (TRUE, OK, ERR, erase ...) of its own.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <utf8proc.h>

namespace {

using platform::ControlState;
using platform::DialogState;

int CellWidth(wchar_t ch)
{
    const int n = ::wcwidth(ch);
    return n < 1 ? 1 : n;
}

// One place on the screen with its attributes: a grapheme cluster, what a reader takes as one
// character (a letter with its combining marks, an emoji sequence joined with ZWJ, a flag), drawn
// as one unit and as wide as its base.
struct Cell {
    std::wstring text;
    attr_t attr;
    Cell() : attr(A_NORMAL) {}
    Cell(wchar_t ch, attr_t a) : text(1, ch), attr(a) {}
    Cell(std::wstring s, attr_t a) : text(std::move(s)), attr(a) {}
    wchar_t Base() const { return text.empty() ? L' ' : text[0]; }
    int Width() const
    {
        // An emoji asked for in its picture form (U+FE0F), or a pair of regional indicators (a
        // flag), takes two columns whatever its base alone would.
        if (text.size() > 1 &&
            (text.find(L'\uFE0F') != std::wstring::npos || (text[0] >= 0x1F1E6 && text[0] <= 0x1F1FF)))
            return 2;
        return CellWidth(Base());
    }
};
using Cells = std::vector<Cell>;

// The grapheme clusters of a text, as the Unicode rules (utf8proc) break it.
std::vector<std::wstring> Graphemes(const std::wstring& w)
{
    std::vector<std::wstring> clusters;
    utf8proc_int32_t nState = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const auto cp = static_cast<utf8proc_int32_t>(w[i]);
        if (i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(w[i - 1]), cp, &nState))
            clusters.emplace_back();
        clusters.back() += w[i];
    }
    return clusters;
}

std::wstring Utf8ToWide(const std::string& s)
{
    std::wstring w;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = 0;
        if (!platform::DecodeUtf8(s, i, cp, n))
            cp = U'\uFFFD';
        // Control characters would move the cursor: shown as spaces.
        w += cp < 0x20 || cp == 0x7F ? L' ' : static_cast<wchar_t>(cp);
        i += n;
    }
    return w;
}

// A text of the plug-in (system code page) as cells; with bMnemonic, "&x" shows x underlined and
// "&&" a single "&".
Cells TextCells(const std::string& sAnsi, attr_t attr, bool bMnemonic = false)
{
    const std::vector<std::wstring> g = Graphemes(Utf8ToWide(platform::AnsiToUtf8(sAnsi)));
    Cells cells;
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (bMnemonic && g[i] == L"&" && i + 1 < g.size()) {
            ++i;
            cells.emplace_back(g[i], g[i] == L"&" ? attr : attr | A_UNDERLINE);
            continue;
        }
        cells.emplace_back(g[i], attr);
    }
    return cells;
}

// The mnemonic letter of a control text, lower case; 0 when it has none.
wchar_t MnemonicOf(const std::string& sAnsi)
{
    const std::wstring w = Utf8ToWide(platform::AnsiToUtf8(sAnsi));
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] != L'&')
            continue;
        if (w[i + 1] != L'&')
            return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(w[i + 1])));
        ++i;
    }
    return 0;
}

int CellsWidth(const Cells& cells)
{
    int n = 0;
    for (const Cell& c : cells)
        n += c.Width();
    return n;
}

bool SameClass(const std::string& s, const char* sz) { return platform::EqualNoCaseAscii(s, sz); }
bool IsList(const ControlState& c) { return SameClass(c.sClass, "listbox"); }
bool IsButton(const ControlState& c) { return SameClass(c.sClass, "button"); }
bool IsPushButton(const ControlState& c) { return IsButton(c) && (c.dwStyle & BS_TYPEMASK) <= BS_DEFPUSHBUTTON; }
bool IsCheckBox(const ControlState& c) { return IsButton(c) && !IsPushButton(c); }
bool IsEtchedLine(const ControlState& c)
{
    return SameClass(c.sClass, "static") && (c.dwStyle & SS_TYPEMASK) == SS_ETCHEDHORZ;
}
bool IsTabStop(const ControlState& c) { return (c.dwStyle & WS_TABSTOP) && c.bVisible && c.bEnabled; }

const ControlState* FocusedControl(const DialogState& d)
{
    for (const ControlState& c : d.controls)
        if (c.bFocused)
            return &c;
    return nullptr;
}

// The entry a list shows its caret on. A list that has the focus and no caret yet shows it on its
// first entry, where a list box draws its focus rectangle, and the keys act from there.
int ShownCaret(const ControlState& list, bool bFocused)
{
    const int nCaret = list.nCaret >= 0 ? list.nCaret : list.nCurSel;
    return nCaret < 0 && bFocused && !list.entries.empty() ? 0 : nCaret;
}

// A line of the dialog in the terminal: one control, or the push buttons that share a line of
// the template.
struct Row {
    std::vector<std::size_t> controls;
    bool bList = false;
    bool bButtons = false;
};

std::vector<Row> LayOut(const DialogState& d)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < d.controls.size(); ++i)
        if (d.controls[i].bVisible)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const RECT& ra = d.controls[a].rcDialogUnits;
        const RECT& rb = d.controls[b].rcDialogUnits;
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    std::vector<Row> rows;
    for (std::size_t i : order) {
        const ControlState& c = d.controls[i];
        if (IsPushButton(c) && !rows.empty() && rows.back().bButtons &&
            d.controls[rows.back().controls.front()].rcDialogUnits.top == c.rcDialogUnits.top) {
            rows.back().controls.push_back(i);
            continue;
        }
        Row row;
        row.controls.push_back(i);
        row.bList = IsList(c);
        row.bButtons = IsPushButton(c);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

struct CTerminalWindowDriver::Screen {
    FILE* pIn = nullptr;
    FILE* pOut = nullptr;
    SCREEN* pScreen = nullptr;
    std::string sOldCType;
    bool bUtf8 = false;
    // The dialog as last drawn, so that a message box over it or a resize can draw it again
    // without asking the dialog while one of its handlers runs.
    DialogState dialog;
    bool bHasDialog = false;
    // First entry shown of each list, by control id.
    std::map<int, int> listTops;
    // Entries a list shows at once, from the last layout.
    std::map<int, int> listRows;

    // Draws the cells from (y, x) in at most nMaxWidth columns; a text cut short ends in an
    // ellipsis, so a reader sees that there is more.
    void Put(int y, int x, const Cells& cells, int nMaxWidth) const
    {
        const bool bCut = CellsWidth(cells) > nMaxWidth;
        const int nRoom = bCut ? nMaxWidth - 1 : nMaxWidth;
        int nCol = 0;
        for (const Cell& c : cells) {
            const int w = c.Width();
            if (nCol + w > nRoom)
                break;
            PutCell(y, x + nCol, c);
            nCol += w;
        }
        if (bCut && nMaxWidth > 0)
            PutCell(y, x + nCol,
                    Cell(bUtf8 ? L'\u2026' : L'>',
                         cells[std::min(cells.size() - 1, static_cast<std::size_t>(nCol))].attr));
        attrset(A_NORMAL);
    }
    // One cluster in its place: its base with the marks and joined characters that follow it, as
    // one character of the screen.
    void PutCell(int y, int x, const Cell& c) const
    {
        if (!bUtf8 || c.text.size() == 1) {
            wchar_t sz[2] = {bUtf8 || c.Base() < 0x80 ? c.Base() : L'?', 0};
            attrset(c.attr);
            mvaddnwstr(y, x, sz, 1);
            return;
        }
        cchar_t cc{};
        const std::wstring sShown = c.text.size() < CCHARW_MAX ? c.text : c.text.substr(0, CCHARW_MAX);
        if (::setcchar(&cc, sShown.c_str(), c.attr, 0, nullptr) == OK && mvadd_wch(y, x, &cc) == OK)
            return;
        wchar_t sz[2] = {c.Base(), 0};
        attrset(c.attr);
        mvaddnwstr(y, x, sz, 1);
    }
    void PutAscii(int y, int x, const char* sz, attr_t attr, int nMaxWidth) const
    {
        Cells cells;
        for (; *sz; ++sz)
            cells.push_back({static_cast<wchar_t>(*sz), attr});
        Put(y, x, cells, nMaxWidth);
    }
    void Frame(int y, int x, int h, int w, const Cells& caption, attr_t attr = A_NORMAL) const
    {
        for (int r = y; r < y + h; ++r)
            mvhline(r, x, ' ', w);
        attrset(attr);
        mvaddch(y, x, ACS_ULCORNER);
        mvhline(y, x + 1, ACS_HLINE, w - 2);
        mvaddch(y, x + w - 1, ACS_URCORNER);
        mvvline(y + 1, x, ACS_VLINE, h - 2);
        mvvline(y + 1, x + w - 1, ACS_VLINE, h - 2);
        mvaddch(y + h - 1, x, ACS_LLCORNER);
        mvhline(y + h - 1, x + 1, ACS_HLINE, w - 2);
        mvaddch(y + h - 1, x + w - 1, ACS_LRCORNER);
        attrset(A_NORMAL);
        if (!caption.empty() && w > 6) {
            Cells c;
            c.push_back({L' ', A_BOLD});
            c.insert(c.end(), caption.begin(), caption.end());
            c.push_back({L' ', A_BOLD});
            const int nWidth = std::min(CellsWidth(c), w - 4);
            Put(y, x + (w - nWidth) / 2, c, nWidth);
        }
    }

    // Draws the dialog; false when the terminal is too small for it and only the notice saying
    // so was drawn.
    bool DrawDialog(const DialogState& d);
    void DrawTooSmall() const;
    // The last DrawDialog found the terminal too small: keys other than Escape, Ctrl-C and a
    // resize act on nothing the person can see, so they do nothing.
    bool bTooSmall = false;
};

namespace {

// The words of a text in lines of at most nWidth columns (a longer word cut).
std::vector<std::string> WrapWords(const std::string& sText, int nWidth)
{
    std::vector<std::string> lines;
    std::string sLine;
    std::size_t i = 0;
    while (i < sText.size()) {
        std::size_t nEnd = sText.find(' ', i);
        std::string sWord = sText.substr(i, nEnd == std::string::npos ? std::string::npos : nEnd - i);
        i = nEnd == std::string::npos ? sText.size() : nEnd + 1;
        while (static_cast<int>(sWord.size()) > nWidth) {
            if (!sLine.empty())
                lines.push_back(std::exchange(sLine, std::string()));
            lines.push_back(sWord.substr(0, static_cast<std::size_t>(nWidth)));
            sWord.erase(0, static_cast<std::size_t>(nWidth));
        }
        if (sWord.empty())
            continue;
        if (!sLine.empty() && static_cast<int>(sLine.size() + 1 + sWord.size()) > nWidth)
            lines.push_back(std::exchange(sLine, std::string()));
        sLine += (sLine.empty() ? "" : " ") + sWord;
    }
    if (!sLine.empty())
        lines.push_back(sLine);
    return lines;
}

}  // namespace

void CTerminalWindowDriver::Screen::DrawTooSmall() const
{
    // The longest notice that fits, wrapped at spaces.
    static const char* const kNotices[] = {
        "The terminal is too small for the dialog. Enlarge it, or press Escape to cancel.",
        "Terminal too small. Enlarge it, or press Escape to cancel.",
        "Too small. Enlarge, or Esc: cancel",
        "Too small. Esc: cancel",
    };
    std::vector<std::string> lines;
    for (const char* sz : kNotices) {
        lines = WrapWords(sz, std::max(1, COLS));
        if (static_cast<int>(lines.size()) <= LINES)
            break;
    }
    const int y0 = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
    for (int i = 0; i < static_cast<int>(lines.size()) && i < LINES; ++i)
        PutAscii(y0 + i, std::max(0, (COLS - static_cast<int>(lines[static_cast<std::size_t>(i)].size())) / 2),
                 lines[static_cast<std::size_t>(i)].c_str(), i == 0 ? A_BOLD : A_NORMAL, COLS);
    refresh();
}

bool CTerminalWindowDriver::Screen::DrawDialog(const DialogState& d)
{
    erase();
    const std::vector<Row> rows = LayOut(d);
    int nFixed = 0;
    int nLists = 0;
    // 76 columns at least; wider, as far as the terminal goes, for the longest text: an entry
    // (its box and the list's frame around it), a label, the buttons, the caption.
    int nWanted = 76;
    for (const Row& row : rows) {
        row.bList ? ++nLists : ++nFixed;
        const ControlState& c = d.controls[row.controls.front()];
        if (row.bList) {
            for (const platform::ListEntryState& e : c.entries)
                nWanted = std::max(nWanted, CellsWidth(TextCells(e.sText, A_NORMAL)) + (e.bHasCheck ? 4 : 0) + 8);
        } else if (!row.bButtons) {
            nWanted = std::max(nWanted, CellsWidth(TextCells(c.sText, A_NORMAL, true)) + 8);
        }
    }
    nWanted = std::max(nWanted, CellsWidth(TextCells(d.sCaption, A_NORMAL)) + 8);
    const int nWidth = std::min(COLS, nWanted);
    const int nMinHeight = 2 + nFixed + 3 * nLists;
    bTooSmall = LINES < nMinHeight || COLS < 30;
    if (bTooSmall) {
        DrawTooSmall();
        return false;
    }
    // The lists share what is left; each shows at least one entry.
    const int nSpare = LINES - nMinHeight + nLists;
    int nListHeight = 0;
    for (const Row& row : rows)
        if (row.bList) {
            const auto nEntries = static_cast<int>(d.controls[row.controls.front()].entries.size());
            nListHeight = std::max(nListHeight, std::clamp(std::max(nEntries, 3), 1, nSpare / std::max(nLists, 1)));
        }
    const int nHeight = 2 + nFixed + nLists * (nListHeight + 2);
    const int y0 = (LINES - nHeight) / 2;
    const int x0 = (COLS - nWidth) / 2;
    const int xIn = x0 + 2;
    const int nInner = nWidth - 4;
    Frame(y0, x0, nHeight, nWidth, TextCells(d.sCaption, A_BOLD));

    const ControlState* pFocus = FocusedControl(d);
    int y = y0 + 1;
    for (const Row& row : rows) {
        const ControlState& c = d.controls[row.controls.front()];
        const attr_t dim = c.bEnabled ? A_NORMAL : A_DIM;
        if (row.bButtons) {
            std::vector<Cells> buttons;
            int nTotal = 0;
            for (std::size_t i : row.controls) {
                const ControlState& b = d.controls[i];
                const bool bDefault = (b.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
                attr_t a = (b.bEnabled ? A_NORMAL : A_DIM) | (bDefault ? A_BOLD : A_NORMAL) |
                           (b.bFocused ? A_REVERSE : A_NORMAL);
                Cells cells = TextCells(bDefault ? "<" : "[", a);
                cells.push_back({L' ', a});
                Cells text = TextCells(b.sText, a, true);
                cells.insert(cells.end(), text.begin(), text.end());
                cells.push_back({L' ', a});
                Cells close = TextCells(bDefault ? ">" : "]", a);
                cells.insert(cells.end(), close.begin(), close.end());
                nTotal += CellsWidth(cells) + (buttons.empty() ? 0 : 2);
                buttons.push_back(std::move(cells));
            }
            int x = xIn + std::max(0, nInner - nTotal);
            for (const Cells& b : buttons) {
                Put(y, x, b, xIn + nInner - x);
                x += CellsWidth(b) + 2;
            }
            ++y;
        } else if (row.bList) {
            const int nRows = nListHeight;
            const auto nEntries = static_cast<int>(c.entries.size());
            listRows[c.nID] = nRows;
            int& nTop = listTops[c.nID];
            const int nCaret = ShownCaret(c, &c == pFocus);
            if (nCaret >= 0 && nCaret < nTop)
                nTop = nCaret;
            if (nCaret >= nTop + nRows)
                nTop = nCaret - nRows + 1;
            nTop = std::clamp(nTop, 0, std::max(0, nEntries - nRows));
            // The list with the focus has a bold frame.
            Frame(y, xIn, nRows + 2, nInner, {}, &c == pFocus ? A_BOLD : A_NORMAL);
            for (int r = 0; r < nRows && nTop + r < nEntries; ++r) {
                const platform::ListEntryState& e = c.entries[static_cast<std::size_t>(nTop + r)];
                const bool bCaret = nTop + r == nCaret;
                attr_t a = (e.bEnabled && c.bEnabled ? A_NORMAL : A_DIM) | (bCaret && &c == pFocus  ? A_REVERSE
                                                                            : bCaret || e.bSelected ? A_BOLD
                                                                                                    : A_NORMAL);
                Cells cells;
                if (e.bHasCheck) {
                    const char* szBox = e.nCheck == BST_CHECKED ? "[x] " : e.nCheck == 2 ? "[-] " : "[ ] ";
                    cells = TextCells(szBox, a);
                }
                Cells text = TextCells(e.sText, a);
                cells.insert(cells.end(), text.begin(), text.end());
                // The caret's line is highlighted across the list.
                cells.insert(cells.begin(), Cell{L' ', a});
                while (CellsWidth(cells) < nInner - 3)
                    cells.push_back({L' ', a});
                Put(y + 1 + r, xIn + 1, cells, nInner - 3);
            }
            if (nEntries > nRows) {
                // Where the shown entries lie in the list: the thumb in the right border, and
                // the count below.
                const int nThumb = nTop * (nRows - 1) / std::max(1, nEntries - nRows);
                mvaddch(y + 1, xIn + nInner - 1, nTop > 0 ? ACS_UARROW : ACS_VLINE);
                mvaddch(y + nRows, xIn + nInner - 1, nTop + nRows < nEntries ? ACS_DARROW : ACS_VLINE);
                if (nRows > 2)
                    mvaddch(y + 1 + std::clamp(nThumb, 1, nRows - 2), xIn + nInner - 1, ACS_CKBOARD);
            }
            if (nEntries > 0) {
                const std::string sCount = " " + (nCaret >= 0 ? std::to_string(nCaret + 1) + "/" : std::string()) +
                                           std::to_string(nEntries) + " ";
                PutAscii(y + nRows + 1, xIn + nInner - 2 - static_cast<int>(sCount.size()), sCount.c_str(),
                         A_NORMAL, static_cast<int>(sCount.size()));
            }
            y += nRows + 2;
        } else if (IsEtchedLine(c)) {
            mvaddch(y, x0, ACS_LTEE);
            mvhline(y, x0 + 1, ACS_HLINE, nWidth - 2);
            mvaddch(y, x0 + nWidth - 1, ACS_RTEE);
            ++y;
        } else if (IsCheckBox(c)) {
            const attr_t a = dim | (c.bFocused ? A_REVERSE : A_NORMAL);
            Cells cells = TextCells(c.nCheck == BST_CHECKED ? "[x] " : c.nCheck == 2 ? "[-] " : "[ ] ", a);
            Cells text = TextCells(c.sText, a, true);
            cells.insert(cells.end(), text.begin(), text.end());
            Put(y, xIn, cells, nInner);
            ++y;
        } else {
            Put(y, xIn, TextCells(c.sText, dim, true), nInner);
            ++y;
        }
    }
    if (y0 + nHeight < LINES)
        PutAscii(LINES - 1, 0, "Space: check  Tab: next  Alt+letter: jump  Enter: OK  Esc: cancel", A_DIM, COLS);
    refresh();
    return true;
}

bool CTerminalWindowDriver::Available()
{
    if (!::isatty(STDIN_FILENO))
        return false;
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

CTerminalWindowDriver::CTerminalWindowDriver() = default;

CTerminalWindowDriver::~CTerminalWindowDriver() { EndScreen(); }

bool CTerminalWindowDriver::OpenScreen()
{
    if (m_pScreen)
        return true;
    if (!m_sScreenError.empty())
        return false;
    auto p = std::make_unique<Screen>();
    const char* szTerm = std::getenv("TERM");
    if (!szTerm || !*szTerm || std::strcmp(szTerm, "dumb") == 0) {
        m_sScreenError = "the terminal type (TERM) does not allow a full-screen dialog";
        return false;
    }
    p->pIn = std::fopen("/dev/tty", "re");
    p->pOut = std::fopen("/dev/tty", "we");
    if (!p->pIn || !p->pOut) {
        m_sScreenError = std::string("cannot open the terminal: ") + std::strerror(errno);
        if (p->pIn)
            std::fclose(p->pIn);
        if (p->pOut)
            std::fclose(p->pOut);
        return false;
    }
    // The terminal's character set only: numbers and dates keep the C conventions.
    const char* szOld = std::setlocale(LC_CTYPE, nullptr);
    p->sOldCType = szOld ? szOld : "C";
    std::setlocale(LC_CTYPE, "");
    p->bUtf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
    p->pScreen = ::newterm(nullptr, p->pOut, p->pIn);
    if (!p->pScreen) {
        m_sScreenError = std::string("the terminal type \"") + szTerm + "\" is not known";
        std::setlocale(LC_CTYPE, p->sOldCType.c_str());
        std::fclose(p->pIn);
        std::fclose(p->pOut);
        return false;
    }
    ::set_term(p->pScreen);
    ::raw();
    ::noecho();
    ::nonl();
    ::keypad(stdscr, TRUE);
    ::set_escdelay(25);
    ::curs_set(0);
    m_pScreen = std::move(p);
    return true;
}

void CTerminalWindowDriver::EndScreen()
{
    if (!m_pScreen)
        return;
    ::set_term(m_pScreen->pScreen);
    ::endwin();
    ::delscreen(m_pScreen->pScreen);
    std::fclose(m_pScreen->pIn);
    std::fclose(m_pScreen->pOut);
    std::setlocale(LC_CTYPE, m_pScreen->sOldCType.c_str());
    m_pScreen.reset();
}

void CTerminalWindowDriver::DialogOpened(HWND hDlg)
{
    m_hDialog = hDlg;
    OpenScreen();
}

void CTerminalWindowDriver::OnDialogClosing(HWND /*hDlg*/, INT_PTR /*nResult*/)
{
    m_hDialog = nullptr;
    EndScreen();
}

namespace {

struct Key {
    bool bEnd = false;       // no more input
    bool bFunction = false;  // nCode is a KEY_ code
    bool bAlt = false;       // wch came with Alt (Escape first)
    int nCode = 0;
    wchar_t wch = 0;
};

Key ReadKey()
{
    Key k;
    wint_t wch = 0;
    const int r = ::get_wch(&wch);
    if (r == ERR) {
        k.bEnd = true;
        return k;
    }
    if (r == KEY_CODE_YES) {
        k.bFunction = true;
        k.nCode = static_cast<int>(wch);
        return k;
    }
    k.wch = static_cast<wchar_t>(wch);
    if (k.wch == 27) {
        // Alt+letter comes as Escape and the letter at once; Escape alone is followed by nothing.
        ::timeout(30);
        wint_t next = 0;
        const int r2 = ::get_wch(&next);
        ::timeout(-1);
        if (r2 == OK && next != 27) {
            k.bAlt = true;
            k.wch = static_cast<wchar_t>(next);
        }
    }
    return k;
}

// The tab stops of the dialog in tab order.
std::vector<const ControlState*> TabStops(const DialogState& d)
{
    std::vector<const ControlState*> stops;
    for (const ControlState& c : d.controls)
        if (IsTabStop(c))
            stops.push_back(&c);
    return stops;
}

void FocusPrevious(const DialogState& d)
{
    const std::vector<const ControlState*> stops = TabStops(d);
    if (stops.empty())
        return;
    std::size_t n = 0;
    while (n < stops.size() && !stops[n]->bFocused)
        ++n;
    const std::size_t nPrev = n >= stops.size() || n == 0 ? stops.size() - 1 : n - 1;
    platform::SetFocus(stops[nPrev]->hWnd);
}

// As the dialog manager takes a mnemonic: a button is clicked; a label gives the focus to the
// next tab stop after it.
bool PressMnemonic(HWND hDlg, const DialogState& d, wchar_t wch)
{
    const auto wLower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wch)));
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const ControlState& c = d.controls[i];
        if (!c.bVisible || !c.bEnabled || MnemonicOf(c.sText) != wLower)
            continue;
        if (IsButton(c))
            return platform::ClickDialogButton(hDlg, c.nID);
        for (std::size_t k = i + 1; k < d.controls.size(); ++k)
            if (IsTabStop(d.controls[k])) {
                platform::SetFocus(d.controls[k].hWnd);
                return true;
            }
        return false;
    }
    return false;
}

// A letter in a list selects the next entry that begins with it, as a list box does.
bool SelectByLetter(HWND hDlg, const ControlState& list, wchar_t wch)
{
    const auto n = static_cast<int>(list.entries.size());
    const auto wLower = static_cast<wint_t>(std::towlower(static_cast<wint_t>(wch)));
    const int nFrom = list.nCaret < 0 ? 0 : list.nCaret + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (nFrom + k) % n;
        const std::wstring w = Utf8ToWide(platform::AnsiToUtf8(list.entries[static_cast<std::size_t>(i)].sText));
        if (!w.empty() && std::towlower(static_cast<wint_t>(w[0])) == wLower)
            return platform::SelectListEntry(hDlg, list.nID, i);
    }
    return false;
}

}  // namespace

bool CTerminalWindowDriver::NextInput(HWND hDlg)
{
    if (!OpenScreen())
        return false;
    for (;;) {
        DialogState d = platform::DescribeDialog(hDlg);
        if (!d.hWnd)
            return false;
        m_pScreen->dialog = d;
        m_pScreen->bHasDialog = true;
        m_pScreen->DrawDialog(d);
        // The list scrolls as it is shown.
        for (const ControlState& c : d.controls) {
            auto it = m_pScreen->listTops.find(c.nID);
            if (IsList(c) && it != m_pScreen->listTops.end() && it->second != c.nTopIndex && !c.entries.empty())
                platform::SendMessage(c.hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(it->second), 0);
        }
        const Key k = ReadKey();
        if (k.bEnd)
            return false;
        if (m_pScreen->bTooSmall) {
            // Nothing of the dialog is on the screen to act on: only cancelling, or a resize
            // that shows it again.
            if (!k.bFunction && (k.wch == 3 || (k.wch == 27 && !k.bAlt))) {
                platform::PressDialogKey(hDlg, VK_ESCAPE);
                return true;
            }
            if (!(k.bFunction && k.nCode == KEY_RESIZE))
                ::beep();
            continue;
        }
        const ControlState* pFocus = FocusedControl(d);
        const bool bInList = pFocus && IsList(*pFocus);
        if (k.bFunction) {
            switch (k.nCode) {
            case KEY_RESIZE:
                continue;
            case KEY_ENTER:
                platform::PressDialogKey(hDlg, VK_RETURN);
                return true;
            case KEY_BTAB:
                FocusPrevious(d);
                return true;
            case KEY_UP:
            case KEY_DOWN:
            case KEY_HOME:
            case KEY_END:
                if (bInList && pFocus->nCaret < 0 && k.nCode != KEY_END) {
                    // From the caret shown on the first entry.
                    const int nTo = k.nCode == KEY_DOWN && pFocus->entries.size() > 1 ? 1 : 0;
                    if (!pFocus->entries.empty())
                        platform::SelectListEntry(hDlg, pFocus->nID, nTo);
                    return true;
                }
                if (bInList) {
                    const UINT vk = k.nCode == KEY_UP     ? VK_UP
                                    : k.nCode == KEY_DOWN ? VK_DOWN
                                    : k.nCode == KEY_HOME ? VK_HOME
                                                          : VK_END;
                    platform::PressDialogKey(hDlg, vk);
                    return true;
                }
                if (k.nCode == KEY_UP) {
                    FocusPrevious(d);
                    return true;
                }
                if (k.nCode == KEY_DOWN) {
                    platform::PressDialogKey(hDlg, VK_TAB);
                    return true;
                }
                continue;
            case KEY_LEFT:
                if (!bInList) {
                    FocusPrevious(d);
                    return true;
                }
                continue;
            case KEY_RIGHT:
                if (!bInList) {
                    platform::PressDialogKey(hDlg, VK_TAB);
                    return true;
                }
                continue;
            case KEY_PPAGE:
            case KEY_NPAGE:
                if (bInList && !pFocus->entries.empty()) {
                    const int nPage = std::max(1, m_pScreen->listRows[pFocus->nID] - 1);
                    const int nCount = static_cast<int>(pFocus->entries.size());
                    const int nFrom = pFocus->nCaret < 0 ? 0 : pFocus->nCaret;
                    const int nTo = std::clamp(nFrom + (k.nCode == KEY_NPAGE ? nPage : -nPage), 0, nCount - 1);
                    platform::SelectListEntry(hDlg, pFocus->nID, nTo);
                    return true;
                }
                continue;
            default:
                continue;
            }
        }
        switch (k.wch) {
        case 27:
        case 3:  // Ctrl-C: the terminal is raw, so it cancels rather than kills
            if (!k.bAlt) {
                platform::PressDialogKey(hDlg, VK_ESCAPE);
                return true;
            }
            break;
        case L'\r':
        case L'\n':
            platform::PressDialogKey(hDlg, VK_RETURN);
            return true;
        case L'\t':
            platform::PressDialogKey(hDlg, VK_TAB);
            return true;
        case L' ':
            if (pFocus && !k.bAlt) {
                if (bInList && pFocus->nCaret < 0 && !pFocus->entries.empty())
                    platform::ToggleListEntryCheck(hDlg, pFocus->nID, 0);
                else
                    platform::PressDialogKey(hDlg, VK_SPACE);
                return true;
            }
            continue;
        default:
            break;
        }
        if (std::iswprint(static_cast<wint_t>(k.wch))) {
            if (!k.bAlt && bInList) {
                if (SelectByLetter(hDlg, *pFocus, k.wch))
                    return true;
                continue;
            }
            if (PressMnemonic(hDlg, d, k.wch))
                return true;
        }
        ::beep();
    }
}

int CTerminalWindowDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText,
                                          const std::string& sCaption, UINT uType)
{
    if (!OpenScreen()) {
        WriteMessageBox(std::cerr, sText, sCaption);
        return IDOK;
    }
    const bool bOkCancel = (uType & 0xF) == MB_OKCANCEL;
    bool bOnCancel = false;
    for (;;) {
        if (m_pScreen->bHasDialog)
            m_pScreen->DrawDialog(m_pScreen->dialog);
        else
            erase();
        // The text wrapped at spaces to the box's width; its own line breaks kept.
        const int nWidth = std::max(std::min(COLS - 2, 64), std::min(COLS, 20));
        const int nInner = nWidth - 4;
        std::vector<Cells> lines;
        Cells line;
        int nLineWidth = 0;
        std::size_t nLastSpace = std::string::npos;
        // The text line by line (Utf8ToWide shows a line break as a space).
        std::wstring wBreaks;
        const std::string sUtf8 = EscapeForTerminal(platform::AnsiToUtf8(sText), true);
        for (std::size_t nStart = 0;;) {
            const std::size_t nEnd = sUtf8.find('\n', nStart);
            wBreaks +=
                Utf8ToWide(sUtf8.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart));
            if (nEnd == std::string::npos)
                break;
            wBreaks += L'\n';
            nStart = nEnd + 1;
        }
        for (wchar_t ch : wBreaks) {
            if (ch == L'\n') {
                lines.push_back(line);
                line.clear();
                nLineWidth = 0;
                nLastSpace = std::string::npos;
                continue;
            }
            if (ch == L'\r')
                continue;
            line.push_back({ch, A_NORMAL});
            nLineWidth += line.back().Width();
            if (ch == L' ')
                nLastSpace = line.size() - 1;
            if (nLineWidth > nInner) {
                Cells rest;
                if (nLastSpace != std::string::npos) {
                    rest.assign(line.begin() + static_cast<std::ptrdiff_t>(nLastSpace) + 1, line.end());
                    line.resize(nLastSpace);
                } else {
                    rest.push_back(line.back());
                    line.pop_back();
                }
                lines.push_back(line);
                line = rest;
                nLineWidth = CellsWidth(line);
                nLastSpace = std::string::npos;
            }
        }
        lines.push_back(line);
        const int nMaxLines = std::max(1, LINES - 4);
        if (static_cast<int>(lines.size()) > nMaxLines)
            lines.resize(static_cast<std::size_t>(nMaxLines));
        const int nHeight = static_cast<int>(lines.size()) + 4;
        const int y0 = std::max(0, (LINES - nHeight) / 2);
        const int x0 = std::max(0, (COLS - nWidth) / 2);
        m_pScreen->Frame(y0, x0, nHeight, nWidth, TextCells(sCaption, A_BOLD));
        for (std::size_t i = 0; i < lines.size(); ++i)
            m_pScreen->Put(y0 + 1 + static_cast<int>(i), x0 + 2, lines[i], nInner);
        const char* szOk = "< OK >";
        const int yButtons = y0 + nHeight - 2;
        if (bOkCancel) {
            const int x = x0 + nWidth - 2 - 18;
            m_pScreen->PutAscii(yButtons, x, szOk, bOnCancel ? A_BOLD : A_REVERSE | A_BOLD, 6);
            m_pScreen->PutAscii(yButtons, x + 8, "[ Cancel ]", bOnCancel ? A_REVERSE : A_NORMAL, 10);
        } else {
            m_pScreen->PutAscii(yButtons, x0 + (nWidth - 6) / 2, szOk, A_REVERSE | A_BOLD, 6);
        }
        refresh();
        const Key k = ReadKey();
        if (k.bEnd)
            return bOkCancel ? IDCANCEL : IDOK;
        if (k.bFunction) {
            if (k.nCode == KEY_ENTER)
                return bOkCancel && bOnCancel ? IDCANCEL : IDOK;
            if (bOkCancel && (k.nCode == KEY_LEFT || k.nCode == KEY_RIGHT || k.nCode == KEY_BTAB))
                bOnCancel = !bOnCancel;
            continue;
        }
        if (k.wch == L'\r' || k.wch == L'\n' || k.wch == L' ')
            return bOkCancel && bOnCancel ? IDCANCEL : IDOK;
        if ((k.wch == 27 && !k.bAlt) || k.wch == 3)
            return bOkCancel ? IDCANCEL : IDOK;
        if (bOkCancel && k.wch == L'\t')
            bOnCancel = !bOnCancel;
        if (k.wch == L'o' || k.wch == L'O')
            return IDOK;
    }
}
