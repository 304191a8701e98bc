// The window system's controls and dialog manager as the framework and the drivers meet them.
#include <gtest/gtest.h>

#include "CheckListBox.h"
#include "ControlDrawing.h"
#include "Dialog.h"
#include "ExtensionModule.h"
#include "ScriptedWindowDriver.h"

namespace {

using platform::CScopedWindowDriver;
using platform::CScriptedWindowDriver;

const platform::DialogItemTemplate kItems[] = {
    {IDOK, "button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 40, 14},
    {IDCANCEL, "button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 10, 40, 14},
    {100, "listbox", "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_TABSTOP, 10,
     30, 80, 40},
};
// The last number is the count of kItems and has to change with it. Position and size are in
// dialog units, which become pixels through the base units of the font named here.
const platform::DialogTemplate kTemplate = {WS_POPUP | DS_SETFONT, 0, 0, 120, 80, "Test", "Face", 9, kItems, 3};
// 77 is the id that the test dialogs hand to CDialog, and it is found only while the fixture's
// library object lives.
const platform::DialogResource kResources[] = {{77, &kTemplate}};

// Fills its list while the dialog starts and notes the index each AddString answers, so that a
// test can check them after DoModal has returned.
class CTestDialog : public platform::CDialog {
public:
    CTestDialog() : CDialog(77) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // SubclassDlgItem ties m_list to the window the template made for item 100, so it has to
        // come before the first call on the list.
        m_list.SubclassDlgItem(100, this);
        for (const char* sz : {"b", "C", "a", "B"})
            m_nPlaces.push_back(m_list.AddString(sz));
        m_list.SetItemData(0, 42);
        m_list.SetCheck(1, 1);
        return TRUE;
    }
    void OnDestroy() override
    {
        m_bDestroyed = true;
        CDialog::OnDestroy();
    }
    platform::CCheckListBox m_list;
    std::vector<int> m_nPlaces;
    bool m_bDestroyed = false;
};

// Makes the dialog template available to each test. The module is first filled with the resource
// table, then the library object is built on it; the destructor undoes this in the opposite order.
// It also clears the base units provider, which is global and would otherwise reach the next test.
class WindowSystem : public ::testing::Test {
protected:
    WindowSystem()
    {
        platform::AfxInitExtensionModule(m_module, "test", kResources, 1);
        m_pLibrary = std::make_unique<platform::CDynLinkLibrary>(m_module);
    }
    ~WindowSystem() override
    {
        m_pLibrary.reset();
        platform::AfxTermExtensionModule(m_module);
        platform::SetDialogBaseUnitsProvider(nullptr);
    }
    platform::AFX_EXTENSION_MODULE m_module;
    std::unique_ptr<platform::CDynLinkLibrary> m_pLibrary;
};

TEST_F(WindowSystem, TheSortedListInsertsWithoutRegardToCaseAndAnswersThePlace)
{
    CScriptedWindowDriver driver;
    // Steps are queued now and played while DoModal runs. The snapshot comes before the click
    // because the click ends the dialog, and its controls go with it.
    driver.TakeSnapshot().ClickButton(IDOK);
    // Declared after the driver, so that it is taken down before the driver it points to.
    CScopedWindowDriver scoped(&driver);
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // b goes to 0, C after it to 1, a before both to 0. B equals b when case is ignored and goes
    // behind it, to 2, which leaves a, b, B, C.
    EXPECT_EQ(dlg.m_nPlaces, (std::vector<int>{0, 1, 0, 2}));
    EXPECT_TRUE(dlg.m_bDestroyed);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    const auto& entries = driver.Snapshots().at(0).Control(100)->entries;
    std::vector<std::string> texts;
    for (const auto& e : entries)
        texts.push_back(e.sText);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "B", "C"}));
    // The check was set after all four insertions, so index 1 is b in the final order.
    EXPECT_EQ(entries[1].nCheck, 1);
    EXPECT_EQ(driver.Results(), std::vector<INT_PTR>{IDOK});
}

TEST_F(WindowSystem, DialogUnitsMapWithTheProvidersBaseUnits)
{
    // The provider is asked with the face and point size of the template. Its answer scales x by
    // 8/4 and y by 16/8, so the list's top of 30 units comes to 60 pixels.
    platform::SetDialogBaseUnitsProvider([](const char* szFace, WORD wPoints) {
        EXPECT_STREQ(szFace, "Face");
        EXPECT_EQ(wPoints, 9);
        return SIZE{8, 16};
    });
    CScriptedWindowDriver driver;
    driver.ClickButton(IDCANCEL);
    CScopedWindowDriver scoped(&driver);
    CTestDialog dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const platform::DialogState& d = driver.Opened().at(0);
    EXPECT_EQ(d.rcPixels.right, 240);   // 120 * 8 / 4
    EXPECT_EQ(d.rcPixels.bottom, 160);  // 80 * 16 / 8
    EXPECT_EQ(d.Control(100)->rcPixels.top, 60);
    EXPECT_EQ(d.Control(100)->nItemHeight, 16);  // the check list's minimum for the font
}

