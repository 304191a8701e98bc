// A lock for one process's threads, as the system's critical section: on Windows the system's
// own, elsewhere a mutex.
#pragma once

#ifdef _WIN32
#include <atomic>
#else
#include <mutex>
#endif

namespace platform {

class CCriticalSection {
public:
#ifdef _WIN32
    // Constant-initialised and never destroyed, so that a lock may be a global that code run
    // while the library unloads still finds usable; the system's record is made on the first
    // lock.
    constexpr CCriticalSection() = default;
    void lock();
    void unlock();
#else
    constexpr CCriticalSection() = default;
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
#endif

    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

private:
#ifdef _WIN32
    // The system's record, which the backend checks this fits.
    alignas(void*) unsigned char m_record[24] = {};
    // 0 not made, 1 being made, 2 made.
    std::atomic<int> m_nState{0};
#else
    std::mutex m_mutex;
#endif
};

}  // namespace platform
