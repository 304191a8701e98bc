// The window driver of --window: each dialog runs in a window of its own on the X11 desktop
// (DISPLAY), showing the dialog's raster as the window system paints it. Mouse clicks and keys
// are turned into the dialog's input (WindowDriver.h), so the plug-in's handlers run as under any
// other driver; the picture is painted again after each input.
//
//   left click   a push button or the option check box: clicks it; a list entry: selects it, and
//                toggles its check when the click falls in the entry's box column (its first
//                CHECK_COLUMN pixels, wide enough for the classic and the styled box); the close
//                box of the caption: closes the dialog as Cancel does
//   keys         Up, Down, Home, End, space, Tab, Enter (Return or keypad), Escape
//   the window manager's close (WM_DELETE_WINDOW): as the close box
//
// Message boxes are written to the error stream and answered with OK.
#pragma once

#include <memory>
#include <ostream>

#include "HostWindowDriver.h"

inline constexpr int CHECK_COLUMN = 20;

// Opens the display DISPLAY names; throws CNoDialogError when it is not set or cannot be opened.
std::unique_ptr<CHostWindowDriver> CreateX11WindowDriver(std::ostream& err);
