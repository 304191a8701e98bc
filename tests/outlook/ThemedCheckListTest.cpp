// The themed task list and its theme wrapper, drawn on the dialog's raster through the window
// system, with the visual-styles stand-in loaded as the plug-in loads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ControlDrawing.h"
#include "Dialog.h"
#include "ExtensionModule.h"
#include "GdiDevice.h"
#include "ImageList.h"
#include "RasterTestSupport.h"
#include "ScriptedWindowDriver.h"
#include "ThemeData.h"
#include "ThemedCheckListBox.h"

namespace {

using platform::CCheckListBox;
using platform::CScopedWindowDriver;
using platform::CScriptedWindowDriver;

// Opens a modal dialog holding one check list and, while it is open, compares the list's pixels,
// entry heights and check states with expected values. A test builds a CListDialog around the
// themed list or the framework's own and hands Run a step; the step gets the live dialog window,
// and DoModal returns after it. For pixel checks the step calls TakeListPicture, which paints the
// dialog and copies the list into a ListPicture that outlives the window. Environment variables,
// the theme library's name and the draw observer are process-wide, so the fixture and the tests
// put them back.
constexpr int kList = 100;
constexpr COLORREF kStyleFrame = RGB(86, 104, 128);  // the stand-in's box frame
constexpr COLORREF kStyleMark = RGB(30, 64, 112);    // and its check mark

// One fixed-height, owner-drawn list shared by both dialogs. Fixed height means one SetItemHeight
// call covers all entries, and LBS_HASSTRINGS lets the list keep the text given to AddString. The
// list has no border style, so its window rectangle and client area can be treated as the same
// size.
const platform::DialogItemTemplate kItems[] = {
    {kList, "listbox", "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_TABSTOP, 4, 4, 120, 80},
};
const platform::DialogTemplate kSmall = {
    WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 130, 90, "List", "MS Sans Serif", 8, kItems, 1};
// Differs from kSmall only in the font size, 20 instead of 8, so that the font rather than the
// check box decides the entry height.
const platform::DialogTemplate kLarge = {
    WS_POPUP | WS_CAPTION | DS_SETFONT, 0, 0, 130, 90, "List", "MS Sans Serif", 20, kItems, 1};
const platform::DialogResource kResources[] = {{71, &kSmall}, {72, &kLarge}};

// Sets or clears an environment variable for the life of the object.
class CScopedEnv {
public:
    // Remembers the old value before changing it. A null szValue removes the variable, which is
    // not the same as setting it to an empty string.
    CScopedEnv(const char* szName, const char* szValue) : m_sName(szName)
    {
        if (const char* sz = std::getenv(szName))
            m_sOld = sz;
        if (szValue)
            ::setenv(szName, szValue, 1);
        else
            ::unsetenv(szName);
    }
    ~CScopedEnv()
    {
        if (m_sOld)
            ::setenv(m_sName.c_str(), m_sOld->c_str(), 1);
        else
            ::unsetenv(m_sName.c_str());
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_sName;
    // Empty when the variable did not exist, so the destructor removes it again instead of leaving
    // it set to an empty string.
    std::optional<std::string> m_sOld;
};

// nCheck takes the list's check values: 0 unchecked, 1 checked, 2 mixed.
struct Entry {
    const char* szText;
    int nCheck;
    bool bEnabled = true;
};

// A dialog with one check list of type ListT, filled as it opens.
template <class ListT>
class CListDialog : public platform::CDialog {
public:
    CListDialog(UINT nTemplate, std::vector<Entry> entries, int nItemHeight = 0)
        : CDialog(nTemplate), m_entries(std::move(entries)), m_nItemHeight(nItemHeight)
    {}
    // The base class runs first; then the list is subclassed before any entry is added, so that
    // SetCheck and Enable already act on a ListT attached to the real control.
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_list.SubclassDlgItem(kList, this);
        for (const Entry& e : m_entries) {
            int n = m_list.AddString(e.szText);
            m_list.SetCheck(n, e.nCheck);
            m_list.Enable(n, e.bEnabled);
        }
        // Tall entries keep the boxes apart, so each can be looked at alone.
        if (m_nItemHeight)
            m_list.SetItemHeight(0, static_cast<UINT>(m_nItemHeight));
        return TRUE;
    }
    // Public and owned by the dialog object, not by its window, so a test can still question the
    // list after DoModal has returned.
    ListT m_list;
    std::vector<Entry> m_entries;
    // In pixels; 0 keeps the height the list measured for itself.
    int m_nItemHeight;
};

// The list's pixels (client coordinates) as a dialog step saw them after painting.
struct ListPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<COLORREF> pixels;
    // Pixels are stored row by row, so in a picture 200 wide At(3, 2) reads index 2 * 200 + 3 =
    // 403. The coordinates are not checked and must lie inside the picture.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * nWidth + x]; }
    // The right and bottom edges are excluded, as usual for a RECT: {1, 1, 16, 16} covers 15 * 15
    // = 225 pixels. The rectangle has to lie inside the picture.
    int Count(COLORREF cr, RECT rc) const
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                n += At(x, y) == cr;
        return n;
    }
};

