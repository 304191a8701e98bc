/*
 * Implements file access on POSIX descriptors while reporting failures as Windows error codes.
 * Open and OpenTemporary hand a descriptor to the object only after every step has succeeded, and
 * the reading, writing and positioning calls then work on it until Close or the destructor
 * releases it. Calls that take a path return FALSE and fill an optional error, whereas calls on
 * the open descriptor throw CFileException. Both routes translate errno through
 * ErrnoToSystemError. A table of injected failures, shared by all CFile objects, is consulted
 * before the real system call.
 */
#include "File.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct CFault {
    DWORD nError = 0;
    int nAfter = 0;
};
std::array<CFault, CFile::faultCount> s_faults;

// An injected failure of that kind, or 0.
DWORD TakeFault(CFile::FaultKind nKind)
{
    // An armed fault lets nAfter calls of its kind pass and then fails each later one until it is
    // reset. With nAfter 2, calls one and two succeed and the third onwards fail.
    CFault& fault = s_faults[nKind];
    if (fault.nError == 0)
        return 0;
    if (fault.nAfter > 0) {
        --fault.nAfter;
        return 0;
    }
    return fault.nError;
}

std::string FolderOf(const std::string& sPath)
{
    // "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
    // passed to stat.
    std::string::size_type nSlash = sPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    if (nSlash == 0)
        return "/";
    return sPath.substr(0, nSlash);
}

void SetError(DWORD* pError, DWORD nError)
{
    if (pError)
        *pError = nError;
}

}  // namespace