TEST_F(WindowSystem, ADialogNeverWaitsForeverAndDoesNotOpenWithoutADriver)
{
    CTestDialog dlg;
    // Without a driver DoModal fails at once with -1. The same object is opened again below, so a
    // failed opening has to leave it usable.
    EXPECT_EQ(dlg.DoModal(), -1);
    CScriptedWindowDriver driver;  // no steps
    CScopedWindowDriver scoped(&driver);
    // When the steps run out the dialog is cancelled instead of waiting for input.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace

namespace {

// Records what the framework's check list hands its DrawItem.
class CRecordingCheckList : public platform::CCheckListBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT p) override
    {
        // itemID is unsigned; the cast lets the tests compare against plain lists of int.
        m_drawn.push_back(static_cast<int>(p->itemID));
        m_rcLast = p->rcItem;
        CCheckListBox::DrawItem(p);
    }
    std::vector<int> m_drawn;
    RECT m_rcLast{};
};

class CPaintDialog : public platform::CDialog {
public:
    CPaintDialog() : CDialog(77) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_list.SubclassDlgItem(100, this);
        // Ten entries, a to j, more than the list can show at once. They are added in sorted
        // order, so an index equals the order of adding.
        for (char c = 'a'; c < 'k'; ++c)
            m_list.AddString(std::string(1, c).c_str());
        return TRUE;
    }
    CRecordingCheckList m_list;
};

TEST_F(WindowSystem, PaintingDrawsEachVisibleEntryThroughTheReflectedDrawItem)
{
    CScriptedWindowDriver driver;
    CPaintDialog dlg;
    // The checks run inside the step because the windows exist only while DoModal is running. dlg
    // is held by reference and must outlive the script.
    driver.Then([&](HWND hDlg) {
        EXPECT_TRUE(dlg.m_list.m_drawn.empty()) << "nothing is drawn unless a driver asks";
        ASSERT_TRUE(platform::PaintDialog(hDlg));
        // 40 dialog units at 13 pixels a unit-height of 8: 65 pixels, entries 13 high: five
        // whole ones and part of a sixth.
        EXPECT_EQ(dlg.m_list.m_drawn, (std::vector<int>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(dlg.m_list.m_rcLast.left, platform::CLASSIC_CHECKLIST_CHECK_AREA) << "the text right of the box";
        EXPECT_EQ(dlg.m_list.m_rcLast.top, 5 * 13);
        // Cleared so that the second painting is judged by itself. From top index 6 only four of
        // the ten entries remain, fewer than the list has room for.
        dlg.m_list.m_drawn.clear();
        dlg.m_list.SendMessage(LB_SETTOPINDEX, 6);
        ASSERT_TRUE(platform::PaintDialog(hDlg));
        EXPECT_EQ(dlg.m_list.m_drawn, (std::vector<int>{6, 7, 8, 9}));
        platform::WindowSurface s;
        ASSERT_TRUE(platform::GetDialogRaster(hDlg, &s));
        EXPECT_EQ(s.nWidth, 180 + 2 * platform::CLASSIC_DIALOG_FRAME) << "120 units at 6 pixels a 4 units";
    });
    CScopedWindowDriver scoped(&driver);
    // No button is clicked; the script ends after its one step, and the dialog is then cancelled.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

}  // namespace

// The list's arrow keys as the platform's list box has them: with nothing selected, Down selects
// the entry the focus rectangle is on (the first when no caret was set) rather than the one after
// it; with a selection, Down and Up move it by one, Home and End to the ends.
TEST_F(WindowSystem, TheListsKeysMoveTheSelectionFromWhereTheFocusIs)
{
    struct Case {
        const char* szName;
        int nSelectFirst;  // LB_SETCURSEL before, -2 for none
        bool bClearAfter;  // then LB_SETCURSEL -1: nothing selected, the caret left where it was
        WPARAM nKey;
        int nExpected;
    } const cases[] = {
        {"Down, nothing ever selected", -2, false, VK_DOWN, 0},
        {"Down, the selection cleared on the first", 0, true, VK_DOWN, 0},
        {"Down, the selection cleared on the third", 2, true, VK_DOWN, 2},
        {"Down from the second", 1, false, VK_DOWN, 2},
        {"Up from the second", 1, false, VK_UP, 0},
        {"Down at the last", 3, false, VK_DOWN, 3},
        {"End, nothing selected", -2, false, VK_END, 3},
        {"Home from the third", 2, false, VK_HOME, 0},
    };
    // Each case opens a new dialog, so no selection or caret is left from the one before. The list
    // holds a, b, B and C, which makes 3 the last index.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        CScriptedWindowDriver driver;
        driver.Then([&](HWND hDlg) {
            HWND hList = platform::GetDlgItem(hDlg, 100);
            if (c.nSelectFirst >= 0)
                platform::SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(c.nSelectFirst), 0);
            // Clearing the selection leaves the caret in place. After selecting 2 and clearing,
            // Down therefore selects 2 and not 3.
            if (c.bClearAfter)
                platform::SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            // The key goes straight to the list's window, so the result does not depend on which
            // control has the focus.
            platform::SendMessage(hList, WM_KEYDOWN, c.nKey, 0);
            EXPECT_EQ(platform::SendMessage(hList, LB_GETCURSEL, 0, 0), c.nExpected);
            // The caret has to end on the selected entry, or the next key would start from the
            // wrong place.
            EXPECT_EQ(platform::SendMessage(hList, LB_GETCARETINDEX, 0, 0), c.nExpected);
        });
        driver.ClickButton(IDCANCEL);
        CScopedWindowDriver scoped(&driver);
        CTestDialog dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}