// Paints first, because the pixels are read back from the list's device context and would
// otherwise show the state before the step's last change. Call it again after each change; an
// earlier picture stays as it was.
ListPicture TakeListPicture(HWND hDlg)
{
    EXPECT_TRUE(platform::PaintDialog(hDlg));
    HWND hList = platform::GetDlgItem(hDlg, kList);
    RECT rc{};
    platform::GetWindowRect(hList, &rc);
    ListPicture pic;
    pic.nWidth = rc.right - rc.left;
    pic.nHeight = rc.bottom - rc.top;
    HDC hdc = platform::GetDC(hList);
    for (int y = 0; y < pic.nHeight; ++y)
        for (int x = 0; x < pic.nWidth; ++x)
            pic.pixels.push_back(platform::GetPixel(hdc, x, y));
    platform::ReleaseDC(hList, hdc);
    return pic;
}

class ThemedCheckList : public ::testing::Test {
protected:
    ThemedCheckList()
    {
        // The module has to be registered with its resources before a dialog can find template 71
        // or 72 by number. The last argument is the number of entries in kResources and must
        // follow that table.
        platform::AfxInitExtensionModule(m_module, "themedtest", kResources, 2);
        m_pLibrary = std::make_unique<platform::CDynLinkLibrary>(m_module);
        platform::UseFontMetricsForDialogBaseUnits();
    }
    ~ThemedCheckList() override
    {
        // Undoes the constructor in reverse: the library object refers to the module, so it goes
        // before the module is terminated. The theme library's name is reset here too, in case a
        // failed assertion left a test before its own clean-up.
        m_pLibrary.reset();
        platform::AfxTermExtensionModule(m_module);
        platform::SetDialogBaseUnitsProvider(nullptr);
        SetThemeLibraryNameForTesting(nullptr);
    }
    void SetUp() override
    {
        if (!rastertest::HaveDialogFace())
            GTEST_SKIP() << "the dialog face (fonts-wine) is not installed";
    }

    // Runs the dialog; the step sees it open (and may change it), then it is closed.
    template <class ListT>
    void Run(CListDialog<ListT>& dlg, std::function<void(HWND)> step)
    {
        // The driver is declared before the scope that installs it, so it is still alive when the
        // scope removes it. IDCANCEL shows that the dialog was closed after the step and did not
        // end in some other way. A failed ASSERT inside a step leaves only that step, and code
        // after Run still executes.
        CScriptedWindowDriver driver;
        driver.Then(std::move(step));
        CScopedWindowDriver scoped(&driver);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }

    platform::AFX_EXTENSION_MODULE m_module;
    std::unique_ptr<platform::CDynLinkLibrary> m_pLibrary;
    // These three start out unset, so settings in the caller's environment cannot switch the
    // styles off. As members they are cleared before the constructor body runs and restored after
    // the destructor body.
    CScopedEnv m_active{"TASKCONV_UXTHEME_ACTIVE", nullptr};
    CScopedEnv m_props{"TASKCONV_UXTHEME_APPPROPS", nullptr};
    CScopedEnv m_hide{"TASKCONV_UXTHEME_HIDE", nullptr};
};

