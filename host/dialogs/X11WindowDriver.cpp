/*
 * Shows a plug-in's dialog in an X11 window and turns mouse, wheel and keyboard events there into
 * input for the platform layer, which paints the dialog and runs its lists and buttons.
 * CreateX11WindowDriver opens the display and hands it to the driver. DialogOpened puts up a
 * window of the raster's size, each NextInput waits until one event acts on the dialog and shows
 * the new picture, and OnDialogClosing takes the window down. A window handle of 0 means nothing
 * is shown: Show then does nothing and NextInput answers false. A thumb drag runs over several
 * NextInput calls, so its state lives in members.
 */
#include "X11WindowDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ControlDrawing.h"
#include "HostError.h"
#include "OkAtOnceDriver.h"

namespace {

using platform::CLASSIC_CLIENT_EDGE;
using platform::CLASSIC_SCROLLBAR_WIDTH;

class CX11WindowDriver : public CHostWindowDriver {
public:
    // Takes over pDisplay, which the destructor closes. The stream is kept by reference, so it
    // must outlive the driver.
    CX11WindowDriver(Display* pDisplay, std::ostream& err) : m_pDisplay(pDisplay), m_err(err)
    {
        m_atomProtocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        m_atomDelete = XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False);
    }
    ~CX11WindowDriver() override
    {
        // The window and its graphics context go first, because freeing them needs the open
        // connection.
        DestroyWindow();
        XCloseDisplay(m_pDisplay);
    }
    // A copy would close the same display a second time.
    CX11WindowDriver(const CX11WindowDriver&) = delete;
    CX11WindowDriver& operator=(const CX11WindowDriver&) = delete;

    void DialogOpened(HWND hDlg) override;
    bool NextInput(HWND hDlg) override;
    void OnDialogClosing(HWND hDlg, INT_PTR nResult) override;
    std::string CannotShowReason() const override { return m_sCannotShow; }
    int ShowMessageBox(HWND hWndOwner, const std::string& sText, const std::string& sCaption, UINT uType) override;

private:
    void DestroyWindow();
    // Paints the dialog and shows its raster.
    void Show(HWND hDlg, bool bRepaint);
    // True when the click did something.
    bool Click(HWND hDlg, int x, int y);
    // A press on a list's scroll bar: a line or a page, or the start of a thumb drag.
    bool ClickScrollBar(HWND hDlg, const platform::ControlState& c, int cy);
    // The thumb dragged to the pointer's y (dialog client pixels).
    bool Drag(HWND hDlg, int y);
    // The wheel over the list at (x, y), else over the focused list.
    bool Wheel(HWND hDlg, int x, int y, int nDelta);
    bool Key(HWND hDlg, KeySym keysym);

    Display* m_pDisplay;
    std::ostream& m_err;
    // 0 while no dialog is shown.
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_atomProtocols = 0;
    Atom m_atomDelete = 0;
    // Pixels handed to Xlib by Show; kept as a member so that the buffer is reused from one
    // picture to the next.
    std::vector<std::uint32_t> m_vecPixels;
    std::string m_sCannotShow;
    // The thumb being dragged: the list, and where in the thumb it was taken.
    int m_nDragList = 0;
    int m_nDragOffset = 0;
};

// A list's scroll bar in dialog client pixels, with its range as the list draws it.
struct ListScrollBar {
    RECT rcBar{};
    RECT rcThumb{};
    int nPage = 0;
    int nCount = 0;
};

