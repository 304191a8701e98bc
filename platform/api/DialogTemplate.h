// A dialog template as a module's resources hold it: the dialog's style, place, caption and font,
// and its controls in template (tab) order. Sizes and places are in dialog units.
#pragma once

#include <cstddef>

#include "WinUser.h"

namespace platform {

struct DialogItemTemplate {
    int nID;
    const char* szClass;  // "button", "static", "listbox"
    const char* szText;
    DWORD dwStyle;
    short x, y, cx, cy;
};

struct DialogTemplate {
    DWORD dwStyle;
    short x, y, cx, cy;
    const char* szCaption;
    const char* szFontFace;
    WORD wPointSize;
    const DialogItemTemplate* pItems;
    std::size_t nItems;
    // Its id among the module's resources, 0 for a template that is data only. Where modules
    // carry compiled resources (Windows), the dialog is run from the module's own resource of
    // that id and this record is its description.
    UINT nResourceID = 0;
};

}  // namespace platform
