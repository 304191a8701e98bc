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
};

}  // namespace platform