// Works out the bar from the control's description on each call, so a click and a drag measure
// against the list's current scroll position. The bar lies inside the border, at the right edge.
ListScrollBar ScrollBarOf(const platform::ControlState& c)
{
    ListScrollBar bar;
    const int nEdge = (c.dwStyle & WS_BORDER) ? CLASSIC_CLIENT_EDGE : 0;
    bar.rcBar = RECT{c.rcPixels.right - nEdge - CLASSIC_SCROLLBAR_WIDTH, c.rcPixels.top + nEdge,
                     c.rcPixels.right - nEdge, c.rcPixels.bottom - nEdge};
    bar.nCount = static_cast<int>(c.entries.size());
    // Whole rows that fit: a bar 130 pixels high with rows of 16 gives a page of 8. An item height
    // of 0 gives 0 instead of a division by zero.
    bar.nPage = c.nItemHeight > 0 ? (bar.rcBar.bottom - bar.rcBar.top) / c.nItemHeight : 0;
    // The range is that of entry indexes, 0 to nCount - 1; the max keeps an empty list at 0 to 0.
    bar.rcThumb =
        platform::GetVerticalScrollThumbRect(bar.rcBar, 0, std::max(0, bar.nCount - 1), bar.nPage, c.nTopIndex);
    return bar;
}

// Paints first, because the raster gives the window its size, then creates the window and waits
// until it is mapped.
void CX11WindowDriver::DialogOpened(HWND hDlg)
{
    DestroyWindow();
    platform::WindowSurface raster;
    if (!platform::PaintDialog(hDlg) || !platform::GetDialogRaster(hDlg, &raster)) {
        // No window: NextInput answers no input, and the dialog ends as one not shown.
        m_sCannotShow = "cannot show its dialog: the window system could not paint it";
        return;
    }
    int nScreen = DefaultScreen(m_pDisplay);
    m_window = XCreateSimpleWindow(m_pDisplay, RootWindow(m_pDisplay, nScreen), 0, 0,
                                   static_cast<unsigned>(raster.nWidth), static_cast<unsigned>(raster.nHeight), 0,
                                   BlackPixel(m_pDisplay, nScreen), WhitePixel(m_pDisplay, nScreen));
    // A dialog has a fixed size.
    XSizeHints* pHints = XAllocSizeHints();
    // Equal minimum and maximum sizes tell the window manager not to offer resizing.
    if (pHints) {
        pHints->flags = PMinSize | PMaxSize;
        pHints->min_width = pHints->max_width = raster.nWidth;
        pHints->min_height = pHints->max_height = raster.nHeight;
        XSetWMNormalHints(m_pDisplay, m_window, pHints);
        XFree(pHints);
    }
    std::string sTitle = platform::AnsiToUtf8(platform::DescribeDialog(hDlg).sCaption);
    XStoreName(m_pDisplay, m_window, sTitle.c_str());
    // _NET_WM_NAME carries the title as UTF-8, which the older name property set by XStoreName
    // does not promise; window managers may read either.
    Atom atomName = XInternAtom(m_pDisplay, "_NET_WM_NAME", False);
    Atom atomUtf8 = XInternAtom(m_pDisplay, "UTF8_STRING", False);
    XChangeProperty(m_pDisplay, m_window, atomName, atomUtf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(sTitle.data()), static_cast<int>(sTitle.size()));
    // With WM_DELETE_WINDOW registered, the window manager's close button arrives as a
    // ClientMessage in NextInput instead of cutting the connection.
    XSetWMProtocols(m_pDisplay, m_window, &m_atomDelete, 1);
    // Must come before the mapping: StructureNotifyMask is what delivers the MapNotify awaited
    // below, and later the DestroyNotify that NextInput handles.
    XSelectInput(m_pDisplay, m_window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask | KeyPressMask |
                     StructureNotifyMask);
    m_gc = XCreateGC(m_pDisplay, m_window, 0, nullptr);
    XMapRaised(m_pDisplay, m_window);
    // Shown once mapped; input comes from NextInput.
    for (XEvent event;;) {
        XNextEvent(m_pDisplay, &event);
        if (event.type == MapNotify && event.xmap.window == m_window)
            break;
    }
    // The dialog was painted at the top of this method, so its raster only needs copying.
    Show(hDlg, false);
}

