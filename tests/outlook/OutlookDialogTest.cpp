// The selection dialog as a driver sees it: template 2000, the list, the option and its profile.
#include <gtest/gtest.h>

#include "CheckListBox.h"
#include "OutlookTestSupport.h"

namespace {

using namespace outlooktest;
constexpr int kList = IDC_TASKLIST;
constexpr int kRemove = IDC_REMOVEOUTLOOKTASKS;

class OutlookDialog : public OutlookFixture {};

TEST_F(OutlookDialog, OpensAsTemplate2000SaysWithEveryTaskCheckedAndTheFocusOnOk)
{
    // In byte order "Zebra" would come before "apple", since 'Z' is 0x5A and 'a' is 0x61. The two
    // titles therefore show that the list sorts without regard to case.
    AddTasks({{"E1", "Zebra"}, {"E2", "apple"}});
    // The steps are queued before the import starts, because the dialog is modal and Import
    // returns only once it has closed. Cancel closes it here; the state examined below is the one
    // recorded at opening.
    m_driver.ClickButton(IDCANCEL);
    Import();
    ASSERT_EQ(m_driver.Opened().size(), 1u);
    const platform::DialogState& d = m_driver.Opened()[0];
    EXPECT_EQ(d.sCaption, "Import Tasks from Outlook");
    EXPECT_EQ(d.sFontFace, "MS Sans Serif");
    EXPECT_EQ(d.wPointSize, 8);
    EXPECT_EQ(d.dwStyle, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(d.rcDialogUnits.right, 250);
    EXPECT_EQ(d.rcDialogUnits.bottom, 187);
    // 6 x 13 base units: 250 x 187 dialog units are 375 x 304 pixels.
    EXPECT_EQ(d.rcPixels.right, 375);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 250 * 6 / 4 = 375, and 187 * 13 / 8 = 303.875, rounded to 304.
    EXPECT_EQ(d.rcPixels.bottom, 304);

    struct Expected {
        int nID;
        const char* szClass;
        const char* szText;
        DWORD dwStyle;
        RECT rc;
    };
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
    // The rectangles hold left, top, right and bottom, not a width and a height: OK runs from 137
    // to 187, so it is 50 units wide. Two controls share the id -1, so the comparison goes by
    // position in the template and not by id.
    const Expected expected[] = {
        {IDOK, "button", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, {137, 166, 187, 180}},
        {IDCANCEL, "button", "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, {193, 166, 243, 180}},
        {-1, "static", "&Select tasks to import", kChild | SS_LEFT | WS_GROUP, {7, 7, 243, 15}},
        {kList,
         "listbox",
         "",
         kChild | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
             WS_BORDER | WS_TABSTOP,
         {7, 18, 243, 140}},
        {kRemove,
         "button",
         "&Remove tasks from Outlook after importing",
         kChild | BS_AUTOCHECKBOX | WS_TABSTOP,
         {7, 144, 156, 154}},
        {-1, "static", "", kChild | SS_ETCHEDHORZ, {7, 159, 243, 160}},
    };
    // A fatal check, because the loop uses the same index for both arrays.
    ASSERT_EQ(d.controls.size(), std::size(expected));
    for (size_t i = 0; i < d.controls.size(); ++i) {
        const platform::ControlState& c = d.controls[i];
        EXPECT_EQ(c.nID, expected[i].nID) << i;
        EXPECT_EQ(c.sClass, expected[i].szClass) << i;
        EXPECT_EQ(c.sText, expected[i].szText) << i;
        EXPECT_EQ(c.dwStyle, expected[i].dwStyle) << i;
        EXPECT_EQ(c.rcDialogUnits.left, expected[i].rc.left) << i;
        EXPECT_EQ(c.rcDialogUnits.top, expected[i].rc.top) << i;
        EXPECT_EQ(c.rcDialogUnits.right, expected[i].rc.right) << i;
        EXPECT_EQ(c.rcDialogUnits.bottom, expected[i].rc.bottom) << i;
    }
    EXPECT_EQ(d.nFocusID, IDOK);
    const platform::ControlState& list = *d.Control(kList);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].sText, "apple");
    EXPECT_EQ(list.entries[1].sText, "Zebra");
    for (const auto& e : list.entries) {
        EXPECT_TRUE(e.bHasCheck);
        EXPECT_EQ(e.nCheck, 1);
        EXPECT_TRUE(e.bEnabled);
    }
    // The font gives 13; the styled boxes (17 high with their margin) ask for 2 more than theirs.
    EXPECT_EQ(list.nItemHeight, 19);
    EXPECT_EQ(d.Control(kRemove)->nCheck, 0);
}

TEST_F(OutlookDialog, TheOptionPersistsAcrossRunsAndCancelForgetsAChange)
{
    // Runs one import with a driver, tree and importer of its own, so the stored option is all
    // that passes from one run to the next. The result is the check box as the dialog opened,
    // before the script's clicks: it shows what the earlier runs stored, not what this one
    // changes.
    auto run = [](std::function<void(platform::CScriptedWindowDriver&)> script) {
        platform::CScriptedWindowDriver driver;
        script(driver);
        platform::CScopedWindowDriver scoped(&driver);
        CRecordingTaskTree tree;
        COutlookImporter importer;
        importer.Import("", &tree);
        return driver.Opened().at(0).Control(kRemove)->nCheck;
    };
    // The very first run starts unchecked; OK stores the change.
    EXPECT_EQ(run([](auto& d) { d.ClickButton(kRemove).ClickButton(IDOK); }), 0);
    EXPECT_EQ(StoredOption(), 1);
    // A change and Cancel leave the stored option as it was.
    EXPECT_EQ(run([](auto& d) { d.ClickButton(kRemove).ClickButton(IDCANCEL); }), 1);
    // This run opened with the box checked and clicked it off. Had Cancel stored the change, the
    // option would be 0 here and the next run would open unchecked.
    EXPECT_EQ(StoredOption(), 1);
    EXPECT_EQ(run([](auto& d) { d.ClickButton(kRemove).PressCloseBox(); }), 1);
    EXPECT_EQ(StoredOption(), 1);
    // OK with nothing checked still stores it.
    EXPECT_EQ(run([](auto& d) { d.ClickButton(kRemove).ClickButton(IDOK); }), 1);
    EXPECT_EQ(StoredOption(), 0);
}

TEST_F(OutlookDialog, TheCheckListKeepsChecksEnabledStatesAndTheApplicationsItemData)
{
    // The list shows "a" and then "b", while Outlook holds them the other way round. List index
    // and Outlook position thus differ for both entries, and a mix-up of the two cannot go
    // unnoticed.
    AddTasks({{"E1", "b"}, {"E2", "a"}});
    m_driver.ToggleListCheck(kList, 1)
        .Then([](HWND hDlg) {
            // The framework's record stays hidden behind the application's item data.
            HWND hList = platform::GetDlgItem(hDlg, kList);
            // The item data is the task's position in the Outlook folder, counted from 1: entry 0
            // is "a", the second task, and entry 1 is "b", the first.
            EXPECT_EQ(platform::SendMessage(hList, LB_GETITEMDATA, 0), 2);
            EXPECT_EQ(platform::SendMessage(hList, LB_GETITEMDATA, 1), 1);
            auto* pList = dynamic_cast<platform::CCheckListBox*>(platform::CWnd::FromHandlePermanent(hList));
            // A fatal check inside a lambda leaves only the lambda. The driver's remaining steps
            // still run, and Cancel still closes the dialog.
            ASSERT_NE(pList, nullptr);
            pList->Enable(0, FALSE);
            EXPECT_FALSE(pList->IsEnabled(0));
            // The list has two entries, so index 5 is out of range and is answered with -1 instead
            // of a check state.
            EXPECT_EQ(pList->GetCheck(5), -1);
        })
        .ToggleListCheck(kList, 0)  // disabled: no change
        .TakeSnapshot()
        .ClickButton(IDCANCEL);
    Import();
    ASSERT_EQ(m_driver.Snapshots().size(), 1u);
    const auto& entries = m_driver.Snapshots()[0].Control(kList)->entries;
    ASSERT_EQ(entries.size(), 2u);
    // Entry 0 keeps its check because it was disabled before the toggle, but the attempt still
    // selects it and leaves the focus on the list. Entry 1 was toggled while enabled and is
    // therefore unchecked.
    EXPECT_EQ(entries[0].nCheck, 1);
    EXPECT_FALSE(entries[0].bEnabled);
    EXPECT_TRUE(entries[0].bSelected);
    EXPECT_EQ(entries[1].nCheck, 0);
    EXPECT_EQ(m_driver.Snapshots()[0].nFocusID, kList);
}

TEST_F(OutlookDialog, WithoutADriverTheDialogCannotOpenAndImportFails)
{
    AddTasks({{"E1", "a"}});
    // The importer is called directly, with no CScopedWindowDriver around it. The empty log shows
    // that the failure comes before the first call into Outlook.
    COutlookImporter importer;
    EXPECT_FALSE(importer.Import("", &m_tree));
    EXPECT_TRUE(m_pState->Log().empty());
}

}  // namespace
