// Dialog template 2000 as the resource compiler made it from outlook/OutlookTasks.rc, against the
// template the Linux build carries as data: the two must describe the same dialog, field by
// field. On Linux the compiled resource file is made by the build (TASKCONV_OUTLOOK_RES; without
// a resource compiler the test is skipped); on Windows the resource is read from the built
// outlooktasks.dll itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "OutlookResources.h"
#ifdef _WIN32
#include "OutlookWindowScript.h"
#endif

namespace {

// A dialog resource read back: what both forms of the template (DIALOG and DIALOGEX) hold.
struct ParsedItem {
    DWORD dwStyle = 0;
    int nID = 0;
    std::string sClass;  // lower case; the predefined classes' ordinals named
    std::string sText;
    short x = 0, y = 0, cx = 0, cy = 0;
};
struct ParsedDialog {
    DWORD dwStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string sCaption;
    std::string sFontFace;
    WORD wPointSize = 0;
    std::vector<ParsedItem> items;
};

class CReader {
public:
    CReader(const std::vector<std::uint8_t>& data, size_t nStart, size_t nEnd)
        : m_data(data), m_pos(nStart), m_end(nEnd)
    {}

    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_pos; }
    void Align(size_t nFrom, size_t n)
    {
        while ((m_pos - nFrom) % n)
            ++m_pos;
    }
    WORD Word()
    {
        if (m_pos + 2 > m_end) {
            m_ok = false;
            return 0;
        }
        WORD w = static_cast<WORD>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return w;
    }
    DWORD Dword()
    {
        DWORD lo = Word();
        return lo | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    // A zero-terminated UTF-16 string, ASCII expected.
    std::string Text()
    {
        std::string s;
        for (WORD w = Word(); m_ok && w; w = Word())
            s += w < 0x80 ? static_cast<char>(w) : '?';
        return s;
    }
    // A string or an ordinal (0xFFFF then the number), as a name: the ordinal as "#n".
    std::string NameOrOrdinal()
    {
        WORD w = Word();
        if (w == 0xFFFF)
            return "#" + std::to_string(Word());
        m_pos -= 2;
        return Text();
    }

private:
    const std::vector<std::uint8_t>& m_data;
    size_t m_pos;
    size_t m_end;
    bool m_ok = true;
};

std::string ClassName(std::string s)
{
    static const char* const kOrdinals[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
    if (s.size() > 1 && s[0] == '#') {
        int n = std::stoi(s.substr(1)) - 0x80;
        return n >= 0 && n < 6 ? kOrdinals[n] : s;
    }
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return s;
}

std::optional<ParsedDialog> ParseDialog(const std::vector<std::uint8_t>& data, size_t nStart, size_t nEnd)
{
    ParsedDialog dlg;
    // The extended form starts with its version 1 and the signature 0xFFFF.
    CReader probe(data, nStart, nEnd);
    bool bEx = probe.Word() == 1 && probe.Word() == 0xFFFF;
    CReader r(data, bEx ? probe.Pos() : nStart, nEnd);
    if (bEx) {
        r.Dword();  // help id
        r.Dword();  // extended style
    }
    dlg.dwStyle = r.Dword();
    if (!bEx)
        r.Dword();
    WORD nItems = r.Word();
    dlg.x = r.Short(), dlg.y = r.Short(), dlg.cx = r.Short(), dlg.cy = r.Short();
    if (!r.NameOrOrdinal().empty() || !r.NameOrOrdinal().empty())
        return std::nullopt;  // no menu and no class of its own
    dlg.sCaption = r.Text();
    if (dlg.dwStyle & DS_SETFONT) {
        dlg.wPointSize = r.Word();
        if (bEx) {
            r.Word();  // weight
            r.Word();  // italic, character set
        }
        dlg.sFontFace = r.Text();
    }
    for (WORD i = 0; i < nItems && r.Ok(); ++i) {
        r.Align(nStart, 4);
        ParsedItem item;
        if (bEx)
            r.Dword();  // help id
        DWORD dwFirst = r.Dword(), dwSecond = r.Dword();
        item.dwStyle = bEx ? dwSecond : dwFirst;
        item.x = r.Short(), item.y = r.Short(), item.cx = r.Short(), item.cy = r.Short();
        item.nID = bEx ? static_cast<int>(r.Dword()) : static_cast<short>(r.Word());
        item.sClass = ClassName(r.NameOrOrdinal());
        item.sText = r.NameOrOrdinal();
        WORD nExtra = r.Word();
        for (WORD b = 0; b < nExtra; ++b)
            r.Word();
        dlg.items.push_back(item);
    }
    if (!r.Ok())
        return std::nullopt;
    return dlg;
}

#ifndef _WIN32
// The dialog nID of a compiled resource file: entries of a size, a header size, a type, a name and
// the rest of the header, each entry aligned to 4 bytes.
std::optional<ParsedDialog> FindDialogInResFile(const std::vector<std::uint8_t>& data, WORD nID)
{
    size_t pos = 0;
    while (pos + 8 <= data.size()) {
        CReader head(data, pos, data.size());
        DWORD nDataSize = head.Dword(), nHeaderSize = head.Dword();
        std::string sType = head.NameOrOrdinal(), sName = head.NameOrOrdinal();
        size_t nData = pos + nHeaderSize;
        if (!head.Ok() || nData + nDataSize > data.size())
            return std::nullopt;
        if (sType == "#5" && sName == "#" + std::to_string(nID))
            return ParseDialog(data, nData, nData + nDataSize);
        pos = (nData + nDataSize + 3) & ~size_t{3};
    }
    return std::nullopt;
}
#endif

TEST(DialogResource, CompiledScriptEqualsTheTemplateData)
{
#ifdef _WIN32
    std::vector<std::uint8_t> data = wintest::LoadDialogResource("outlooktasks.dll", IDD_OUTLOOKIMPORT_DIALOG);
    ASSERT_FALSE(data.empty()) << "outlooktasks.dll beside the test program has no dialog 2000";
    std::optional<ParsedDialog> dlg = ParseDialog(data, 0, data.size());
    ASSERT_TRUE(dlg) << "dialog 2000 of outlooktasks.dll cannot be read";
#else
    const char* szRes = TASKCONV_OUTLOOK_RES;
    if (!*szRes)
        GTEST_SKIP() << "no resource compiler was found to compile outlook/OutlookTasks.rc";
    std::ifstream in(szRes, std::ios::binary);
    ASSERT_TRUE(in) << szRes;
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    std::optional<ParsedDialog> dlg = FindDialogInResFile(data, IDD_OUTLOOKIMPORT_DIALOG);
    ASSERT_TRUE(dlg) << "no readable dialog 2000 in " << szRes;
#endif

    const platform::DialogTemplate& t = g_outlookImportDialog;
    EXPECT_EQ(t.nResourceID, IDD_OUTLOOKIMPORT_DIALOG);
    EXPECT_EQ(dlg->dwStyle, t.dwStyle);
    EXPECT_EQ(dlg->x, t.x);
    EXPECT_EQ(dlg->y, t.y);
    EXPECT_EQ(dlg->cx, t.cx);
    EXPECT_EQ(dlg->cy, t.cy);
    EXPECT_EQ(dlg->sCaption, t.szCaption);
    EXPECT_EQ(dlg->sFontFace, t.szFontFace);
    EXPECT_EQ(dlg->wPointSize, t.wPointSize);
    ASSERT_EQ(dlg->items.size(), t.nItems);
    for (size_t i = 0; i < t.nItems; ++i) {
        const platform::DialogItemTemplate& want = t.pItems[i];
        const ParsedItem& got = dlg->items[i];
        SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(want.nID) + ")");
        EXPECT_EQ(got.nID, want.nID);
        EXPECT_EQ(got.sClass, want.szClass);
        EXPECT_EQ(got.sText, want.szText);
        EXPECT_EQ(got.dwStyle, want.dwStyle) << std::hex << got.dwStyle << " vs " << want.dwStyle;
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

}  // namespace
