#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <cstdio>

#include "ComThread.h"
#else
#include "DesktopDriver.h"
#endif
#include "HostCommands.h"
#ifdef TASKHOST_HAVE_X11
#include "X11WindowDriver.h"
#endif

int main(int argc, char** argv)
{
#ifdef TASKHOST_HAVE_X11
    SetDesktopDriverFactory(&CreateX11WindowDriver);
#endif
#ifdef _WIN32
    // Task lists and messages are written as they are, with the line ends of every other
    // build, also through a pipe.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The plug-ins create their components through COM on the thread that calls them.
    CComThread com;
#endif
    return RunTaskHost(argc, argv);
}
