#include "DesktopDriver.h"
#include "HostCommands.h"
#ifdef TASKHOST_HAVE_X11
#include "X11WindowDriver.h"
#endif

int main(int argc, char** argv)
{
#ifdef TASKHOST_HAVE_X11
    SetDesktopDriverFactory(&CreateX11WindowDriver);
#endif
    return RunTaskHost(argc, argv);
}
