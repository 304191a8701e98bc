// The lock of one process's threads on Windows: the system's critical section.
#include "CriticalSection.h"

#include "Win32Api.h"

namespace platform {

namespace {
// The system's lock lives in the object's own bytes and is set up by the first call of lock, as
// m_nState goes from 0 (untouched) through 1 (being initialised) to 2 (ready).
win32::CriticalSection* Record(unsigned char* p) { return reinterpret_cast<win32::CriticalSection*>(p); }
}  // namespace

static_assert(sizeof(win32::CriticalSection) <= 24, "the system's critical section fits its place");

void CCriticalSection::lock()
{
    if (m_nState.load(std::memory_order_acquire) != 2) {
        int nExpected = 0;
        // Just one thread wins the change from 0 to 1; the others spin until it stores 2.
        if (m_nState.compare_exchange_strong(nExpected, 1)) {
            ::InitializeCriticalSection(Record(m_record));
            m_nState.store(2, std::memory_order_release);
        } else {
            while (m_nState.load(std::memory_order_acquire) != 2) {
            }
        }
    }
    ::EnterCriticalSection(Record(m_record));
}

void CCriticalSection::unlock() { ::LeaveCriticalSection(Record(m_record)); }

}  // namespace platform
