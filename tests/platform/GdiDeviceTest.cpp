/*
 * Checks the drawing layer by painting into small rasters, or into a frame buffer the test owns,
 * and reading back pixel counts and single colours. The expected counts are areas worked out by
 * hand, so a changed raster size or rectangle changes the numbers too. Objects a test creates are
 * put back out of the DC before they are deleted. The window surface resolver outlives the call
 * that sets it, so the test that installs one removes it again.
 */
#include "GdiDevice.h"
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using rastertest::CRaster;

TEST(GdiDeviceTest, FillRectPaintsItsRectangleOnlyAndClipsAtTheBitmap)
{
    CRaster r(8, 6, RGB(0, 0, 255));
    HBRUSH hRed = CreateSolidBrush(RGB(255, 0, 0));
    RECT rc{2, 1, 5, 3};
    EXPECT_EQ(1, FillRect(r.Dc(), &rc, hRed));
    // 3 columns (2 to 4) by 2 rows (1 and 2): the right and bottom edges are left out.
    EXPECT_EQ(6, r.Count(RGB(255, 0, 0)));
    EXPECT_EQ(6, r.Count(RGB(255, 0, 0), rc));
    RECT rcOut{-5, 4, 100, 100};  // clipped, never written outside
    FillRect(r.Dc(), &rcOut, hRed);
    // The clipped part is 8 columns by rows 4 and 5, 16 pixels, and shares none with the first
    // rectangle, so the counts add.
    EXPECT_EQ(6 + 16, r.Count(RGB(255, 0, 0)));
    // A system colour index + 1 is a brush, and the system colour brushes are stock objects.
    RECT rcAll{0, 0, 8, 6};
    FillRect(r.Dc(), &rcAll, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    EXPECT_EQ(48, r.Count(RGB(255, 255, 255)));
    FillRect(r.Dc(), &rcAll, GetSysColorBrush(COLOR_HIGHLIGHT));
    EXPECT_EQ(48, r.Count(GetSysColor(COLOR_HIGHLIGHT)));
    // Deleting a system colour brush reports success, whereas the handle of a created brush is
    // good for one deletion only.
    EXPECT_TRUE(DeleteObject(GetSysColorBrush(COLOR_HIGHLIGHT)));
    EXPECT_EQ(48, r.Count(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_TRUE(DeleteObject(hRed));
    EXPECT_FALSE(DeleteObject(hRed));
}

TEST(GdiDeviceTest, ClassicSchemeColours)
{
    EXPECT_EQ(RGB(255, 255, 255), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(RGB(10, 36, 106), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(RGB(212, 208, 200), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(RGB(0, 0, 0), GetSysColor(COLOR_WINDOWTEXT));
}

TEST(GdiDeviceTest, SelectObjectAnswersThePreviousObjectAndSelectedObjectsStay)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hA = CreateBitmap(2, 2, 1, 32, nullptr);
    HBITMAP hB = CreateCompatibleBitmap(hdc, 3, 3);
    HGDIOBJ hDefault = SelectObject(hdc, hA);
    ASSERT_NE(nullptr, hDefault);
    EXPECT_EQ(hA, SelectObject(hdc, hB));
    EXPECT_FALSE(DeleteObject(hB)) << "a bitmap in a DC must not be deleted";
    HDC hdc2 = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(hdc2, hB)) << "a bitmap is in one DC at a time";
    // Putting the default bitmap back releases hB, so its deletion now succeeds; hA was already
    // displaced when hB came in.
    EXPECT_EQ(hB, SelectObject(hdc, hDefault));
    EXPECT_TRUE(DeleteObject(hB));
    EXPECT_TRUE(DeleteObject(hA));
    // The setters answer the previous value, so these lines also pin the defaults of a new DC:
    // white background, opaque mode.
    EXPECT_EQ(COLORREF(RGB(255, 255, 255)), SetBkColor(hdc, RGB(1, 2, 3)));
    EXPECT_EQ(COLORREF(RGB(1, 2, 3)), GetBkColor(hdc));
    EXPECT_EQ(OPAQUE, SetBkMode(hdc, TRANSPARENT));
    EXPECT_EQ(TRANSPARENT, GetBkMode(hdc));
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_TRUE(DeleteDC(hdc2));
    EXPECT_FALSE(DeleteDC(hdc));
    EXPECT_EQ(nullptr, CreateBitmap(2, 2, 1, 8, nullptr)) << "only 32-bit bitmaps";
    EXPECT_EQ(nullptr, CreateBitmap(0, 2, 1, 32, nullptr));
    EXPECT_EQ(nullptr, CreateBitmap(1 << 20, 1 << 20, 1, 32, nullptr));
}

TEST(GdiDeviceTest, WindowDcPaintsTheClientAreaTheResolverAnswers)
{
    std::vector<std::uint32_t> frame(10 * 8, 0);
    auto hWnd = reinterpret_cast<HWND>(0x1234);
    SetWindowSurfaceResolver([&](HWND h, WindowSurface& s) {
        if (h != hWnd)
            return false;
        // The client area starts at column 2, row 3 of the 10 x 8 frame and is 5 wide and 4 high,
        // so client pixel (0, 0) is frame[3 * 10 + 2].
        s = WindowSurface{frame.data(), 10, 8, 10, 2, 3, 5, 4};
        return true;
    });
    HDC hdc = GetDC(hWnd);
    RECT rc{-1, -1, 100, 100};
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(hdc, 0, 0));
    EXPECT_EQ(CLR_INVALID, GetPixel(hdc, 5, 0)) << "outside the client area";
    EXPECT_EQ(1, ReleaseDC(hWnd, hdc));
    int nWhite = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            if (frame[y * 10 + x] == 0xFFFFFF) {
                ++nWhite;
                EXPECT_TRUE(x >= 2 && x < 7 && y >= 3 && y < 7) << x << "," << y;
            }
    EXPECT_EQ(20, nWhite);

    // A window the resolver does not know, or no resolver at all: a desktop DC, which has no
    // pixels here but serves for compatible DCs.
    for (int nPass = 0; nPass < 2; ++nPass) {
        HDC hOther = GetDC(reinterpret_cast<HWND>(0x99));
        ASSERT_NE(nullptr, hOther);
        EXPECT_EQ(1, FillRect(hOther, &rc, GetSysColorBrush(COLOR_WINDOW)));
        EXPECT_EQ(CLR_INVALID, GetPixel(hOther, 0, 0));
        HDC hMem = CreateCompatibleDC(hOther);
        EXPECT_NE(nullptr, hMem);
        DeleteDC(hMem);
        ReleaseDC(nullptr, hOther);
        // The second pass runs with no resolver. Removing it also matters because the lambda holds
        // references to frame and hWnd, which end with this test.
        SetWindowSurfaceResolver(nullptr);
    }
}

TEST(GdiDeviceTest, LinesLeaveTheEndPointOutAndEdgesUseTheThreeDColours)
{
    CRaster r(10, 10, RGB(0, 255, 0));
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ hOld = SelectObject(r.Dc(), hPen);
    MoveToEx(r.Dc(), 1, 1, nullptr);
    LineTo(r.Dc(), 6, 1);
    EXPECT_EQ(5, r.Count(RGB(255, 0, 0)));
    EXPECT_EQ(RGB(0, 255, 0), r.At(6, 1));
    SelectObject(r.Dc(), hOld);
    DeleteObject(hPen);

    RECT rc{2, 2, 8, 8};
    // Two one-pixel rings are drawn, at 2 and 7 and inside them at 3 and 6; BF_ADJUST then shrinks
    // rc by 2 per side to {4, 4, 6, 6}.
    DrawEdge(r.Dc(), &rc, EDGE_RAISED, BF_RECT | BF_ADJUST);
    EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), r.At(2, 2));
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), r.At(3, 3));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), r.At(7, 7));
    EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), r.At(6, 6));
    EXPECT_EQ((RECT{4, 4, 6, 6}).left, rc.left);
    EXPECT_EQ(6, rc.bottom);

    // The focus frame inverts, so drawing it twice restores the picture.
    CRaster f(6, 6, RGB(255, 255, 255));
    RECT rcFocus{0, 0, 6, 6};
    DrawFocusRect(f.Dc(), &rcFocus);
    // The border of a 6 x 6 square has 20 pixels and every second one is inverted, white to black.
    EXPECT_EQ(10, f.Count(RGB(0, 0, 0)));
    DrawFocusRect(f.Dc(), &rcFocus);
    EXPECT_EQ(36, f.Count(RGB(255, 255, 255)));
}
