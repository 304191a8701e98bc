// The advisory lock a store kept in one file holds on it from its first read to the end of the
// import, so that two imports of one file cannot both take its tasks and remove them. A second
// import fails at once, before it has read or removed anything.
#pragma once

#include <fcntl.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "File.h"
#include "TaskStore.h"

#ifdef _WIN32
// The system's locks, declared with plain types (the system's headers do not mix with the
// platform's).
extern "C" {
__declspec(dllimport) void* __stdcall CreateFileA(const char* lpFileName, unsigned long dwDesiredAccess,
                                                  unsigned long dwShareMode, void* lpSecurityAttributes,
                                                  unsigned long dwCreationDisposition,
                                                  unsigned long dwFlagsAndAttributes, void* hTemplateFile);
__declspec(dllimport) int __stdcall LockFileEx(void* hFile, unsigned long dwFlags, unsigned long dwReserved,
                                               unsigned long nNumberOfBytesToLockLow,
                                               unsigned long nNumberOfBytesToLockHigh, void* lpOverlapped);
__declspec(dllimport) int __stdcall CloseHandle(void* hObject);
__declspec(dllimport) unsigned long __stdcall GetLastError();
}
#endif

namespace outlookserver {

class CSourceFileLock {
public:
    CSourceFileLock() = default;
    ~CSourceFileLock() { Release(); }
    CSourceFileLock(const CSourceFileLock&) = delete;
    CSourceFileLock& operator=(const CSourceFileLock&) = delete;

    // Takes the lock on the file sPath names, unless it is held already. A file that cannot be
    // opened is left to the read to report; sBusy is the message when another import holds it.
#ifdef _WIN32
    // Windows locks are mandatory: the lock is taken on a byte far past the end, so that the
    // store still reads and replaces the file while a second import is refused. The handle lets
    // the file be read, written and replaced by others.
    void Acquire(const std::string& sPath, const std::string& sBusy)
    {
        if (m_hFile)
            return;
        const unsigned long kGenericRead = 0x80000000ul, kShareAll = 7, kOpenExisting = 3;
        void* hFile = CreateFileA(sPath.c_str(), kGenericRead, kShareAll, nullptr, kOpenExisting, 0, nullptr);
        if (hFile == reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)))
            return;  // left to the read to report
        struct {
            std::uintptr_t Internal, InternalHigh;
            unsigned long Offset, OffsetHigh;
            void* hEvent;
        } overlapped{0, 0, 0xFFFFFFF0ul, 0x7FFFFFFFul, nullptr};
        const unsigned long kFailImmediately = 1, kExclusive = 2, kLockViolation = 33;
        if (!LockFileEx(hFile, kFailImmediately | kExclusive, 0, 1, 0, &overlapped)) {
            const unsigned long nErr = GetLastError();
            CloseHandle(hFile);
            if (nErr == kLockViolation)
                throw CTaskStoreError(TASKSTORE_E_FAIL, sBusy);
            return;  // a file system without locks: nothing to hold
        }
        m_hFile = hFile;
    }

    void Release()
    {
        if (m_hFile)
            CloseHandle(m_hFile);
        m_hFile = nullptr;
    }

private:
    void* m_hFile = nullptr;
};
#else
    void Acquire(const std::string& sPath, const std::string& sBusy)
    {
        if (m_fd >= 0)
            return;
        // A replacement by rename between the open and the lock gives another file: try again.
        for (int nTry = 0; nTry < 5; ++nTry) {
            const int fd = ::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int nErr = errno;
                ::close(fd);
                if (nErr == EWOULDBLOCK)
                    throw CTaskStoreError(TASKSTORE_E_FAIL, sBusy);
                return;  // a file system without locks: nothing to hold
            }
            struct stat stLocked {
            }, stNamed{};
            if (::fstat(fd, &stLocked) == 0 && ::stat(sPath.c_str(), &stNamed) == 0 &&
                stLocked.st_dev == stNamed.st_dev && stLocked.st_ino == stNamed.st_ino) {
                m_fd = fd;
                return;
            }
            ::close(fd);
        }
    }
    void Release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
#endif

// True when the file sTarget names now is the one read: same file, size and modification time.
inline bool IsSameFileAsRead(const std::string& sTarget, const struct stat& stRead)
{
    struct stat stNow {};
#ifdef _WIN32
    // The runtime knows no file numbers, gives a descriptor's device as the descriptor, and whole
    // seconds only: size and time.
    return ::stat(sTarget.c_str(), &stNow) == 0 && stNow.st_size == stRead.st_size &&
           stNow.st_mtime == stRead.st_mtime;
#else
    return ::stat(sTarget.c_str(), &stNow) == 0 && stNow.st_dev == stRead.st_dev &&
           stNow.st_ino == stRead.st_ino && stNow.st_size == stRead.st_size &&
           stNow.st_mtim.tv_sec == stRead.st_mtim.tv_sec && stNow.st_mtim.tv_nsec == stRead.st_mtim.tv_nsec;
#endif
}

// The reason a file replacement failed, for a message.
inline std::string ReplaceErrorText(DWORD nError)
{
    switch (nError) {
    case platform::ERROR_DISK_FULL:
        return "No space left on device";
    case platform::ERROR_ACCESS_DENIED:
        return "Permission denied";
    case platform::ERROR_FILE_TOO_LARGE:
        return "File too large";
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_PATH_NOT_FOUND:
        return "No such file or directory";
    case platform::ERROR_WRITE_PROTECT:
        return "Read-only file system";
    default:
        return "system error " + std::to_string(nError);
    }
}

}  // namespace outlookserver
