#include "GdiDevice.h"
#include "GdiText.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using rastertest::CRaster;

namespace {

// The dialog font of the templates: "MS Sans Serif" 8 points at 96 dpi.
class DialogFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rastertest::HaveFont())
            GTEST_SKIP() << "DejaVu Sans is not installed";
        m_hFont = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        ASSERT_NE(nullptr, m_hFont);
    }
    void TearDown() override
    {
        if (m_hFont) {
            EXPECT_TRUE(DeleteObject(m_hFont));
        }
    }
    HGDIOBJ Select(const CRaster& r) { return SelectObject(r.Dc(), m_hFont); }

    HFONT m_hFont = nullptr;
};

}  // namespace

TEST_F(DialogFontTest, MetricsAndDialogBaseUnitsAreStable)
{
    CRaster r(4, 4);
    Select(r);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetrics(r.Dc(), &tm));
    // DejaVu Sans at 11 pixels: a little larger than the font it stands in for (13 high, 6 wide
    // base units), so dialogs come out slightly larger.
    EXPECT_EQ(14, tm.tmHeight);
    EXPECT_EQ(11, tm.tmAscent);
    EXPECT_EQ(3, tm.tmDescent);
    EXPECT_EQ(0, tm.tmExternalLeading);
    EXPECT_EQ(6, tm.tmAveCharWidth);
    SIZE base{};
    ASSERT_TRUE(GetFontDialogBaseUnits(r.Dc(), &base));
    SIZE ok{};
    ASSERT_TRUE(GetTextExtentPoint32(r.Dc(), "OK", 2, &ok));
    SIZE alpha{};
    GetTextExtentPoint32(r.Dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alpha);
    EXPECT_EQ(359, alpha.cx);
    EXPECT_EQ(7, base.cx);  // (359 / 26 + 1) / 2
    EXPECT_EQ(14, base.cy);
    EXPECT_EQ(16, ok.cx);
    EXPECT_EQ(14, ok.cy);
    LONG nUnits = GetDialogBaseUnits();
    EXPECT_EQ(base.cx, LOWORD(nUnits));
    EXPECT_EQ(base.cy, HIWORD(nUnits));
}

TEST_F(DialogFontTest, MapDialogRectUsesTheBaseUnits)
{
    // The task list of the selection dialog: 7, 18, 236 x 122 dialog units.
    RECT rc{7, 18, 7 + 236, 18 + 122};
    ASSERT_TRUE(MapDialogRect(&rc, 7, 14));
    EXPECT_EQ(12, rc.left);     // 7 * 7 / 4 = 12.25
    EXPECT_EQ(32, rc.top);      // 18 * 14 / 8 = 31.5, halves away from zero
    EXPECT_EQ(425, rc.right);   // 243 * 7 / 4 = 425.25
    EXPECT_EQ(245, rc.bottom);  // 140 * 14 / 8
}

TEST_F(DialogFontTest, MnemonicUnderlinesItsCharacterOnly)
{
    CRaster plain(80, 16), marked(80, 16), doubled(80, 16), noprefix(80, 16);
    RECT rc{0, 0, 80, 16};
    for (CRaster* p : {&plain, &marked, &doubled, &noprefix}) {
        Select(*p);
        SetBkMode(p->Dc(), TRANSPARENT);
    }
    DrawText(plain.Dc(), "Select", -1, &rc, DT_LEFT | DT_SINGLELINE);
    DrawText(marked.Dc(), "&Select", -1, &rc, DT_LEFT | DT_SINGLELINE);
    DrawText(doubled.Dc(), "A&&B", -1, &rc, DT_LEFT | DT_SINGLELINE);
    DrawText(noprefix.Dc(), "A&B", -1, &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    TEXTMETRICA tm{};
    GetTextMetrics(plain.Dc(), &tm);
    SIZE s{};
    GetTextExtentPoint32(plain.Dc(), "S", 1, &s);
    int nDifferent = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x)
            if (plain.At(x, y) != marked.At(x, y)) {
                ++nDifferent;
                EXPECT_EQ(tm.tmAscent + 1, y) << "the underline sits one pixel under the baseline";
                EXPECT_LT(x, s.cx) << "only the mnemonic character is underlined";
            }
    EXPECT_EQ(s.cx, nDifferent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(noprefix.At(x, y), doubled.At(x, y)) << "\"&&\" draws one '&'";
}

TEST_F(DialogFontTest, DrawTextPlacesAndMeasures)
{
    CRaster r(60, 30);
    Select(r);
    RECT rc{5, 0, 60, 30};
    int nHeight = DrawText(r.Dc(), "&OK", -1, &rc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    SIZE s{};
    GetTextExtentPoint32(r.Dc(), "OK", 2, &s);
    EXPECT_EQ(s.cy, nHeight);
    EXPECT_EQ(5 + s.cx, rc.right) << "the prefix takes no room";
    EXPECT_EQ(r.Count(RGB(255, 255, 255)), 60 * 30) << "DT_CALCRECT draws nothing";

    // Vertically centred: the ink lies in the middle band; opaque mode fills the cell.
    RECT rcBox{0, 0, 60, 30};
    SetBkColor(r.Dc(), RGB(0, 255, 0));
    DrawText(r.Dc(), "OK", -1, &rcBox, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    int nTop = (30 - s.cy) / 2, nLeft = (60 - s.cx) / 2;
    EXPECT_EQ(RGB(0, 255, 0), r.At(nLeft, nTop));
    EXPECT_EQ(RGB(255, 255, 255), r.At(nLeft - 1, nTop));
    EXPECT_EQ(RGB(255, 255, 255), r.At(nLeft, nTop - 1));
    EXPECT_EQ(0, r.Count(RGB(0, 255, 0), RECT{0, nTop + s.cy, 60, 30}));

    EXPECT_FALSE(GetTextExtentPoint32(nullptr, "x", 1, &s));
    EXPECT_EQ(0, DrawText(r.Dc(), nullptr, -1, &rcBox, 0));
}
