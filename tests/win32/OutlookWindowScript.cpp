/*
 * Plays a scripted user on a modal dialog from within the thread that shows it. RunDialogScript
 * publishes its run in g_pRun, starts a timer and calls the function that opens the dialog; the
 * dialog's modal loop then dispatches OnTick, which answers message boxes, records the list and
 * calls the script once. Clicks and keys are posted, so they take effect in that loop after the
 * script has returned.
 */
#include "OutlookWindowScript.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace wintest {

namespace {

constexpr UINT kEntryState = 0xBF00;  // the framework check list's entry-state query
constexpr UINT kTick = 40;
// Counted in ticks after the script has run: 250 ticks of 40 ms are about 10 seconds, and the next
// tick cancels the dialog.
constexpr int kGiveUpTicks = 250;

struct CScriptRun {
    std::function<void(Window)> fnScript;
    ScriptResult result;
    bool bScriptRun = false;
    int nTicks = 0;
};
// A timer callback gets no context argument, so the run is reached through this pointer, which
// holds one run at a time.
CScriptRun* g_pRun = nullptr;

struct CFind {
    bool bMessageBox;
    HWND hFound;
};

// Dialogs and message boxes share the window class "#32770", so the caption tells them apart.
// FALSE ends the enumeration at the first match.
BOOL CALLBACK OnWindow(HWND h, LPARAM l)
{
    auto* p = reinterpret_cast<CFind*>(l);
    char szClass[32] = {}, szCaption[128] = {};
    GetClassNameA(h, szClass, sizeof szClass);
    GetWindowTextA(h, szCaption, sizeof szCaption);
    if (strcmp(szClass, "#32770") != 0 || !IsWindowVisible(h))
        return TRUE;
    bool bOurs = strcmp(szCaption, "Import Tasks from Outlook") == 0;
    if (bOurs != p->bMessageBox) {
        p->hFound = h;
        return FALSE;
    }
    return TRUE;
}

// The selection dialog, or a message box over it, among this thread's windows.
HWND FindDialog(bool bMessageBox)
{
    CFind find{bMessageBox, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &OnWindow, reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    CScriptRun* pRun = g_pRun;
    if (!pRun)
        return;
    // A message box comes first: while one is up, the dialog below it waits. One box is handled
    // per tick.
    if (HWND hBox = FindDialog(true)) {
        char sz[1024] = {};
        GetDlgItemTextA(hBox, 0xFFFF, sz, sizeof sz);
        pRun->result.messages.push_back(sz);
        PostMessageA(hBox, WM_COMMAND, IDOK, 0);
        return;
    }
    HWND hDlg = FindDialog(false);
    if (!hDlg)
        return;
    if (!pRun->bScriptRun) {
        // Set before the script is called, so that a tick dispatched while it runs cannot start it
        // again.
        pRun->bScriptRun = true;
        pRun->result.bDialogShown = true;
        HWND hList = GetDlgItem(hDlg, 2000);
        int n = static_cast<int>(SendMessageA(hList, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char sz[512] = {};
            SendMessageA(hList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(sz));
            pRun->result.listed.push_back(sz);
            pRun->result.checks.push_back(static_cast<int>(SendMessageA(hList, kEntryState, i, 0) & 0xFF));
        }
        pRun->result.bOptionShown = SendMessageA(GetDlgItem(hDlg, 2002), BM_GETCHECK, 0, 0) == BST_CHECKED;
        pRun->fnScript(hDlg);
    } else if (++pRun->nTicks > kGiveUpTicks) {
        PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
    }
}

}  // namespace

ScriptResult RunDialogScript(const std::function<void()>& fnRun, const std::function<void(Window)>& fnScript)
{
    CScriptRun run;
    run.fnScript = fnScript;
    g_pRun = &run;
    // Without a window the ID passed in is ignored; KillTimer needs the one returned.
    UINT_PTR nTimer = SetTimer(nullptr, 0, kTick, &OnTick);
    fnRun();
    KillTimer(nullptr, nTimer);
    g_pRun = nullptr;
    return run.result;
}

void ClickButton(Window hDlg, int nID) { PostMessageA(GetDlgItem(static_cast<HWND>(hDlg), nID), BM_CLICK, 0, 0); }

void ToggleEntry(Window hDlg, int nListID, int nIndex)
{
    HWND hList = GetDlgItem(static_cast<HWND>(hDlg), nListID);
    SetFocus(hList);
    SendMessageA(hList, LB_SETCARETINDEX, nIndex, FALSE);
    SendMessageA(hList, LB_SETCURSEL, nIndex, 0);
    // The caret was set by sending, so the posted key meets the right entry; a ClickButton that
    // follows is queued behind it.
    PostMessageA(hList, WM_KEYDOWN, VK_SPACE, 0);
    PostMessageA(hList, WM_KEYUP, VK_SPACE, 0);
}

void PressKey(Window hDlg, unsigned nVirtualKey)
{
    HWND hFocus = GetFocus();
    HWND hTarget = hFocus ? hFocus : static_cast<HWND>(hDlg);
    PostMessageA(hTarget, WM_KEYDOWN, nVirtualKey, 0);
    PostMessageA(hTarget, WM_KEYUP, nVirtualKey, 0);
}

void CloseBox(Window hDlg) { PostMessageA(static_cast<HWND>(hDlg), WM_SYSCOMMAND, SC_CLOSE, 0); }

int FocusedControlID()
{
    HWND h = GetFocus();
    return h ? GetDlgCtrlID(h) : 0;
}

bool SetServerValue(const char* szName, const std::string& sValue)
{
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"Outlook.Application", &clsid)))
        return false;
    wchar_t wsz[64] = {};
    StringFromGUID2(clsid, wsz, 64);
    char sz[64] = {};
    WideCharToMultiByte(CP_ACP, 0, wsz, -1, sz, sizeof sz, nullptr, nullptr);
    std::string sKey = std::string("CLSID\\") + sz;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, sKey.c_str(), 0, KEY_WRITE, &hKey) != ERROR_SUCCESS)
        return false;
    LONG n = sValue.empty() ? RegDeleteValueA(hKey, szName)
                            : RegSetValueExA(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(sValue.c_str()),
                                             static_cast<DWORD>(sValue.size() + 1));
    RegCloseKey(hKey);
    // Deleting a value that is not there counts as success, so clearing may be repeated.
    return n == ERROR_SUCCESS || (sValue.empty() && n == ERROR_FILE_NOT_FOUND);
}

std::vector<std::uint8_t> LoadDialogResource(const char* szName, int nID)
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string sPath = szPath;
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the bare name is left.
    sPath = sPath.substr(0, sPath.find_last_of("\\/") + 1) + szName;
    HMODULE hModule = LoadLibraryExA(sPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!hModule)
        return {};
    // The bytes are copied out before FreeLibrary, which ends the mapping they lie in.
    std::vector<std::uint8_t> data;
    if (HRSRC hInfo = FindResourceA(hModule, MAKEINTRESOURCEA(nID), MAKEINTRESOURCEA(5)))
        if (HGLOBAL hData = LoadResource(hModule, hInfo))
            if (const auto* p = static_cast<const std::uint8_t*>(LockResource(hData)))
                data.assign(p, p + SizeofResource(hModule, hInfo));
    FreeLibrary(hModule);
    return data;
}

void SetRuntimeTimeZone(const char* szZone)
{
    _putenv_s("TZ", szZone);
    _tzset();
}

}  // namespace wintest
