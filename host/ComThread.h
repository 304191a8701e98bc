// COM initialised on the calling thread for the object's lifetime, as the host must before it
// calls a converter (Windows only).
#pragma once

class CComThread {
public:
    CComThread();
    ~CComThread();
    CComThread(const CComThread&) = delete;
    CComThread& operator=(const CComThread&) = delete;

private:
    bool m_bInitialised;
};
