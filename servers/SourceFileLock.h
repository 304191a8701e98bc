// The advisory lock a store kept in one file holds on it from its first read to the end of the
// import, so that two imports of one file cannot both take its tasks and remove them. A second
// import fails at once, before it has read or removed anything.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "File.h"
#include "TaskStore.h"

namespace outlookserver {

class CSourceFileLock {
public:
    CSourceFileLock() = default;
    ~CSourceFileLock() { Release(); }
    CSourceFileLock(const CSourceFileLock&) = delete;
    CSourceFileLock& operator=(const CSourceFileLock&) = delete;

    // Takes the lock on the file sPath names, unless it is held already. A file that cannot be
    // opened is left to the read to report; sBusy is the message when another import holds it.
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

// True when the file sTarget names now is the one read: same file, size and modification time.
inline bool IsSameFileAsRead(const std::string& sTarget, const struct stat& stRead)
{
    struct stat stNow {};
    return ::stat(sTarget.c_str(), &stNow) == 0 && stNow.st_dev == stRead.st_dev &&
           stNow.st_ino == stRead.st_ino && stNow.st_size == stRead.st_size &&
           stNow.st_mtim.tv_sec == stRead.st_mtim.tv_sec && stNow.st_mtim.tv_nsec == stRead.st_mtim.tv_nsec;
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