TEST_F(ThemedCheckList, EachEntryShowsTheStylesBoxForItsStateAtItsTopLeftAndTheTextAfterIt)
{
    CListDialog<CThemedCheckListBox> dlg(71, {{"checked", 1}, {"unchecked", 0}, {"mixed", 2}}, 24);
    Run(dlg, [&](HWND hDlg) {
        // Without images the list would draw the classic boxes, and none of the pixel positions
        // below would mean anything, so the step stops here.
        ASSERT_NE(dlg.m_list.CheckImages().GetSafeHandle(), nullptr);
        ASSERT_EQ(dlg.m_list.CheckHeight(), 17) << "the 15-pixel styled box with a pixel of air around it";
        dlg.m_list.SetCurSel(0);
        ListPicture pic = TakeListPicture(hDlg);
        const COLORREF crWindow = platform::GetSysColor(COLOR_WINDOW);
        const COLORREF crHighlight = platform::GetSysColor(COLOR_HIGHLIGHT);
        for (int i = 0; i < 3; ++i) {
            int nTop = i * 24;
            // The box is 15 pixels wide and high, one pixel in from the entry's corner. For entry
            // 1, nTop is 24 and the box covers columns 1 to 15 and rows 25 to 39.
            RECT rcBox{1, nTop + 1, 16, nTop + 16};
            SCOPED_TRACE(i);
            if (i < 2) {
                EXPECT_EQ(pic.At(1, nTop + 8), kStyleFrame) << "left edge one pixel in";
                EXPECT_EQ(pic.At(15, nTop + 8), kStyleFrame) << "right edge";
                EXPECT_EQ(pic.At(8, nTop + 1), kStyleFrame) << "top edge: not centred in the 24-pixel entry";
                EXPECT_EQ(pic.At(0, nTop + 8), crWindow) << "the margin is transparent";
                EXPECT_EQ(pic.At(16, nTop + 8), crWindow);
            } else {
                EXPECT_EQ(pic.Count(crWindow, rcBox), 15 * 15) << "a state without an image draws no box";
            }
            EXPECT_EQ(pic.Count(kStyleMark, rcBox) > 0, i == 0) << "the mark only on the checked box";
            EXPECT_EQ(pic.Count(platform::GetSysColor(COLOR_BTNSHADOW), rcBox), 0) << "no classic box";
        }
        // The selected entry: the text area (from check height + 2) is highlighted, the box
        // column is not, as the image is drawn transparently.
        EXPECT_EQ(pic.At(18, 20), crWindow);
        // The text area starts at 17 + 2 = 19, so 18 is the last column that keeps the window
        // colour. Row 20 lies below the 17-pixel image, which keeps the box itself out of the
        // probe.
        EXPECT_EQ(pic.At(19, 20), crHighlight);
        EXPECT_EQ(pic.At(0, 0), crWindow);
        EXPECT_EQ(pic.Count(RGB(255, 0, 0), RECT{0, 0, pic.nWidth, pic.nHeight}), 0)
            << "the mask colour never shows";
        EXPECT_EQ(pic.At(19, 24 + 20), crWindow) << "unselected entry";
    });
}

TEST_F(ThemedCheckList, DisabledListsAndEntriesGetTheSameImageAndNoHighlight)
{
    CListDialog<CThemedCheckListBox> dlg(71, {{"a", 1}, {"b", 1, false}}, 24);
    Run(dlg, [&](HWND hDlg) {
        dlg.m_list.SetCurSel(1);
        ListPicture pic = TakeListPicture(hDlg);
        // Copies the whole 17 by 17 image cell, margin included, so that two boxes can be compared
        // pixel for pixel wherever their entries lie.
        auto box = [](const ListPicture& p, int nTop) {
            std::vector<COLORREF> v;
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 17; ++x)
                    v.push_back(p.At(x, nTop + y));
            return v;
        };
        EXPECT_EQ(box(pic, 0), box(pic, 24)) << "the disabled entry";
        EXPECT_EQ(pic.At(19, 24 + 20), platform::GetSysColor(COLOR_WINDOW)) << "a disabled entry shows no selection";
        dlg.m_list.EnableWindow(FALSE);
        dlg.m_list.SetCurSel(0);
        ListPicture off = TakeListPicture(hDlg);
        // Compares a selected entry of a disabled list with an unselected entry of an enabled one:
        // neither the selection nor the disabling may change the box.
        EXPECT_EQ(box(off, 0), box(pic, 0)) << "the disabled list";
        EXPECT_EQ(off.At(19, 20), platform::GetSysColor(COLOR_WINDOW));
    });
}

