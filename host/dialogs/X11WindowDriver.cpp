#include "X11WindowDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CodePage.h"
#include "HostError.h"
#include "OkAtOnceDriver.h"

namespace {

class CX11WindowDriver : public CHostWindowDriver {
public:
    CX11WindowDriver(Display* pDisplay, std::ostream& err) : m_pDisplay(pDisplay), m_err(err)
    {
        m_atomProtocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        m_atomDelete = XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False);
    }
    ~CX11WindowDriver() override
    {
        DestroyWindow();
        XCloseDisplay(m_pDisplay);
    }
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
    bool Key(HWND hDlg, KeySym keysym);

    Display* m_pDisplay;
    std::ostream& m_err;
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_atomProtocols = 0;
    Atom m_atomDelete = 0;
    std::vector<std::uint32_t> m_vecPixels;
    std::string m_sCannotShow;
};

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
    if (pHints) {
        pHints->flags = PMinSize | PMaxSize;
        pHints->min_width = pHints->max_width = raster.nWidth;
        pHints->min_height = pHints->max_height = raster.nHeight;
        XSetWMNormalHints(m_pDisplay, m_window, pHints);
        XFree(pHints);
    }
    std::string sTitle = platform::AnsiToUtf8(platform::DescribeDialog(hDlg).sCaption);
    XStoreName(m_pDisplay, m_window, sTitle.c_str());
    Atom atomName = XInternAtom(m_pDisplay, "_NET_WM_NAME", False);
    Atom atomUtf8 = XInternAtom(m_pDisplay, "UTF8_STRING", False);
    XChangeProperty(m_pDisplay, m_window, atomName, atomUtf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(sTitle.data()), static_cast<int>(sTitle.size()));
    XSetWMProtocols(m_pDisplay, m_window, &m_atomDelete, 1);
    XSelectInput(m_pDisplay, m_window, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
    m_gc = XCreateGC(m_pDisplay, m_window, 0, nullptr);
    XMapRaised(m_pDisplay, m_window);
    // Shown once mapped; input comes from NextInput.
    for (XEvent event;;) {
        XNextEvent(m_pDisplay, &event);
        if (event.type == MapNotify && event.xmap.window == m_window)
            break;
    }
    Show(hDlg, false);
}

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
    pImage->data = nullptr;  // the pixels are ours
    XDestroyImage(pImage);
    XFlush(m_pDisplay);
}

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
            if (event.xexpose.count == 0)
                Show(hDlg, false);
            break;
        case ButtonPress:
            if (event.xbutton.button == Button1)
                bActed = Click(hDlg, event.xbutton.x, event.xbutton.y);
            break;
        case KeyPress:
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
                m_window = 0;
                return false;
            }
            break;
        default:
            break;
        }
        if (bActed) {
            if (platform::IsWindow(hDlg))
                Show(hDlg, true);
            return true;
        }
    }
}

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
            int nEdge = (c.dwStyle & WS_BORDER) ? 2 : 0;
            int ex = cx - rc.left - nEdge, ey = cy - rc.top - nEdge;
            if (ey < 0)
                return false;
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

int CX11WindowDriver::ShowMessageBox(HWND /*hWndOwner*/, const std::string& sText, const std::string& sCaption,
                                     UINT /*uType*/)
{
    WriteMessageBox(m_err, sText, sCaption);
    return IDOK;
}

}  // namespace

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