// With bRepaint false the last raster is copied again, which is enough when only the X window lost
// its contents; true has the dialog painted anew after input changed it.
void CX11WindowDriver::Show(HWND hDlg, bool bRepaint)
{
    if (!m_window)
        return;
    platform::WindowSurface raster;
    if (bRepaint && !platform::PaintDialog(hDlg))
        return;
    if (!platform::GetDialogRaster(hDlg, &raster))
        return;
    // One row after the other, 32 bits per pixel as the visual (0x00RRGGBB) takes them.
    m_vecPixels.resize(static_cast<size_t>(raster.nWidth) * raster.nHeight);
    // Copied row by row because the raster's stride may differ from the nWidth * 4 bytes that the
    // image below is told to expect.
    for (int y = 0; y < raster.nHeight; ++y)
        std::memcpy(&m_vecPixels[static_cast<size_t>(y) * raster.nWidth],
                    raster.pBits + static_cast<size_t>(y) * raster.nStride, static_cast<size_t>(raster.nWidth) * 4);
    int nScreen = DefaultScreen(m_pDisplay);
    XImage* pImage = XCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, nScreen),
                                  static_cast<unsigned>(DefaultDepth(m_pDisplay, nScreen)), ZPixmap, 0,
                                  reinterpret_cast<char*>(m_vecPixels.data()), static_cast<unsigned>(raster.nWidth),
                                  static_cast<unsigned>(raster.nHeight), 32, raster.nWidth * 4);
    if (!pImage)
        return;
    XPutImage(m_pDisplay, m_window, m_gc, pImage, 0, 0, 0, 0, static_cast<unsigned>(raster.nWidth),
              static_cast<unsigned>(raster.nHeight));
    // XDestroyImage frees the data it points to, and this buffer belongs to the vector.
    pImage->data = nullptr;  // the pixels are ours
    XDestroyImage(pImage);
    XFlush(m_pDisplay);
}

// Blocks until an event does something to the dialog, then returns true after that single input.
// Events without effect, such as a click on empty space or an unknown key, keep the loop waiting.
bool CX11WindowDriver::NextInput(HWND hDlg)
{
    if (!m_window)
        return false;
    for (;;) {
        XEvent event;
        XNextEvent(m_pDisplay, &event);
        bool bActed = false;
        switch (event.type) {
        case Expose:
            // Exposures come in series; count is the number still to follow, so one copy at the
            // last serves them all.
            if (event.xexpose.count == 0)
                Show(hDlg, false);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1)
                bActed = Click(hDlg, event.xbutton.x, event.xbutton.y);
            else if (event.xbutton.button == Button4 || event.xbutton.button == Button5)
                bActed = Wheel(hDlg, event.xbutton.x, event.xbutton.y,
                               event.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
            break;
        case MotionNotify:
            if (m_nDragList) {
                // Only the latest place of the pointer counts.
                while (XCheckTypedWindowEvent(m_pDisplay, m_window, MotionNotify, &event)) {
                }
                bActed = Drag(hDlg, event.xmotion.y);
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && m_nDragList) {
                // The release point gets a last Drag before the list is forgotten, since Drag
                // finds its list through m_nDragList.
                bActed = Drag(hDlg, event.xbutton.y);
                m_nDragList = 0;
            }
            break;
        case KeyPress:
            // Index 0 asks for the key's unshifted symbol, so modifiers do not change which case
            // of Key is met.
            bActed = Key(hDlg, XLookupKeysym(&event.xkey, 0));
            break;
        case ClientMessage:
            if (event.xclient.message_type == m_atomProtocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == m_atomDelete) {
                platform::PressCloseBox(hDlg);
                bActed = true;
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == m_window) {
                // The window is already gone, so clearing the handle keeps DestroyWindow from
                // destroying it again; the graphics context is still freed there.
                m_window = 0;
                return false;
            }
            break;
        default:
            break;
        }
        if (bActed) {
            // The input may have ended the dialog, and then there is nothing left to paint.
            if (platform::IsWindow(hDlg))
                Show(hDlg, true);
            return true;
        }
    }
}