// The images drawn for one WM_DRAWITEM, with the background colour the device context had then.
struct ImageDraw {
    int nImage;
    COLORREF crBackground;
};

void RecordImageDraw(HDC hdc, int nImage, void* pContext)
{
    // The colour is read during the draw, because the drawing code may change it again before
    // WM_DRAWITEM returns. pContext must be the vector that was registered together with this
    // function.
    static_cast<std::vector<ImageDraw>*>(pContext)->push_back({nImage, platform::GetBkColor(hdc)});
}

TEST_F(ThemedCheckList, TheBoxIsDrawnForTheWholeEntryAndForASelectionChangeOnTheRightBackground)
{
    const COLORREF crWindow = platform::GetSysColor(COLOR_WINDOW);
    const COLORREF crHighlight = platform::GetSysColor(COLOR_HIGHLIGHT);
    // For an entry that is drawn, the highlight is expected only when the entry is selected and
    // both it and the list are enabled. The focus case expects no image, so its background colour
    // is never compared.
    const struct {
        const char* szName;
        UINT nAction;
        UINT nState;
        bool bListEnabled;
        int nEntry;  // 0 enabled and checked, 1 disabled
        bool bDrawn;
        COLORREF crBackground;
    } cases[] = {
        {"whole entry", ODA_DRAWENTIRE, 0, true, 0, true, crWindow},
        {"selection change", ODA_SELECT, ODS_SELECTED, true, 0, true, crHighlight},
        {"focus only", ODA_FOCUS, ODS_SELECTED, true, 0, false, 0},
        {"selected, disabled entry", ODA_DRAWENTIRE, ODS_SELECTED, true, 1, true, crWindow},
        {"selected, disabled list", ODA_DRAWENTIRE, ODS_SELECTED, false, 0, true, crWindow},
    };
    CListDialog<CThemedCheckListBox> dlg(71, {{"a", 1}, {"b", 0, false}}, 24);
    Run(dlg, [&](HWND hDlg) {
        HWND hList = platform::GetDlgItem(hDlg, kList);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.szName);
            dlg.m_list.EnableWindow(c.bListEnabled ? TRUE : FALSE);
            std::vector<ImageDraw> draws;
            platform::SetImageListDrawObserverForTesting(RecordImageDraw, &draws);
            HDC hdc = platform::GetDC(hList);
            // A colour that no case expects: if the list drew the image without setting a
            // background first, this one would be recorded and the comparison would fail.
            const COLORREF crBefore = platform::SetBkColor(hdc, RGB(1, 2, 3));
            DRAWITEMSTRUCT dis{ODT_LISTBOX,
                               static_cast<UINT>(kList),
                               static_cast<UINT>(c.nEntry),
                               c.nAction,
                               c.nState,
                               hList,
                               hdc,
                               RECT{0, c.nEntry * 24, 200, c.nEntry * 24 + 24},
                               0};
            // Sent to the dialog, not to the list, since an owner-drawn control's owner receives
            // WM_DRAWITEM. The rectangle matches the entry's place: entry 1 covers rows 24 to 47.
            platform::SendMessage(hDlg, WM_DRAWITEM, kList, reinterpret_cast<LPARAM>(&dis));
            // The observer is removed before the assertions, because a failed ASSERT leaves the
            // step and destroys draws while the observer would still point to it.
            platform::SetImageListDrawObserverForTesting(nullptr, nullptr);
            ASSERT_EQ(draws.size(), c.bDrawn ? 1u : 0u);
            if (c.bDrawn) {
                // The image index equals the check value: entry 0 is checked and uses image 1,
                // entry 1 is unchecked and uses image 0.
                EXPECT_EQ(draws.front().nImage, c.nEntry == 0 ? 1 : 0) << "the image of the check state";
                EXPECT_EQ(draws.front().crBackground, c.crBackground);
            }
            platform::SetBkColor(hdc, crBefore);
            platform::ReleaseDC(hList, hdc);
        }
    });
}