DWORD ErrnoToSystemError(int nErrno, const char* szPath)
{
    switch (nErrno) {
    case ENOENT:
        // POSIX reports ENOENT both for a missing file and for a missing folder on the way.
        // Looking at the parent folder tells the two apart; without a path the answer is file not
        // found.
        if (szPath && *szPath) {
            struct stat st;
            std::string sFolder = FolderOf(szPath);
            if (::stat(sFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    default:
        return ERROR_GEN_FAILURE;
    }
}

CFile::CFile() : m_hFile(-1) {}

CFile::~CFile()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
}

BOOL CFile::Open(const char* szFileName, unsigned nOpenFlags, DWORD* pError)
{
    // The previous file is released before anything is checked, so a failed Open leaves the object
    // closed.
    if (m_hFile >= 0)
        Close();
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFault(faultOpen)) {
        SetError(pError, nFault);
        return FALSE;
    }

    int nFlags = O_CLOEXEC;
    switch (nOpenFlags & 0x3) {
    case modeRead:
        nFlags |= O_RDONLY;
        break;
    case modeWrite:
        nFlags |= O_WRONLY;
        break;
    default:
        nFlags |= O_RDWR;
        break;
    }
    if (nOpenFlags & modeCreate) {
        nFlags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            nFlags |= O_TRUNC;
    }
    // Truncation waits until the lock is held, so a file another CFile holds stays intact.
    const bool bTruncate = (nFlags & O_TRUNC) != 0;
    nFlags &= ~O_TRUNC;

    int hFile = ::open(szFileName, nFlags, 0666);
    if (hFile < 0) {
        SetError(pError, ErrnoToSystemError(errno, szFileName));
        return FALSE;
    }
    struct stat st;
    // POSIX lets a folder be opened for reading, so it has to be turned away explicitly here.
    if (::fstat(hFile, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(hFile);
        SetError(pError, ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The sharing mode becomes an flock lock, which binds only programs that also use flock. A
    // reader in shareCompat mode takes no lock, a writer in that mode takes an exclusive one.
    // LOCK_NB makes a conflict fail at once as a sharing violation instead of waiting.
    const unsigned nShare = nOpenFlags & 0x70;
    int nLock = 0;
    if (nShare == shareExclusive || nShare == shareDenyRead)
        nLock = LOCK_EX;
    else if (nShare == shareDenyWrite)
        nLock = LOCK_SH;
    else if (nShare == shareCompat && (nOpenFlags & 0x3) != modeRead)
        nLock = LOCK_EX;
    if (nLock && ::flock(hFile, nLock | LOCK_NB) != 0) {
        ::close(hFile);
        SetError(pError, ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (bTruncate && ::ftruncate(hFile, 0) != 0) {
        // The error is translated before close, which may overwrite errno.
        DWORD nError = ErrnoToSystemError(errno);
        ::close(hFile);
        SetError(pError, nError);
        return FALSE;
    }
    m_hFile = hFile;
    m_strFileName = szFileName;
    return TRUE;
}

BOOL CFile::OpenTemporary(const char* szBesidePath, DWORD* pError)
{
    if (m_hFile >= 0)
        Close();
    if (!szBesidePath || !*szBesidePath) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFault(faultOpen)) {
        SetError(pError, nFault);
        return FALSE;
    }
    // The temporary lies in the destination's own folder, so that a later Rename stays within one
    // file system and can replace the destination in one step. For "/data/a.xml" the template is
    // "/data/.~tmpa.xml.XXXXXX".
    std::string sTemplate = FolderOf(szBesidePath) + "/.~tmp";
    // The name part of the destination keeps the temporary recognisable.
    std::string sPath = szBesidePath;
    std::string::size_type nSlash = sPath.find_last_of('/');
    sTemplate += (nSlash == std::string::npos) ? sPath : sPath.substr(nSlash + 1);
    sTemplate += ".XXXXXX";
    // mkostemp writes the name it chose over the X characters, so it needs a modifiable,
    // zero-terminated buffer.
    std::vector<char> buf(sTemplate.begin(), sTemplate.end());
    buf.push_back('\0');
    int hFile = ::mkostemp(buf.data(), O_CLOEXEC);
    if (hFile < 0) {
        SetError(pError, ErrnoToSystemError(errno, szBesidePath));
        return FALSE;
    }
    ::flock(hFile, LOCK_EX | LOCK_NB);
    struct stat st;
    mode_t nMode;
    // mkostemp creates the file readable and writable by its owner alone. The mode is therefore
    // taken from an existing destination, or else computed as for a new file: a mask of 022 gives
    // 0644.
    if (::stat(szBesidePath, &st) == 0) {
        nMode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back immediately.
        mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    ::fchmod(hFile, nMode);
    m_hFile = hFile;
    // Callers learn the generated name from here. Closing does not delete the file, so it has to
    // be renamed or removed by name.
    m_strFileName = buf.data();
    return TRUE;
}

void CFile::Close()
{
    if (m_hFile >= 0) {
        ::close(m_hFile);
        // Resetting to -1 makes a second Close harmless and keeps the destructor from closing a
        // descriptor number that may since have been reused.
        m_hFile = -1;
    }
    m_strFileName.clear();
}

std::uint64_t CFile::Seek(std::int64_t nOffset, SeekPosition nFrom)
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    int nWhence = nFrom == begin ? SEEK_SET : nFrom == current ? SEEK_CUR : SEEK_END;
    off_t nPos = ::lseek(m_hFile, static_cast<off_t>(nOffset), nWhence);
    if (nPos < 0)
        throw CFileException(ErrnoToSystemError(errno));
    return static_cast<std::uint64_t>(nPos);
}

std::uint64_t CFile::GetLength() const
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    struct stat st;
    if (::fstat(m_hFile, &st) != 0)
        throw CFileException(ErrnoToSystemError(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

void CFile::SetLength(std::uint64_t nNewLen)
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    // Growing the file fills the new part with zero bytes; the file position does not move.
    if (::ftruncate(m_hFile, static_cast<off_t>(nNewLen)) != 0)
        throw CFileException(ErrnoToSystemError(errno));
}

std::size_t CFile::Read(void* pBuf, std::size_t nCount)
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nFault = TakeFault(faultRead))
        throw CFileException(nFault);
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    // A single read may deliver less than was asked for, so the loop goes on until the buffer is
    // full or the file ends. A result below nCount therefore means end of file, and a signal's
    // interruption is simply retried.
    while (nDone < nCount) {
        ssize_t n = ::read(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(ErrnoToSystemError(errno));
        }
        if (n == 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    return nDone;
}

void CFile::Write(const void* pBuf, std::size_t nCount)
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nFault = TakeFault(faultWrite))
        throw CFileException(nFault);
    const auto* p = static_cast<const char*>(pBuf);
    std::size_t nDone = 0;
    // Partial writes are continued from where they stopped. If an exception is thrown, the first
    // nDone bytes may already be in the file.
    while (nDone < nCount) {
        ssize_t n = ::write(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw CFileException(ErrnoToSystemError(errno));
        }
        nDone += static_cast<std::size_t>(n);
    }
}

void CFile::Flush()
{
    if (m_hFile < 0)
        throw CFileException(ERROR_INVALID_HANDLE);
    // EINVAL and EROFS are tolerated because they mean that the descriptor does not support
    // synchronisation, not that data was lost.
    if (::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        throw CFileException(ErrnoToSystemError(errno));
}

std::string CFile::GetFileName() const
{
    std::string::size_type nSlash = m_strFileName.find_last_of("/\\");
    return nSlash == std::string::npos ? m_strFileName : m_strFileName.substr(nSlash + 1);
}

BOOL CFile::Rename(const char* szOldName, const char* szNewName, DWORD* pError)
{
    if (!szOldName || !*szOldName || !szNewName || !*szNewName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFault(faultRename)) {
        SetError(pError, nFault);
        return FALSE;
    }
    // An existing target is replaced. The new name is passed on for the error, so a missing target
    // folder is reported as path not found and a missing source as file not found.
    if (std::rename(szOldName, szNewName) != 0) {
        SetError(pError, ErrnoToSystemError(errno, szNewName));
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::Remove(const char* szFileName, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (::unlink(szFileName) != 0) {
        SetError(pError, ErrnoToSystemError(errno, szFileName));
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::CanWrite(const char* szFileName, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    struct stat st;
    if (::stat(szFileName, &st) == 0) {
        if (S_ISDIR(st.st_mode) || ::access(szFileName, W_OK) != 0) {
            // errno is used only for the access failure; for a folder, access was never called and
            // errno would be stale.
            SetError(pError, S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ErrnoToSystemError(errno, szFileName));
            return FALSE;
        }
        return TRUE;
    }
    if (errno != ENOENT) {
        SetError(pError, ErrnoToSystemError(errno, szFileName));
        return FALSE;
    }
    // A file that does not exist yet can be written if its folder allows new entries, which takes
    // both write and search permission. Nothing is created to find out.
    std::string sFolder = FolderOf(szFileName);
    if (::stat(sFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetError(pError, ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::access(sFolder.c_str(), W_OK | X_OK) != 0) {
        SetError(pError, ErrnoToSystemError(errno, szFileName));
        return FALSE;
    }
    return TRUE;
}

std::string CFile::ResolvePath(const char* szFileName)
{
    if (!szFileName)
        return {};
    char* szReal = ::realpath(szFileName, nullptr);
    // realpath fails for a file that does not exist yet, and the name is then returned as given.
    if (!szReal)
        return szFileName;
    std::string sReal = szReal;
    // With a null buffer realpath allocates the result with malloc, so it has to be released with
    // free.
    std::free(szReal);
    return sReal;
}

void CFile::SetFaultForTesting(FaultKind nKind, DWORD nError, int nAfter)
{
    // The kind indexes the table directly, so values outside it are ignored. An nError of 0
    // disarms the fault.
    if (nKind < 0 || nKind >= faultCount)
        return;
    s_faults[nKind].nError = nError;
    s_faults[nKind].nAfter = nAfter < 0 ? 0 : nAfter;
}

}  // namespace platform
