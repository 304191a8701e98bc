/*
 * Loads the theme library at run time and checks its switches, the sizes it answers for a check
 * box and the pixels it draws. Every function is reached through a pointer looked up by name, so
 * the tests go the same way as a program that binds the library itself. The fixture loads the
 * library for each test and clears the two environment variables before and after. A theme handle
 * has to be opened before sizes or drawing can be asked for, and is refused once closed.
 */
#include "DynamicLibrary.h"
#include "GdiDevice.h"
#include "RasterTestSupport.h"
#include "UxTheme.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using rastertest::CRaster;

namespace {

// The library as a caller binds it: by Windows name, each function looked up when called.
class UxThemeTest : public ::testing::Test {
protected:
    // The variables are cleared first, so that settings from the caller's environment cannot
    // change the defaults the tests expect.
    void SetUp() override
    {
        unsetenv("TASKCONV_UXTHEME_ACTIVE");
        unsetenv("TASKCONV_UXTHEME_APPPROPS");
        m_hLib = LoadLibraryA("UxTheme.dll");
        ASSERT_NE(nullptr, m_hLib);
    }
    void TearDown() override
    {
        unsetenv("TASKCONV_UXTHEME_ACTIVE");
        unsetenv("TASKCONV_UXTHEME_APPPROPS");
        FreeLibrary(m_hLib);
    }
    // Nothing checks that T fits the function, so the type must be the one that belongs to the
    // name. A name that is not found gives null, which is why the tests assert the pointers before
    // calling them.
    template <class T>
    T Fn(const char* szName)
    {
        return reinterpret_cast<T>(GetProcAddress(m_hLib, szName));
    }
    HTHEME OpenButton() { return Fn<PFNOPENTHEMEDATA>("OpenThemeData")(nullptr, u"Button"); }

    HMODULE m_hLib = nullptr;
};

}  // namespace

TEST_F(UxThemeTest, SwitchesTurnStylesAndControlThemingOff)
{
    auto pActive = Fn<PFNISTHEMEACTIVE>("IsThemeActive");
    auto pProps = Fn<PFNGETTHEMEAPPPROPERTIES>("GetThemeAppProperties");
    ASSERT_TRUE(pActive && pProps);
    EXPECT_TRUE(pActive());
    EXPECT_TRUE(pProps() & STAP_ALLOW_CONTROLS);
    // The pointers were fetched before this change, so the switch has to be read at each call and
    // not once at loading.
    setenv("TASKCONV_UXTHEME_APPPROPS", "0", 1);
    EXPECT_EQ(0u, pProps());
    // 1 is a flag other than STAP_ALLOW_CONTROLS, so the value is taken as a set of bits and not
    // as a plain on or off.
    setenv("TASKCONV_UXTHEME_APPPROPS", "1", 1);
    EXPECT_FALSE(pProps() & STAP_ALLOW_CONTROLS);
    setenv("TASKCONV_UXTHEME_ACTIVE", "0", 1);
    EXPECT_FALSE(pActive());
    EXPECT_EQ(nullptr, OpenButton()) << "no theme while styles are off";
}

TEST_F(UxThemeTest, OpensTheButtonClassOnlyAndAnswersItsTrueCheckSize)
{
    auto pOpen = Fn<PFNOPENTHEMEDATA>("OpenThemeData");
    auto pClose = Fn<PFNCLOSETHEMEDATA>("CloseThemeData");
    auto pSize = Fn<PFNGETTHEMEPARTSIZE>("GetThemePartSize");
    ASSERT_TRUE(pOpen && pClose && pSize);
    EXPECT_EQ(nullptr, pOpen(nullptr, u"EDIT"));
    EXPECT_EQ(nullptr, pOpen(nullptr, nullptr));
    // The name may be a list parted by semicolons. EDIT alone has no theme, so the search goes on
    // to BUTTON, and upper or lower case does not matter.
    HTHEME hTheme = pOpen(nullptr, u"Edit;BUTTON");
    ASSERT_NE(nullptr, hTheme);
    SIZE size{};
    // Results are HRESULTs: zero or more is success, below zero is failure.
    EXPECT_GE(pSize(hTheme, nullptr, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_TRUE, &size), 0);
    EXPECT_EQ(15, size.cx) << "not the classic 13";
    EXPECT_EQ(15, size.cy);
    // The size kind and the state both show in the answer.
    EXPECT_GE(pSize(hTheme, nullptr, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_MIN, &size), 0);
    EXPECT_EQ(13, size.cx);
    EXPECT_GE(pSize(hTheme, nullptr, BP_CHECKBOX, CBS_CHECKEDNORMAL, nullptr, TS_TRUE, &size), 0);
    EXPECT_EQ(16, size.cx);
    // Of the button class, the push button part has no size to give; the next line shows that a
    // null result pointer is refused too.
    EXPECT_LT(pSize(hTheme, nullptr, BP_PUSHBUTTON, 1, nullptr, TS_TRUE, &size), 0);
    EXPECT_LT(pSize(hTheme, nullptr, BP_CHECKBOX, 1, nullptr, TS_TRUE, nullptr), 0);
    EXPECT_EQ(0, pClose(hTheme));
    EXPECT_LT(pClose(hTheme), 0) << "closed already";
    EXPECT_LT(pSize(hTheme, nullptr, BP_CHECKBOX, 1, nullptr, TS_TRUE, &size), 0);
}