TEST_F(ThemedCheckList, EntriesAreAtLeastTheCheckHeightPlusTwoHighAndAFontChangeTakesTheLarger)
{
    CListDialog<CThemedCheckListBox> dlg(71, {{"a", 1}});
    Run(dlg, [&](HWND hDlg) {
        // The framework measures 14 (the font's height); the styled box asks for 17 + 2.
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(kList), 0, 100, 0, 0};
        platform::SendMessage(hDlg, WM_MEASUREITEM, kList, reinterpret_cast<LPARAM>(&mis));
        EXPECT_EQ(mis.itemHeight, 19u);
        // Measured before the list was subclassed, at 14, and measured again once the boxes exist.
        EXPECT_EQ(dlg.m_list.GetItemHeight(0), 19);
        // A font change takes the larger of the check height and the font's minimum. With this
        // small font that is the check height, so the entry shrinks from 19 to 17.
        dlg.m_list.SetFont(platform::GetDialogFont(hDlg));
        EXPECT_EQ(dlg.m_list.GetItemHeight(0), 17) << "the check height, without the 2 pixels";
    });
    // A large font's minimum wins over the check height.
    CListDialog<CThemedCheckListBox> large(72, {{"a", 1}});
    Run(large, [&](HWND hDlg) {
        large.m_list.SetFont(platform::GetDialogFont(hDlg));
        EXPECT_EQ(large.m_list.GetItemHeight(0), large.m_list.CalcMinimumItemHeight());
        // Makes the comparison above meaningful: the font's minimum really exceeds the check
        // height, so the two results cannot be confused.
        EXPECT_GT(large.m_list.CalcMinimumItemHeight(), 17);
    });
}

// Every way the styles can be unavailable: no images, and pixel for pixel the framework's list.
TEST_F(ThemedCheckList, FallsBackToTheFrameworksDrawingWheneverTheStylesDoNotApply)
{
    CListDialog<CCheckListBox> plain(71, {{"one", 1}, {"two", 0}});
    ListPicture classic;
    Run(plain, [&](HWND hDlg) {
        plain.m_list.SetCurSel(1);
        classic = TakeListPicture(hDlg);
    });
    // Proves that the reference picture holds a drawn box, so the cases below are not merely
    // compared with an empty list.
    EXPECT_EQ(classic.At(1, 1), platform::GetSysColor(COLOR_BTNSHADOW)) << "the classic box";

    struct Case {
        const char* szWhat;
        const char* szVariable;
        const char* szValue;
        const char* szLibrary;
    } const cases[] = {
        {"library missing", nullptr, nullptr, "NoSuchThemeLibrary.dll"},
        {"IsThemeActive missing", "TASKCONV_UXTHEME_HIDE", "IsThemeActive", nullptr},
        {"OpenThemeData missing", "TASKCONV_UXTHEME_HIDE", "OpenThemeData", nullptr},
        {"no part size", "TASKCONV_UXTHEME_HIDE", "GetThemePartSize", nullptr},
        {"styles inactive", "TASKCONV_UXTHEME_ACTIVE", "0", nullptr},
        {"controls not themed", "TASKCONV_UXTHEME_APPPROPS", "1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Lives for one pass of the loop, so each variable is back to unset before the next case.
        // It stays empty for the case that changes the library's name instead.
        std::optional<CScopedEnv> env;
        if (c.szVariable)
            env.emplace(c.szVariable, c.szValue);
        if (c.szLibrary) {
            // The reset drops a library loaded by an earlier dialog; otherwise it would go on
            // being used and the missing name would never be tried. The same pair of calls after
            // the dialog lets the next case load the usual library afresh.
            ResetThemeLibraryForTesting();
            SetThemeLibraryNameForTesting(c.szLibrary);
        }
        CListDialog<CThemedCheckListBox> dlg(71, {{"one", 1}, {"two", 0}});
        Run(dlg, [&](HWND hDlg) {
            EXPECT_EQ(dlg.m_list.CheckImages().GetSafeHandle(), nullptr);
            EXPECT_EQ(dlg.m_list.CheckHeight(), 0);
            dlg.m_list.SetCurSel(1);
            ListPicture pic = TakeListPicture(hDlg);
            EXPECT_TRUE(pic.pixels == classic.pixels) << "not the framework's drawing";
            MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(kList), 0, 100, 0, 0};
            platform::SendMessage(hDlg, WM_MEASUREITEM, kList, reinterpret_cast<LPARAM>(&mis));
            // With a check height of 0 the themed list must leave the measured height alone and
            // not add its 2 pixels.
            EXPECT_EQ(mis.itemHeight, 13u) << "the framework's measure";
        });
        if (c.szLibrary) {
            SetThemeLibraryNameForTesting(nullptr);
            ResetThemeLibraryForTesting();
        }
    }
}

