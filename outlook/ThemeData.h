// The visual-styles library as the task list uses it: one open theme handle for one window plus
// the few theme functions it needs. The library "UxTheme.dll" is bound at run time by name and
// each function is looked up at every call, so the plug-in loads and works (in the classic look)
// where the library or one of its functions is missing.
#pragma once

#include "ImageList.h"
#include "UxTheme.h"
#include "Wnd.h"

class CThemeData {
public:
    // Loads the library if no CThemeData has tried yet; opens the theme when a window with a
    // handle is given.
    explicit CThemeData(platform::CWnd* pWnd = nullptr, const char* szClassList = nullptr);
    virtual ~CThemeData();
    CThemeData(const CThemeData&) = delete;
    CThemeData& operator=(const CThemeData&) = delete;

    // Opens the theme of the class list (empty: the window's own class) for the window; a library
    // that could not be loaded before is tried again.
    BOOL Open(platform::CWnd* pWnd, const char* szClassList);
    // TRUE when no theme is held afterwards.
    BOOL Close();

    static BOOL IsThemeActive();
    static DWORD GetThemeAppProperties();
    // Styles are active and the application lets them apply to its controls.
    static BOOL AreControlsThemed();

    BOOL DrawBackground(HDC hdc, int nPartId, int nStateId, const RECT& rect, const RECT* pClipRect);
    // The part's true size (or its smallest with bMinimum).
    BOOL GetPartSize(int nPartId, int nStateId, SIZE& size, BOOL bMinimum = FALSE);
    // Renders the states of the part side by side into a masked image list (a state of -1 leaves
    // its image empty); FALSE when the list already exists, nCount is 0 or any step fails.
    BOOL CreateCheckImageList(platform::CImageList& imageList, int nPartId, const int* pStates, int nCount,
                              COLORREF crMask);

    HTHEME GetThemeHandle() const { return m_hTheme; }
    HWND GetWindow() const { return m_hWnd; }

private:
    HTHEME m_hTheme = nullptr;
    HWND m_hWnd = nullptr;
};

// Test seams for the module-wide library handle: forget what was tried (the next CThemeData
// tries again), and load another name than "UxTheme.dll" (null puts that back).
void ResetThemeLibraryForTesting();
void SetThemeLibraryNameForTesting(const char* szName);
// The handle's state: -1 not tried yet, 0 tried and missing, 1 loaded.
int GetThemeLibraryStateForTesting();