// The close box is tested in window pixels, as the raster includes the frame; controls are tested
// in client pixels. The first visible, enabled control under the point takes the click, and right
// and bottom edges lie outside.
bool CX11WindowDriver::Click(HWND hDlg, int x, int y)
{
    RECT rcClose{}, rcClient{};
    platform::GetDialogFrame(hDlg, nullptr, &rcClose, &rcClient);
    if (x >= rcClose.left && x < rcClose.right && y >= rcClose.top && y < rcClose.bottom) {
        platform::PressCloseBox(hDlg);
        return true;
    }
    int cx = x - rcClient.left, cy = y - rcClient.top;
    platform::DialogState d = platform::DescribeDialog(hDlg);
    for (const platform::ControlState& c : d.controls) {
        const RECT& rc = c.rcPixels;
        if (!c.bVisible || !c.bEnabled || cx < rc.left || cx >= rc.right || cy < rc.top || cy >= rc.bottom)
            continue;
        if (c.sClass == "button")
            return platform::ClickDialogButton(hDlg, c.nID);
        if (c.sClass == "listbox" && c.nItemHeight > 0) {
            if ((c.dwStyle & WS_VSCROLL) && cx >= ScrollBarOf(c).rcBar.left)
                return ClickScrollBar(hDlg, c, cy);
            int nEdge = (c.dwStyle & WS_BORDER) ? 2 : 0;
            int ex = cx - rc.left - nEdge, ey = cy - rc.top - nEdge;
            // Division rounds toward zero, so without this test a click on the top border would
            // count as the first shown row.
            if (ey < 0)
                return false;
            // With first shown entry 5, rows of 16 and ey 40, this is 5 + 2 = entry 7. Space below
            // the last entry is refused next.
            int nIndex = c.nTopIndex + ey / c.nItemHeight;
            if (nIndex >= static_cast<int>(c.entries.size()))
                return false;
            if (ex >= 0 && ex < CHECK_COLUMN)
                return platform::ToggleListEntryCheck(hDlg, c.nID, nIndex);
            return platform::SelectListEntry(hDlg, c.nID, nIndex);
        }
        return false;
    }
    return false;
}

// Tests from the ends inward: arrow buttons, then the track on either side of the thumb, and what
// remains is the thumb itself.
bool CX11WindowDriver::ClickScrollBar(HWND hDlg, const platform::ControlState& c, int cy)
{
    const ListScrollBar bar = ScrollBarOf(c);
    if (bar.rcThumb.bottom <= bar.rcThumb.top)
        return false;  // nothing to scroll
    if (cy < bar.rcBar.top + CLASSIC_SCROLLBAR_WIDTH)
        return platform::ScrollList(hDlg, c.nID, SB_LINEUP);
    if (cy >= bar.rcBar.bottom - CLASSIC_SCROLLBAR_WIDTH)
        return platform::ScrollList(hDlg, c.nID, SB_LINEDOWN);
    if (cy < bar.rcThumb.top)
        return platform::ScrollList(hDlg, c.nID, SB_PAGEUP);
    if (cy >= bar.rcThumb.bottom)
        return platform::ScrollList(hDlg, c.nID, SB_PAGEDOWN);
    m_nDragList = c.nID;
    m_nDragOffset = cy - bar.rcThumb.top;
    // Taking hold changes nothing on screen, so NextInput goes on waiting and the motion that
    // follows does the scrolling.
    return false;
}

// Maps the thumb's free travel between the arrow buttons onto the possible first entries. The list
// is looked up afresh because its position has changed since the press.
bool CX11WindowDriver::Drag(HWND hDlg, int y)
{
    RECT rcClient{};
    platform::GetDialogFrame(hDlg, nullptr, nullptr, &rcClient);
    const platform::DialogState d = platform::DescribeDialog(hDlg);
    const platform::ControlState* pList = d.Control(m_nDragList);
    if (!pList)
        return false;
    const ListScrollBar bar = ScrollBarOf(*pList);
    const int nTrackTop = bar.rcBar.top + CLASSIC_SCROLLBAR_WIDTH;
    const int nFree =
        bar.rcBar.bottom - CLASSIC_SCROLLBAR_WIDTH - nTrackTop - (bar.rcThumb.bottom - bar.rcThumb.top);
    const int nScrollable = bar.nCount - bar.nPage;
    // No travel, or every entry already fits; this also guards the division below.
    if (nFree <= 0 || nScrollable <= 0)
        return false;
    // The thumb's top where the pointer holds it, as a first entry of the list.
    const int nThumbTop = std::clamp(y - rcClient.top - m_nDragOffset - nTrackTop, 0, nFree);
    // Adding half of nFree rounds to the nearest entry: with 30 entries, a page of 10, 40 pixels
    // of travel and the thumb at 13, (13 * 20 + 20) / 40 gives 7.
    const int nTop = (nThumbTop * nScrollable + nFree / 2) / nFree;
    return platform::ScrollList(hDlg, m_nDragList, SB_THUMBTRACK, nTop);
}