TEST_F(ThemedCheckList, TheImagesAreDeletedWithTheWindow)
{
    CListDialog<CThemedCheckListBox> dlg(71, {{"a", 1}});
    Run(dlg, [&](HWND) { EXPECT_NE(dlg.m_list.CheckImages().GetSafeHandle(), nullptr); });
    // The dialog object and its list outlive the window, so a null handle here means the images
    // went when the window was destroyed, not when the list object was.
    EXPECT_EQ(dlg.m_list.CheckImages().GetSafeHandle(), nullptr);
}

// The wrapper alone: the library handle's states, the failing calls, the image strip.
TEST_F(ThemedCheckList, ThemeDataRetriesAMissingLibraryAndBuildsAMaskedStrip)
{
    CListDialog<CCheckListBox> dlg(71, {});
    Run(dlg, [&](HWND) {
        ResetThemeLibraryForTesting();
        SetThemeLibraryNameForTesting("NoSuchThemeLibrary.dll");
        {
            CThemeData theme;
            // The library state is 0 while no library is loaded and 1 once it is. A failed Open
            // does not make the failure permanent: the same object succeeds as soon as the name is
            // right again.
            EXPECT_EQ(GetThemeLibraryStateForTesting(), 0);
            EXPECT_FALSE(theme.Open(&dlg.m_list, "BUTTON"));
            EXPECT_FALSE(CThemeData::IsThemeActive());
            EXPECT_EQ(CThemeData::GetThemeAppProperties(), 0u);
            SIZE size{};
            EXPECT_FALSE(theme.GetPartSize(BP_CHECKBOX, 1, size));
            SetThemeLibraryNameForTesting(nullptr);
            EXPECT_TRUE(theme.Open(&dlg.m_list, "BUTTON")) << "a missing library is tried again";
            EXPECT_EQ(GetThemeLibraryStateForTesting(), 1);
        }
        CThemeData none;
        EXPECT_FALSE(none.Open(nullptr, "BUTTON"));
        EXPECT_FALSE(none.DrawBackground(nullptr, BP_CHECKBOX, 1, RECT{0, 0, 1, 1}, nullptr)) << "no theme held";
        EXPECT_TRUE(none.Close());

        CThemeData theme(&dlg.m_list, "");  // the window's own class, "listbox", has no style here
        EXPECT_EQ(theme.GetThemeHandle(), nullptr);
        ASSERT_TRUE(theme.Open(&dlg.m_list, "BUTTON"));
        EXPECT_TRUE(CThemeData::AreControlsThemed());
        SIZE size{};
        EXPECT_TRUE(theme.GetPartSize(BP_CHECKBOX, CBS_UNCHECKEDNORMAL, size));
        EXPECT_EQ(size.cx, 15);
        // The stand-in answers 13 for the smallest size and 16 for the true size of a checked box:
        // the wrapper passes the size kind its flag asks for and the state it is given.
        EXPECT_TRUE(theme.GetPartSize(BP_CHECKBOX, CBS_UNCHECKEDNORMAL, size, TRUE));
        EXPECT_EQ(size.cx, 13);
        EXPECT_TRUE(theme.GetPartSize(BP_CHECKBOX, CBS_CHECKEDNORMAL, size));
        EXPECT_EQ(size.cx, 16);
        platform::CImageList images;
        const int noStates[] = {1};
        // Both failures must leave images empty, because the call that succeeds further down uses
        // the same list and a list that is already built is refused.
        EXPECT_FALSE(theme.CreateCheckImageList(images, BP_CHECKBOX, noStates, 0, RGB(255, 0, 0)));
        EXPECT_FALSE(theme.CreateCheckImageList(images, BP_PUSHBUTTON, noStates, 1, RGB(255, 0, 0)))
            << "no part size";
        // State -1 reserves a cell without drawing into it, so the images after it would keep
        // their index. Here image 0 is a checked box and image 1 is blank.
        const int states[] = {CBS_CHECKEDNORMAL, -1};
        // The cells take the true size of state 1 (15), whatever states they hold.
        ASSERT_TRUE(theme.CreateCheckImageList(images, BP_CHECKBOX, states, 2, RGB(255, 0, 0)));
        EXPECT_FALSE(theme.CreateCheckImageList(images, BP_CHECKBOX, states, 2, RGB(255, 0, 0))) << "already built";
        EXPECT_EQ(images.GetImageCount(), 2);
        int cx = 0, cy = 0;
        platform::ImageList_GetIconSize(images, &cx, &cy);
        // The 15-pixel box plus a margin of one pixel on each side.
        EXPECT_EQ(cx, 17);
        EXPECT_EQ(cy, 17);
        // The green background differs from the red mask colour, so a pixel that stays green was
        // left transparent, while a mask colour that got drawn would show up. The second image
        // starts at column 20, clear of the first, and fills columns 20 to 36.
        rastertest::CRaster r(40, 20, RGB(0, 255, 0));
        images.Draw(r.Dc(), 0, POINT{0, 0}, ILD_TRANSPARENT);
        images.Draw(r.Dc(), 1, POINT{20, 0}, ILD_TRANSPARENT);
        EXPECT_EQ(r.At(0, 0), RGB(0, 255, 0)) << "the margin is the mask colour, transparent";
        EXPECT_EQ(r.At(1, 8), kStyleFrame);
        EXPECT_EQ(r.Count(RGB(0, 255, 0), RECT{20, 0, 37, 17}), 17 * 17) << "state -1 leaves its cell empty";
        EXPECT_TRUE(theme.Close());
        EXPECT_EQ(theme.GetThemeHandle(), nullptr);
    });
}

}  // namespace

