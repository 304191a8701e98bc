// The desktop window driver of --window lives in the taskhost program only (it links the X11
// client library); the program installs its factory before it runs the command line.
#pragma once

#include <memory>
#include <ostream>

#include "HostWindowDriver.h"

// Makes the driver, or throws CNoDialogError (no desktop, the display cannot be opened).
using DesktopDriverFactory = std::unique_ptr<CHostWindowDriver> (*)(std::ostream& err);

void SetDesktopDriverFactory(DesktopDriverFactory pfnFactory);
// Null when this build of the host has no desktop driver.
DesktopDriverFactory GetDesktopDriverFactory();
