#include "ComThread.h"

#include <objbase.h>

// An apartment of its own, as a desktop program's user-interface thread has.
CComThread::CComThread() : m_bInitialised(SUCCEEDED(CoInitialize(nullptr))) {}

CComThread::~CComThread()
{
    if (m_bInitialised)
        CoUninitialize();
}