namespace {

// A click at (x, middle of entry nEntry) of the list's client area; the entries' checks after it.
template <class ListT>
std::vector<int> ChecksAfterClick(CListDialog<ListT>& dlg, HWND /*hDlg*/, int x, int nEntry)
{
    // The entry's rectangle comes from the list itself, so the click hits the right row whatever
    // the entry height; only x decides between box and text. The checks of all entries are
    // returned, so a click that toggled a neighbour would show as well.
    RECT rc{};
    dlg.m_list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(nEntry), reinterpret_cast<LPARAM>(&rc));
    dlg.m_list.SendMessage(WM_LBUTTONDOWN, 0,
                           MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>((rc.top + rc.bottom) / 2)));
    std::vector<int> checks;
    for (int i = 0; i < dlg.m_list.GetCount(); ++i)
        checks.push_back(dlg.m_list.GetCheck(i));
    return checks;
}

}  // namespace

// A click on an entry's box toggles it (on the home platform the list gets the mouse itself and
// selects the entry too); a click on its text, or on a disabled entry's box, toggles nothing.
// The box column is the classic one, or the styled boxes' (check height + 2) when they are drawn.
TEST_F(ThemedCheckList, AClickOnAnEntrysBoxTogglesItAndOneOnItsTextDoesNot)
{
    // Generic, because the two dialogs are different types. The clicks build on each other: entry
    // 1 goes from 1 to 0 at x = 2 and back to 1 at the column's last pixel, and the last two
    // clicks must leave that result alone. For the themed list the column is 19 wide, so x = 18
    // toggles and x = 19 is already text.
    auto check = [this](auto& dlg, bool bThemed) {
        Run(dlg, [&](HWND hDlg) {
            int nColumn = dlg.m_list.GetCheckAreaWidth();
            EXPECT_EQ(nColumn, bThemed ? 17 + 2 : platform::CLASSIC_CHECKLIST_CHECK_AREA);
            EXPECT_EQ(ChecksAfterClick(dlg, hDlg, 2, 1), (std::vector<int>{1, 0, 0}));
            EXPECT_EQ(ChecksAfterClick(dlg, hDlg, nColumn - 1, 1), (std::vector<int>{1, 1, 0}));
            EXPECT_EQ(ChecksAfterClick(dlg, hDlg, nColumn, 0), (std::vector<int>{1, 1, 0})) << "on the text";
            EXPECT_EQ(ChecksAfterClick(dlg, hDlg, 2, 2), (std::vector<int>{1, 1, 0})) << "a disabled entry";
        });
    };
    CListDialog<CCheckListBox> classic(71, {{"a", 1}, {"b", 1}, {"c", 0, false}});
    check(classic, false);
    CListDialog<CThemedCheckListBox> themed(71, {{"a", 1}, {"b", 1}, {"c", 0, false}});
    check(themed, true);
}
