#include "CodePage.h"
#include "GdiDevice.h"
#include "GdiText.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace platform;
using rastertest::CRaster;

namespace {

// The dialog font of the templates: "MS Sans Serif" 8 points at 96 dpi.
class DialogFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rastertest::HaveDialogFace())
            GTEST_SKIP() << "the dialog face (ms_sans_serif.ttf of fonts-wine) is not installed";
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
    // The metric-compatible face's 13-pixel strike: the platform's dialog font at 8 points,
    // 13 high (11 above the baseline, 2 internal leading), base units 6 x 13.
    EXPECT_EQ(13, tm.tmHeight);
    EXPECT_EQ(11, tm.tmAscent);
    EXPECT_EQ(2, tm.tmDescent);
    EXPECT_EQ(2, tm.tmInternalLeading);
    EXPECT_EQ(0, tm.tmExternalLeading);
    EXPECT_EQ(5, tm.tmAveCharWidth);
    SIZE base{};
    ASSERT_TRUE(GetFontDialogBaseUnits(r.Dc(), &base));
    SIZE ok{};
    ASSERT_TRUE(GetTextExtentPoint32(r.Dc(), "OK", 2, &ok));
    SIZE alpha{};
    GetTextExtentPoint32(r.Dc(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &alpha);
    EXPECT_EQ(323, alpha.cx);
    EXPECT_EQ(6, base.cx);  // (323 / 26 + 1) / 2
    EXPECT_EQ(13, base.cy);
    EXPECT_EQ(15, ok.cx);
    EXPECT_EQ(13, ok.cy);
    LONG nUnits = GetDialogBaseUnits();
    EXPECT_EQ(base.cx, LOWORD(nUnits));
    EXPECT_EQ(base.cy, HIWORD(nUnits));
}

TEST_F(DialogFontTest, MapDialogRectUsesTheBaseUnits)
{
    // The task list of the selection dialog: 7, 18, 236 x 122 dialog units.
    RECT rc{7, 18, 7 + 236, 18 + 122};
    ASSERT_TRUE(MapDialogRect(&rc, 6, 13));
    EXPECT_EQ(11, rc.left);     // 7 * 6 / 4 = 10.5, halves away from zero
    EXPECT_EQ(29, rc.top);      // 18 * 13 / 8 = 29.25
    EXPECT_EQ(365, rc.right);   // 243 * 6 / 4 = 364.5
    EXPECT_EQ(228, rc.bottom);  // 140 * 13 / 8 = 227.5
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

namespace {

// What a label in one script draws with the dialog font: its ink, where it lies and whether it is
// the missing-glyph box, each compared with drawings of the same font.
struct Drawing {
    std::unique_ptr<CRaster> pRaster;
    int nWidth = 0;  // GetTextExtentPoint32
    int nInk = 0;    // pixels not white
    int nColoured = 0;
    int nInkLeft = 1 << 30, nInkRight = -1;
};

constexpr int kCanvasWidth = 160, kCanvasHeight = 20, kOrigin = 8;

Drawing Draw(HFONT hFont, const char* szUtf8)
{
    Drawing d;
    d.pRaster = std::make_unique<CRaster>(kCanvasWidth, kCanvasHeight);
    HDC hdc = d.pRaster->Dc();
    SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32(hdc, szUtf8, static_cast<int>(std::strlen(szUtf8)), &s));
    d.nWidth = s.cx;
    RECT rc{kOrigin, 2, kCanvasWidth, kCanvasHeight};
    DrawText(hdc, szUtf8, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            COLORREF cr = d.pRaster->At(x, y);
            if (cr == RGB(255, 255, 255))
                continue;
            ++d.nInk;
            d.nInkLeft = std::min(d.nInkLeft, x);
            d.nInkRight = std::max(d.nInkRight, x);
            int r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
            d.nColoured += std::max({r, g, b}) - std::min({r, g, b}) > 60;
        }
    return d;
}

// Pixels differing by more than 64 in a channel between two drawings, in columns [x0, x1) of a and
// the same columns shifted by dx in b.
int Differing(const Drawing& a, const Drawing& b, int x0, int x1, int dx = 0)
{
    int n = 0;
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = std::max(0, x0); x < std::min(kCanvasWidth, x1); ++x) {
            int xb = x + dx;
            COLORREF ca = a.pRaster->At(x, y);
            COLORREF cb = xb >= 0 && xb < kCanvasWidth ? b.pRaster->At(xb, y) : RGB(255, 255, 255);
            n += std::abs(GetRValue(ca) - GetRValue(cb)) > 64 || std::abs(GetGValue(ca) - GetGValue(cb)) > 64 ||
                 std::abs(GetBValue(ca) - GetBValue(cb)) > 64;
        }
    return n;
}

class ScriptTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!rastertest::HaveFont())
            GTEST_SKIP() << "no face for the dialog font is installed";
        // The labels are UTF-8: the system library reads its code page once, when it first
        // converts text, which in a test process of its own (as ctest runs them) is below.
        ::setenv(CODEPAGE_ENVIRONMENT_VARIABLE, "65001", 1);
        m_hFont = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
        ASSERT_NE(nullptr, m_hFont);
        CRaster r(4, 4);
        SelectObject(r.Dc(), m_hFont);
        SIZE e{}, a{}, b{};
        GetTextExtentPoint32(r.Dc(), "\xC3\xA9", 2, &e);
        GetTextExtentPoint32(r.Dc(), "\xC3", 1, &a);
        GetTextExtentPoint32(r.Dc(), "\xA9", 1, &b);
        if (e.cx == a.cx + b.cx)
            GTEST_SKIP() << "this process's code page was fixed before the test (run it alone, as ctest does)";
    }
    void TearDown() override
    {
        if (m_hFont) {
            EXPECT_TRUE(DeleteObject(m_hFont));
        }
    }
    HFONT m_hFont = nullptr;
};

}  // namespace

// Each script is drawn from some installed font, not as the missing-glyph box (U+0378 is unassigned,
// no font has it), with ink where the text was measured to be: measuring and drawing agree.
TEST_F(ScriptTextTest, EachScriptIsDrawnNotTofuAndWhereItWasMeasured)
{
    struct Case {
        const char* szScript;
        const char* szText;  // three characters
        char32_t chProbe;    // one of them, to see whether a font for the script is installed
        bool bColour;
    } const cases[] = {
        {"Latin", "Ab\xC3\xA9", U'A', false},
        {"CJK", "\xE6\xBC\xA2\xE5\xAD\x97\xE4\xB8\xAD", U'\u6F22', false},
        {"Hangul", "\xED\x95\x9C\xEA\xB8\x80\xEB\x82\xA0", U'\uD55C', false},
        {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xF0\x9F\x91\x8D", U'\U0001F600', true},
        {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x9D", U'\u05E9', false},
        {"Arabic", "\xD8\xB3\xD9\x84\xD9\x85", U'\u0633', false},
    };
    const Drawing tofu = Draw(m_hFont, "\xCD\xB8\xCD\xB8\xCD\xB8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szScript);
        if (!rastertest::InstalledFontHas(c.chProbe, c.bColour)) {
            std::printf("[  SKIPPED ] %s: no installed font has U+%04X\n", c.szScript,
                        static_cast<unsigned>(c.chProbe));
            continue;
        }
        const Drawing d = Draw(m_hFont, c.szText);
        EXPECT_GE(d.nInk, 15) << "three characters leave ink";
        EXPECT_GT(Differing(d, tofu, 0, kCanvasWidth), 15) << "not the missing-glyph boxes";
        // The ink starts at the origin and ends within the measured width (a pixel of overhang).
        EXPECT_GE(d.nInkLeft, kOrigin - 1);
        EXPECT_LE(d.nInkRight, kOrigin + d.nWidth + 1);
        EXPECT_GE(d.nInkRight, kOrigin + d.nWidth * 2 / 3) << "the ink fills the measured width";
        RECT rc{0, 0, 1000, 100};
        CRaster calc(4, 4);
        SelectObject(calc.Dc(), m_hFont);
        DrawText(calc.Dc(), c.szText, -1, &rc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
        EXPECT_EQ(d.nWidth, rc.right) << "DT_CALCRECT measures as GetTextExtentPoint32 does";
        if (c.bColour)
            EXPECT_GE(d.nColoured, 20) << "emoji are drawn in their colours, whatever the text colour";
        else
            EXPECT_EQ(d.nColoured, 0) << "text is drawn in the text colour";
    }
}

// Hebrew runs right to left: the first letter (in memory) is drawn rightmost.
TEST_F(ScriptTextTest, HebrewIsDrawnRightToLeft)
{
    if (!rastertest::InstalledFontHas(U'\u05E9'))
        GTEST_SKIP() << "no installed font has Hebrew";
    const char* szWord = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shin lamed vav final-mem
    const Drawing word = Draw(m_hFont, szWord), shin = Draw(m_hFont, "\xD7\xA9"), mem = Draw(m_hFont, "\xD7\x9D");
    ASSERT_GT(shin.nInk, 0);
    // Shin alone, shifted to the word's right end, covers the word's last columns; final mem alone
    // covers its first ones. Left to right it would be the other way round.
    int nRightShift = word.nWidth - shin.nWidth;
    EXPECT_LE(Differing(shin, word, kOrigin, kOrigin + shin.nWidth, nRightShift), 2);
    EXPECT_LE(Differing(mem, word, kOrigin, kOrigin + mem.nWidth), 2);
    EXPECT_GT(Differing(shin, word, kOrigin, kOrigin + shin.nWidth), 5) << "shin is not at the left";
    // In a Latin line the Hebrew word keeps its order and the Latin stays left to right around it.
    const Drawing mixed = Draw(m_hFont, (std::string("ab ") + szWord).c_str());
    const Drawing ab = Draw(m_hFont, "ab ");
    EXPECT_LE(Differing(ab, mixed, kOrigin, kOrigin + ab.nWidth), 2);
    EXPECT_LE(Differing(word, mixed, kOrigin, kOrigin + word.nWidth, ab.nWidth), 2);
}

// Arabic letters are joined: the word differs from its letters drawn alone and laid side by side
// right to left, and is narrower or as wide (joined forms are no wider than isolated ones).
TEST_F(ScriptTextTest, ArabicIsJoined)
{
    if (!rastertest::InstalledFontHas(U'\u0633'))
        GTEST_SKIP() << "no installed font has Arabic";
    const char* const szLetters[] = {"\xD8\xB3", "\xD9\x84", "\xD8\xA7", "\xD9\x85"};  // seen lam alef meem
    std::string sWord;
    for (const char* sz : szLetters)
        sWord += sz;
    const Drawing word = Draw(m_hFont, sWord.c_str());
    // The isolated letters, the first rightmost, drawn into one raster.
    auto side = std::make_unique<CRaster>(kCanvasWidth, kCanvasHeight);
    SelectObject(side->Dc(), m_hFont);
    SetBkMode(side->Dc(), TRANSPARENT);
    int nTotal = 0;
    std::vector<int> vecWidths;
    for (const char* sz : szLetters) {
        SIZE s{};
        GetTextExtentPoint32(side->Dc(), sz, static_cast<int>(std::strlen(sz)), &s);
        vecWidths.push_back(s.cx);
        nTotal += s.cx;
    }
    int x = kOrigin + nTotal;
    for (size_t i = 0; i < std::size(szLetters); ++i) {
        x -= vecWidths[i];
        RECT rc{x, 2, kCanvasWidth, kCanvasHeight};
        DrawText(side->Dc(), szLetters[i], -1, &rc, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    }
    Drawing isolated;
    isolated.pRaster = std::move(side);
    EXPECT_GT(word.nInk, 20);
    EXPECT_LE(word.nWidth, nTotal);
    EXPECT_GT(Differing(word, isolated, 0, kCanvasWidth), 10) << "the letters are joined";
}

// A sequence joined by zero-width joiners, and a letter with a combining accent, are each drawn
// from one face as one cluster: the family is one emoji wide, the accent takes no room of its own.
TEST_F(ScriptTextTest, JoinedSequencesTakeTheRoomOfOneCharacter)
{
    CRaster r(4, 4);
    SelectObject(r.Dc(), m_hFont);
    auto width = [&](const char* sz) {
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32(r.Dc(), sz, static_cast<int>(std::strlen(sz)), &s));
        return static_cast<int>(s.cx);
    };
    EXPECT_EQ(width("e\xCC\x81"), width("e")) << "U+0301 is placed over the e";
    // q with a tilde has no precomposed character: drawn from a face with both, as one cluster,
    // the tilde inked above the q and no missing-glyph box beside it.
    const Drawing q = Draw(m_hFont, "q"), qTilde = Draw(m_hFont, "q\xCC\x83"), box = Draw(m_hFont, "\xCD\xB8");
    EXPECT_LT(qTilde.nWidth, q.nWidth + box.nWidth / 2 + 1);
    int nQTop = kCanvasHeight, nTildeTop = kCanvasHeight;
    for (int y = kCanvasHeight - 1; y >= 0; --y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            if (q.pRaster->At(x, y) != RGB(255, 255, 255))
                nQTop = y;
            if (qTilde.pRaster->At(x, y) != RGB(255, 255, 255))
                nTildeTop = y;
        }
    EXPECT_LT(nTildeTop + 1, nQTop) << "the tilde is drawn above the q";
    if (!rastertest::InstalledFontHas(U'\U0001F468', true))
        GTEST_SKIP() << "no colour emoji font is installed";
    const int nMan = width("\xF0\x9F\x91\xA8");
    ASSERT_GT(nMan, 0);
    // man ZWJ woman ZWJ girl
    EXPECT_EQ(width("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), nMan);
}

// The line of every script as a golden picture, within 8 per channel: the placement of the runs and
// glyphs stays as it was checked.
TEST_F(ScriptTextTest, AMixedLineMatchesItsGoldenPicture)
{
    for (char32_t ch : {U'\u6F22', U'\u05E9', U'\u0633'})
        if (!rastertest::InstalledFontHas(ch))
            GTEST_SKIP() << "a font of the line's scripts is not installed";
    if (!rastertest::HaveDialogFace() || !rastertest::InstalledFontHas(U'\U0001F600', true))
        GTEST_SKIP() << "the dialog face or a colour emoji font is not installed";
    CRaster r(240, 18);
    SelectObject(r.Dc(), m_hFont);
    SetBkMode(r.Dc(), TRANSPARENT);
    RECT rc{2, 2, 238, 18};
    DrawText(r.Dc(),
             "&Tasks \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
             "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 e\xCC\x81",
             -1, &rc, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(std::string(), rastertest::CompareWithGolden(r, "text-scripts", 8));
}