TEST_F(UxThemeTest, DrawsTheStyledBoxInBothStatesAtItsTrueSize)
{
    auto pDraw = Fn<PFNDRAWTHEMEBACKGROUND>("DrawThemeBackground");
    ASSERT_NE(nullptr, pDraw);
    HTHEME hTheme = OpenButton();
    ASSERT_NE(nullptr, hTheme);
    // Two cells of 15 + 2 margin on the mask colour, as a check image strip is rendered.
    constexpr COLORREF kMask = RGB(255, 0, 0);
    CRaster strip(34, 17, kMask);
    RECT rc{1, 1, 16, 16};
    // Both states are drawn side by side, the rectangle moving on by one cell of 17 pixels.
    for (int nState : {CBS_UNCHECKEDNORMAL, CBS_CHECKEDNORMAL}) {
        EXPECT_EQ(0, pDraw(hTheme, strip.Dc(), BP_CHECKBOX, nState, &rc, nullptr));
        rc.left += 17;
        rc.right += 17;
    }
    for (int nCell = 0; nCell < 2; ++nCell) {
        RECT rcCell{nCell * 17, 0, nCell * 17 + 17, 17};
        RECT rcBox{rcCell.left + 1, 1, rcCell.left + 16, 16};
        // Mask pixels in the cell less those in the box leaves the margin alone: 289 - 225 = 64.
        int nMaskAround = strip.Count(kMask, rcCell) - strip.Count(kMask, rcBox);
        EXPECT_EQ(17 * 17 - 15 * 15, nMaskAround) << "the margin stays in the mask colour";
        // The outermost ring of the box is left out of this check; only what lies within it has to
        // be opaque.
        EXPECT_EQ(0, strip.Count(kMask, RECT{rcBox.left + 1, 2, rcBox.right - 1, 15})) << "the face is opaque";
    }
    // The checked box differs from the unchecked one by its mark, inside the frame.
    int nDifferent = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            if (strip.At(x, y) != strip.At(x + 17, y)) {
                ++nDifferent;
                // The box covers 1 to 15, so 2 to 14 is the part within its one-pixel frame.
                EXPECT_TRUE(x > 1 && x < 15 && y > 1 && y < 15) << x << "," << y;
            }
    EXPECT_GT(nDifferent, 10);
    EXPECT_EQ(std::string(), rastertest::CompareWithGolden(strip, "uxtheme-checkbox-strip", 2));

    // A clip rectangle limits the drawing; bad arguments change nothing.
    CRaster clipped(17, 17, kMask);
    RECT rcBox{1, 1, 16, 16}, rcClip{0, 0, 8, 17};
    EXPECT_EQ(0, pDraw(hTheme, clipped.Dc(), BP_CHECKBOX, CBS_CHECKEDNORMAL, &rcBox, &rcClip));
    // The clip ends at column 8, so the nine columns from there on, 153 pixels, must still be
    // mask.
    EXPECT_EQ(17 * 9, clipped.Count(kMask, RECT{8, 0, 17, 17}));
    EXPECT_LT(pDraw(hTheme, clipped.Dc(), BP_CHECKBOX, 0, &rcBox, nullptr), 0);
    EXPECT_LT(pDraw(hTheme, nullptr, BP_CHECKBOX, 1, &rcBox, nullptr), 0);
    // The pointer is valid memory but no device context, so the call has to recognise its own
    // handles and not just test for null.
    EXPECT_LT(pDraw(hTheme, reinterpret_cast<HDC>(&rcBox), BP_CHECKBOX, 1, &rcBox, nullptr), 0) << "not a DC";
    EXPECT_LT(pDraw(nullptr, clipped.Dc(), BP_CHECKBOX, 1, &rcBox, nullptr), 0);
    Fn<PFNCLOSETHEMEDATA>("CloseThemeData")(hTheme);
}