bool CX11WindowDriver::Wheel(HWND hDlg, int x, int y, int nDelta)
{
    RECT rcClient{};
    platform::GetDialogFrame(hDlg, nullptr, nullptr, &rcClient);
    const int cx = x - rcClient.left, cy = y - rcClient.top;
    const platform::DialogState d = platform::DescribeDialog(hDlg);
    const platform::ControlState* pTarget = nullptr;
    for (const platform::ControlState& c : d.controls) {
        if (c.sClass != "listbox" || !c.bVisible || !c.bEnabled)
            continue;
        const RECT& rc = c.rcPixels;
        // A list under the pointer wins even if a focused one was found earlier; the focused list
        // is taken only while there is no other target.
        if (cx >= rc.left && cx < rc.right && cy >= rc.top && cy < rc.bottom)
            pTarget = &c;
        else if (!pTarget && c.bFocused)
            pTarget = &c;
    }
    return pTarget && platform::TurnListWheel(hDlg, pTarget->nID, nDelta);
}

// A key listed here counts as acted on whatever the dialog does with it, so NextInput repaints and
// returns. Other keys are ignored.
bool CX11WindowDriver::Key(HWND hDlg, KeySym keysym)
{
    UINT nKey = 0;
    switch (keysym) {
    case XK_Up:
        nKey = VK_UP;
        break;
    case XK_Down:
        nKey = VK_DOWN;
        break;
    case XK_Home:
        nKey = VK_HOME;
        break;
    case XK_End:
        nKey = VK_END;
        break;
    case XK_space:
        nKey = VK_SPACE;
        break;
    case XK_Tab:
        nKey = VK_TAB;
        break;
    case XK_Return:
    case XK_KP_Enter:
        nKey = VK_RETURN;
        break;
    case XK_Escape:
        nKey = VK_ESCAPE;
        break;
    default:
        return false;
    }
    platform::PressDialogKey(hDlg, nKey);
    return true;
}

void CX11WindowDriver::OnDialogClosing(HWND /*hDlg*/, INT_PTR /*nResult*/) { DestroyWindow(); }

// Can be called with nothing open, and clears both handles so that a second call does no harm.
void CX11WindowDriver::DestroyWindow()
{
    if (m_gc)
        XFreeGC(m_pDisplay, m_gc);
    m_gc = nullptr;
    if (m_window)
        XDestroyWindow(m_pDisplay, m_window);
    m_window = 0;
    XFlush(m_pDisplay);
}

// Opens no window and does not wait: the text goes to the error stream and the answer is IDOK,
// whichever buttons were asked for.
int CX11WindowDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText, const std::string& sCaption,
                                     UINT /*uType*/)
{
    WriteMessageBox(m_err, sText, sCaption);
    return IDOK;
}

}  // namespace

// Throws CNoDialogError when DISPLAY is unset or empty or the display cannot be opened, so a
// driver that is returned has a live connection.
std::unique_ptr<CHostWindowDriver> CreateX11WindowDriver(std::ostream& err)
{
    const char* szDisplay = std::getenv("DISPLAY");
    if (!szDisplay || !*szDisplay)
        throw CNoDialogError("--window needs a desktop: DISPLAY is not set");
    Display* pDisplay = XOpenDisplay(szDisplay);
    if (!pDisplay)
        throw CNoDialogError(std::string("cannot open the display ") + szDisplay);
    return std::make_unique<CX11WindowDriver>(pDisplay, err);
}
