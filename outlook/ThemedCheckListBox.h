// The task list: a check list box whose check boxes are drawn in the system's visual style when
// styles apply to the application's controls, and exactly as the framework's check list
// otherwise. The styled boxes are rendered once, when the list is attached to its control.
#pragma once

#include "CheckListBox.h"
#include "ImageList.h"

class CThemedCheckListBox : public platform::CCheckListBox {
public:
    CThemedCheckListBox() = default;
    ~CThemedCheckListBox() override = default;

    // Builds the styled check images (image 0 unchecked, 1 checked).
    void PreSubclassWindow() override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Empty unless the styled images could be built.
    const platform::CImageList& CheckImages() const { return m_ilCheckImages; }
    int CheckHeight() const { return m_nCheckHeight; }
    // With the styled boxes, the column they take (check height + 2).
    int GetCheckAreaWidth() const override;

protected:
    // The message map: WM_SETFONT and WM_DESTROY.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    void OnDestroy() override;

private:
    void PreDrawThemedItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void PreMeasureThemedItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

    platform::CImageList m_ilCheckImages;
    int m_nCheckHeight = 0;
};
