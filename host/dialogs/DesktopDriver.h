// The desktop window driver of --window lives in the taskhost program only (it links the X11
// client library); the program installs its factory before it runs the command line.
#pragma once

#include <memory>
#include <ostream>

#include "WindowDriver.h"

// Makes the driver, or throws CHostError (no desktop, the display cannot be opened).
using DesktopDriverFactory = std::unique_ptr<platform::IWindowDriver> (*)(std::ostream& err);

void SetDesktopDriverFactory(DesktopDriverFactory pfnFactory);
// Null when this build of the host has no desktop driver.
DesktopDriverFactory GetDesktopDriverFactory();
