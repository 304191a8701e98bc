// The system's file calls on Linux: descriptors, advisory locks (which other file objects of
// ours honour; other programs are not kept out), and replacement through a temporary (unnamed
// where the file system allows) that takes the target's place.
#include "FileSystem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A failure to be simulated for one kind of call: nError 0 means none, and nAfter is the number of
// calls still let through.
struct CFault {
    DWORD nError = 0;
    int nAfter = 0;
};
std::array<CFault, fileFaultCount> s_faults;

// The size of the pieces streamed content is written in.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// A bare name gives ".", /a.txt gives "/" and /x/a.txt gives /x, so the result can always be
// opened as a folder or have a name appended.
std::string FolderOf(const std::string& sPath)
{
    std::string::size_type nSlash = sPath.find_last_of('/');
    if (nSlash == std::string::npos)
        return ".";
    if (nSlash == 0)
        return "/";
    return sPath.substr(0, nSlash);
}

// Overwrites the six characters before the suffix, whatever they are, so it can be called again on
// the same path. In /d/.a-XXXXXX.txt with a suffix of 4 they start at 16 - 4 - 6 = 6. The path
// must hold at least nSuffix + 6 characters.
void RandomizeTemplate(std::string& sPath, std::size_t nSuffix)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    // The weaker fallback will do because the name only has to be unused, and linkat refuses one
    // that exists.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(std::rand());
    std::size_t nStart = sPath.size() - nSuffix - 6;
    for (std::size_t i = 0; i < 6; ++i)
        sPath[nStart + i] = kChars[bytes[i] % (sizeof kChars - 1)];
}

// 0 or the system code of the failure. The disk's writing follows the writes (CWriteBehind),
// so that the sync at the end has only the tail to wait for.
DWORD WriteAll(int fd, const char* p, std::size_t n, CWriteBehind& behind)
{
    // Asked once per call of WriteAll, not once per write, and before any byte goes out.
    if (DWORD nFault = TakeFileFault(fileFaultWrite))
        return nFault;
    while (n > 0) {
        ssize_t nDone = ::write(fd, p, std::min<std::size_t>(n, CWriteBehind::kStep));
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone < 0)
            return ErrnoToSystemError(errno);
        // A write that takes nothing without an error would otherwise repeat forever.
        if (nDone == 0)
            return ERROR_DISK_FULL;
        p += nDone;
        n -= static_cast<std::size_t>(nDone);
        if (DWORD nError = behind.Advance(static_cast<std::uint64_t>(nDone)))
            return nError;
    }
    return 0;
}

// Streamed content into a descriptor, in pieces of kWriteChunk; the first failure is kept.
class CFdContentWriter : public CContentWriter {
public:
    // Pieces collect in m_buffer until they would pass kWriteChunk. Finish has to be called at the
    // end: no destructor writes the rest.
    explicit CFdContentWriter(int fd) : m_fd(fd), m_behind(fd) {}
    using CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override
    {
        if (m_nError != 0)
            return false;
        const auto* p = static_cast<const char*>(pData);
        // What is buffered goes out before the new piece, which keeps the bytes in order. With 600
        // KB waiting and 500 KB arriving, the 600 are written and the 500 start a new buffer.
        if (m_buffer.size() + nCount > kWriteChunk) {
            if (!Drain())
                return false;
            // A large piece goes straight through.
            if (nCount >= kWriteChunk) {
                m_nError = WriteAll(m_fd, p, nCount, m_behind);
                return m_nError == 0;
            }
        }
        // Reserved on first need, so a writer that gets nothing but pieces above kWriteChunk
        // allocates no buffer.
        if (m_buffer.capacity() == 0)
            m_buffer.reserve(kWriteChunk);
        m_buffer.insert(m_buffer.end(), p, p + nCount);
        return true;
    }
    // Writes what is buffered; 0 or the first failure.
    DWORD Finish()
    {
        Drain();
        return m_nError;
    }

private:
    bool Drain()
    {
        if (m_nError == 0 && !m_buffer.empty()) {
            m_nError = WriteAll(m_fd, m_buffer.data(), m_buffer.size(), m_behind);
            m_buffer.clear();
        }
        return m_nError == 0;
    }

    int m_fd;
    CWriteBehind m_behind;
    std::vector<char> m_buffer;
    DWORD m_nError = 0;
};

// Content gathered whole, for a file written over in place, which must not see a part of it.
class CStringContentWriter : public CContentWriter {
public:
    using CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override
    {
        m_sText.append(static_cast<const char*>(pData), nCount);
        return true;
    }
    std::string m_sText;
};

// fsync, where the file system can sync at all.
DWORD Sync(int fd)
{
    // fsync gives EINVAL or EROFS for a descriptor that cannot be synced, which counts as success
    // here.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return ErrnoToSystemError(errno);
    return 0;
}

// Over the old content from the start, then cut to the new length: the file is never emptied
// before the new content is there.
DWORD WriteInPlace(const std::string& sTarget, const char* p, std::size_t n)
{
    if (DWORD nFault = TakeFileFault(fileFaultOpen))
        return nFault;
    // Without O_CREAT the target has to exist. O_NOCTTY keeps a terminal opened by mistake from
    // becoming the controlling one.
    int fd = ::open(sTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoToSystemError(errno, sTarget.c_str());
    CWriteBehind behind(fd);
    DWORD nError = WriteAll(fd, p, n, behind);
    // Ten bytes over a file of 25 replace the first ten, and this cuts the other 15. After a
    // failed write the length is left alone.
    if (nError == 0 && ::ftruncate(fd, static_cast<off_t>(n)) != 0)
        nError = ErrnoToSystemError(errno);
    if (nError == 0)
        nError = Sync(fd);
    // close can still report a write error; an earlier error takes precedence.
    if (::close(fd) != 0 && nError == 0)
        nError = ErrnoToSystemError(errno);
    return nError;
}

// The temporary file of a replacement: unnamed (sName empty) or named; a named one is removed
// unless it took the target's place.
struct CTemporary {
    int fd = -1;
    std::string sName;
    // ReplaceFile relies on this at each early return. An unnamed file vanishes with its last
    // descriptor, a named one needs the unlink.
    ~CTemporary()
    {
        if (fd >= 0)
            ::close(fd);
        if (!sName.empty())
            ::unlink(sName.c_str());
    }
};

DWORD MakeTemporary(const std::string& sTarget, CTemporary& temp)
{
    if (DWORD nFault = TakeFileFault(fileFaultTemporary))
        return nFault;
    if (DWORD nFault = TakeFileFault(fileFaultOpen))
        return nFault;
    // Any failure here, such as a file system without unnamed files, leads to the named temporary
    // below.
    temp.fd = OpenUnnamedBeside(sTarget);
    if (temp.fd >= 0)
        return 0;
    std::size_t nSuffix = 0;
    std::string sTemplate = TemporaryTemplate(sTarget, nSuffix);
    // Creates the file and puts the chosen characters into sTemplate, which then is its real name.
    int fd = ::mkostemps(sTemplate.data(), static_cast<int>(nSuffix), O_CLOEXEC);
    if (fd < 0)
        return ErrnoToSystemError(errno, sTarget.c_str());
    temp.fd = fd;
    temp.sName = sTemplate;
    return 0;
}

// Gives the unnamed temporary a name beside the target, or puts it in the place of a target
// that does not exist yet (sName stays empty then).
DWORD NameTemporary(const std::string& sTarget, bool bExists, CTemporary& temp)
{
    if (int nErr = LinkUnnamed(temp.fd, sTarget, !bExists, temp.sName))
        return ErrnoToSystemError(nErr, sTarget.c_str());
    return 0;
}

// The content is either the bytes p and n or, with produce set, what it makes.
DWORD ReplaceFile(const std::string& sPath, const ContentProducer* pProduce, const char* p, std::size_t n,
                  const ReplaceCheck* pCheck)
{
    // The caller's last look at the file it is about to replace.
    auto check = [&](const std::string& sTarget) -> DWORD { return pCheck ? (*pCheck)(sTarget) : 0; };
    // A file written over in place gets the whole content at once.
    auto writeInPlace = [&](const std::string& sTarget) -> DWORD {
        // The check comes before the producer runs, and the producer has to succeed before the
        // target is opened, so either can refuse while the old content is still whole.
        if (DWORD nError = check(sTarget))
            return nError;
        if (!pProduce)
            return WriteInPlace(sTarget, p, n);
        CStringContentWriter whole;
        if (!(*pProduce)(whole))
            return FILE_PRODUCER_FAILED;
        return WriteInPlace(sTarget, whole.m_sText.data(), whole.m_sText.size());
    };
    // Renaming over a symbolic link would replace the link itself, so the file it finally leads to
    // is taken as the target.
    std::string sTarget;
    if (!FollowFinalLinks(sPath, sTarget))
        return ERROR_CANT_RESOLVE_FILENAME;
    struct stat st {};
    // Only ENOENT means a new file; any other failure of stat is reported.
    const bool bExists = ::stat(sTarget.c_str(), &st) == 0;
    if (!bExists && errno != ENOENT)
        return ErrnoToSystemError(errno, sTarget.c_str());
    // Folders, devices and pipes are not replaced.
    if (bExists && !S_ISREG(st.st_mode))
        return ERROR_ACCESS_DENIED;
    // Every name of a file with hard links must see the new content.
    if (bExists && st.st_nlink > 1)
        return writeInPlace(sTarget);

    CTemporary temp;
    // The temporary needs a folder that takes new files, while writing over needs only a writable
    // target. Other errors, a full disk for instance, do not fall back to writing in place.
    if (DWORD nError = MakeTemporary(sTarget, temp)) {
        // A folder that takes no new file, over a file that may be written.
        if (nError == ERROR_ACCESS_DENIED && bExists && ::access(sTarget.c_str(), W_OK) == 0)
            return writeInPlace(sTarget);
        return nError;
    }
    // The mode the target has or a new file would get; owner and group of a replaced file, as
    // far as this process may give them.
    mode_t nMode;
    if (bExists) {
        // The set-user-ID, set-group-ID and sticky bits are included. The mode is set after fchown
        // because a change of owner can clear the first two.
        nMode = st.st_mode & 07777;
        // Giving a file away normally needs privileges, so the second try leaves the owner as it
        // is and sets the group alone.
        if (::fchown(temp.fd, st.st_uid, st.st_gid) != 0)
            (void)::fchown(temp.fd, static_cast<uid_t>(-1), st.st_gid);
    } else {
        // umask can only be read by setting it, so the old value goes straight back. A mask of 022
        // gives 0666 & ~022 = 0644.
        mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    ::fchmod(temp.fd, nMode);
    if (!pProduce) {
        CWriteBehind behind(temp.fd);
        if (DWORD nError = WriteAll(temp.fd, p, n, behind))
            return nError;
    } else {
        CFdContentWriter out(temp.fd);
        const bool bMade = (*pProduce)(out);
        // Looked at before bMade: when the producer gave up because a write failed, the caller
        // gets the write's error and not FILE_PRODUCER_FAILED.
        if (DWORD nError = out.Finish())
            return nError;
        if (!bMade)
            return FILE_PRODUCER_FAILED;
    }
    // The data has to be on disk before the name moves; otherwise a crash could leave the target's
    // name on incomplete content.
    if (DWORD nError = Sync(temp.fd))
        return nError;
    if (DWORD nFault = TakeFileFault(fileFaultRename))
        return nFault;
    // As late as possible, just before the temporary is named or renamed. A nonzero answer is
    // returned as it is, the target stays, and the temporary goes away.
    if (DWORD nError = check(sTarget))
        return nError;
    if (temp.sName.empty()) {
        if (DWORD nError = NameTemporary(sTarget, bExists, temp))
            return nError;
    }
    // Still empty when the file was linked directly as a new target; then there is nothing to
    // rename.
    if (!temp.sName.empty()) {
        // rename swaps the name in one step, so anyone opening the target finds the old content or
        // the new, not a mixture.
        if (::rename(temp.sName.c_str(), sTarget.c_str()) != 0)
            return ErrnoToSystemError(errno, sTarget.c_str());
        // The temporary name is gone now, and the destructor must not unlink it.
        temp.sName.clear();
    }
    // Makes the new name itself survive a crash. If this fails, the error is returned although the
    // target already has the new content.
    if (int nErr = SyncFolder(FolderOf(sTarget)))
        return ErrnoToSystemError(nErr);
    return 0;
}

}  // namespace

bool FollowFinalLinks(const std::string& sPath, std::string& sResult)
{
    sResult = sPath;
    // Ends a circle of links; after 40 steps the function returns false.
    for (int nHops = 0; nHops < 40; ++nHops) {
        struct stat st {};
        // A missing file ends the walk with success too, so a dangling link gives the path where
        // its target would be created.
        if (::lstat(sResult.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buffer(PATH_MAX);
        ssize_t n = ::readlink(sResult.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
            return true;
        std::string sLink(buffer.data(), static_cast<std::size_t>(n));
        // A relative link counts from the folder that holds the link: /a/b pointing to c/d becomes
        // /a/c/d.
        sResult = sLink[0] == '/' ? sLink : FolderOf(sResult) + "/" + sLink;
    }
    return false;
}

// Makes the pattern for a hidden temporary in the target's folder: /d/report.txt gives
// /d/.report-XXXXXX.txt and nSuffix 4. Keeping the extension puts the six X's in the middle, which
// is why callers need nSuffix.
std::string TemporaryTemplate(const std::string& sTarget, std::size_t& nSuffix)
{
    const std::string sFolder = FolderOf(sTarget);
    std::string::size_type nSlash = sTarget.find_last_of('/');
    std::string sName = nSlash == std::string::npos ? sTarget : sTarget.substr(nSlash + 1);
    long nNameMax = ::pathconf(sFolder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when it has no answer; that and very small values are replaced by
    // NAME_MAX.
    std::size_t nMax = nNameMax > 16 ? static_cast<std::size_t>(nNameMax) : NAME_MAX;
    std::size_t nDot = sName.rfind('.');
    // A dot at the very start is no extension, so .profile is all stem.
    std::string sStem = nDot == std::string::npos || nDot == 0 ? sName : sName.substr(0, nDot);
    std::string sExt = nDot == std::string::npos || nDot == 0 ? "" : sName.substr(nDot);
    const std::size_t nFixed = 1 + 7;  // "." and "-XXXXXX"
    auto cut = [](std::string& s, std::size_t nSize) {
        if (s.size() <= nSize)
            return;
        // Steps back over UTF-8 continuation bytes so that no character is cut in half: cutting a
        // two-byte character after its first byte removes it whole.
        while (nSize > 0 && (static_cast<unsigned char>(s[nSize]) & 0xC0) == 0x80)
            --nSize;
        s.resize(nSize);
    };
    // Leaves at least one byte for the stem, and keeps the subtraction below from going under
    // zero. With a limit of 255 and .txt, the stem may have 255 - 8 - 4 = 243 bytes.
    if (nFixed + sExt.size() + 1 > nMax)
        cut(sExt, nMax - nFixed - 1);
    cut(sStem, nMax - nFixed - sExt.size());
    nSuffix = sExt.size();
    return sFolder + "/." + sStem + "-XXXXXX" + sExt;
}

int OpenUnnamedBeside(const std::string& sTarget)
{
    // The folder is opened, not the target, because a file can be linked only within its own file
    // system. Mode 0600 holds until ReplaceFile sets the final one.
    return ::open(FolderOf(sTarget).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

int LinkUnnamed(int fd, const std::string& sTarget, bool bTakeTarget, std::string& sTemp)
{
    const std::string sSelf = "/proc/self/fd/" + std::to_string(fd);
    if (bTakeTarget) {
        // Following the /proc link gives the open file a name. linkat does not overwrite, so a
        // target created in the meantime shows up as EEXIST, and the file then gets a temporary
        // name for the caller to rename.
        if (::linkat(AT_FDCWD, sSelf.c_str(), AT_FDCWD, sTarget.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    std::size_t nSuffix = 0;
    std::string sName = TemporaryTemplate(sTarget, nSuffix);
    for (int nTry = 0;; ++nTry) {
        RandomizeTemplate(sName, nSuffix);
        if (::linkat(AT_FDCWD, sSelf.c_str(), AT_FDCWD, sName.c_str(), AT_SYMLINK_FOLLOW) == 0)
            break;
        // Only a taken name is worth another try, and after 101 names the error is returned.
        if (errno != EEXIST || nTry >= 100)
            return errno;
    }
    sTemp = sName;
    return 0;
}

int SyncFolder(const std::string& sFolder)
{
    int fd = ::open(sFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is saved before close can change it. The result is an errno value, which the caller
    // has to translate.
    int nErr = ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    ::close(fd);
    return nErr;
}

DWORD ErrnoToSystemError(int nErrno, const char* szPath)
{
    switch (nErrno) {
    case ENOENT:
        // ENOENT does not say what is missing. With a path the folder is looked at, so a missing
        // folder and a missing file get different codes; without one it is always the file.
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
    // EWOULDBLOCK is what flock gives when another holder has the lock.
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

void SetFileFault(FileFaultKind nKind, DWORD nError, int nAfter)
{
    if (nKind < 0 || nKind >= fileFaultCount)
        return;
    s_faults[nKind].nError = nError;
    s_faults[nKind].nAfter = nAfter < 0 ? 0 : nAfter;
}

// With nAfter 2, the first two calls return 0 and the third and all later ones fail. The fault is
// not used up; it stays until SetFileFault sets nError to 0.
DWORD TakeFileFault(FileFaultKind nKind)
{
    CFault& fault = s_faults[nKind];
    if (fault.nError == 0)
        return 0;
    if (fault.nAfter > 0) {
        --fault.nAfter;
        return 0;
    }
    return fault.nError;
}

DWORD FileOpen(const char* szFileName, unsigned nOpenFlags, FileHandle& hResult)
{
    // The framework's open flags.
    constexpr unsigned modeRead = 0x0000, modeWrite = 0x0001, shareCompat = 0x0000, shareExclusive = 0x0010,
                       shareDenyWrite = 0x0020, shareDenyRead = 0x0030, modeCreate = 0x1000,
                       modeNoTruncate = 0x2000;
    int nFlags = O_CLOEXEC;
    // The access mode is in the two lowest bits; both 2 and 3 open for reading and writing.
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
    // Truncation waits until the lock is held, so a file another holder locks stays intact.
    const bool bTruncate = (nFlags & O_TRUNC) != 0;
    nFlags &= ~O_TRUNC;

    int hFile = ::open(szFileName, nFlags, 0666);
    if (hFile < 0)
        return ErrnoToSystemError(errno, szFileName);
    struct stat st;
    // open accepts a folder for reading, so it has to be turned away here.
    if (::fstat(hFile, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(hFile);
        return ERROR_ACCESS_DENIED;
    }
    // Read access with shareCompat takes no lock, nor does a share value not listed below. A
    // shared lock lets other shared holders in but no exclusive one.
    const unsigned nShare = nOpenFlags & 0x70;
    int nLock = 0;
    if (nShare == shareExclusive || nShare == shareDenyRead)
        nLock = LOCK_EX;
    else if (nShare == shareDenyWrite)
        nLock = LOCK_SH;
    else if (nShare == shareCompat && (nOpenFlags & 0x3) != modeRead)
        nLock = LOCK_EX;
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder.
    if (nLock && ::flock(hFile, nLock | LOCK_NB) != 0) {
        ::close(hFile);
        return ERROR_SHARING_VIOLATION;
    }
    if (bTruncate && ::ftruncate(hFile, 0) != 0) {
        DWORD nError = ErrnoToSystemError(errno);
        ::close(hFile);
        return nError;
    }
    hResult = hFile;
    return 0;
}

// Creates a locked file beside szBesidePath and hands its descriptor and path to the caller, who
// has to close it and rename or remove it. For /d/a.txt the name is /d/.~tmpa.txt.XXXXXX, with the
// X's filled in.
DWORD FileOpenTemporary(const char* szBesidePath, FileHandle& hResult, std::string& sResultPath)
{
    std::string sTemplate = FolderOf(szBesidePath) + "/.~tmp";
    // The name part of the destination keeps the temporary recognisable.
    std::string sPath = szBesidePath;
    std::string::size_type nSlash = sPath.find_last_of('/');
    sTemplate += (nSlash == std::string::npos) ? sPath : sPath.substr(nSlash + 1);
    sTemplate += ".XXXXXX";
    // mkostemp writes the name into its argument, so it needs a zero-terminated buffer of its own.
    std::vector<char> buf(sTemplate.begin(), sTemplate.end());
    buf.push_back('\0');
    int hFile = ::mkostemp(buf.data(), O_CLOEXEC);
    if (hFile < 0)
        return ErrnoToSystemError(errno, szBesidePath);
    ::flock(hFile, LOCK_EX | LOCK_NB);
    // mkostemp creates the file with mode 0600. It gets the mode of the existing destination, or
    // what the umask leaves of 0666 for a new one.
    struct stat st;
    mode_t nMode;
    if (::stat(szBesidePath, &st) == 0) {
        nMode = st.st_mode & 07777;
    } else {
        mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    ::fchmod(hFile, nMode);
    hResult = hFile;
    sResultPath = buf.data();
    return 0;
}

void FileClose(FileHandle hFile) { ::close(static_cast<int>(hFile)); }

DWORD FileSeek(FileHandle hFile, std::int64_t nOffset, int nFrom, std::uint64_t& nPosition)
{
    // 0 counts from the start, 1 from the current position, and any other value from the end.
    int nWhence = nFrom == 0 ? SEEK_SET : nFrom == 1 ? SEEK_CUR : SEEK_END;
    off_t nPos = ::lseek(static_cast<int>(hFile), static_cast<off_t>(nOffset), nWhence);
    if (nPos < 0)
        return ErrnoToSystemError(errno);
    nPosition = static_cast<std::uint64_t>(nPos);
    return 0;
}

DWORD FileGetLength(FileHandle hFile, std::uint64_t& nLength)
{
    struct stat st;
    if (::fstat(static_cast<int>(hFile), &st) != 0)
        return ErrnoToSystemError(errno);
    nLength = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

DWORD FileSetLength(FileHandle hFile, std::uint64_t nLength)
{
    // Growing a file fills the new part with zeros; the file position does not move.
    if (::ftruncate(static_cast<int>(hFile), static_cast<off_t>(nLength)) != 0)
        return ErrnoToSystemError(errno);
    return 0;
}

// Repeats short reads, so a successful nRead below nCount means the end of the file. On an error
// nRead is not set, though the position may have moved.
DWORD FileRead(FileHandle hFile, void* pBuf, std::size_t nCount, std::size_t& nRead)
{
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::read(static_cast<int>(hFile), p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToSystemError(errno);
        }
        if (n == 0)
            break;
        nDone += static_cast<std::size_t>(n);
    }
    nRead = nDone;
    return 0;
}

// Goes on after partial writes. When it fails, the part already written stays in the file.
DWORD FileWrite(FileHandle hFile, const void* pBuf, std::size_t nCount)
{
    const auto* p = static_cast<const char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::write(static_cast<int>(hFile), p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoToSystemError(errno);
        }
        nDone += static_cast<std::size_t>(n);
    }
    return 0;
}

DWORD FileFlush(FileHandle hFile)
{
    if (::fsync(static_cast<int>(hFile)) != 0 && errno != EINVAL && errno != EROFS)
        return ErrnoToSystemError(errno);
    return 0;
}

DWORD FileWriteBack(FileHandle hFile, std::uint64_t nOffset, std::uint64_t nCount, bool bWait)
{
    // Without bWait the writing is only started. Even with it no metadata is written, so this does
    // not take the place of FileFlush.
    const unsigned nFlags = bWait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER
                                  : SYNC_FILE_RANGE_WRITE;
    if (::sync_file_range(static_cast<int>(hFile), static_cast<off64_t>(nOffset), static_cast<off64_t>(nCount),
                          nFlags) == 0)
        return 0;
    // Pipes and file systems without a page cache of their own.
    if (errno == ESPIPE || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return ERROR_NOT_SUPPORTED;
    return ErrnoToSystemError(errno);
}

void FileDropCached(FileHandle hFile, std::uint64_t nOffset, std::uint64_t nCount)
{
    // Drops clean pages only: what is not yet written stays (and a tmpfs or memfd ignores it).
    (void)::posix_fadvise(static_cast<int>(hFile), static_cast<off_t>(nOffset), static_cast<off_t>(nCount),
                          POSIX_FADV_DONTNEED);
}

DWORD FileRename(const char* szOldName, const char* szNewName)
{
    // An existing file of the new name is replaced without asking.
    if (std::rename(szOldName, szNewName) != 0)
        return ErrnoToSystemError(errno, szNewName);
    return 0;
}

DWORD FileReplace(const std::string& sPath, const ContentProducer* pProduce, const char* p, std::size_t n,
                  const ReplaceCheck* pCheck)
{
    return ReplaceFile(sPath, pProduce, p, n, pCheck);
}

DWORD FileRemove(const char* szFileName)
{
    if (::unlink(szFileName) != 0)
        return ErrnoToSystemError(errno, szFileName);
    return 0;
}

// Judges from the permissions and opens nothing, so a later open can still fail, on a lock for
// example.
DWORD FileCanWrite(const char* szFileName)
{
    struct stat st;
    if (::stat(szFileName, &st) == 0) {
        if (S_ISDIR(st.st_mode) || ::access(szFileName, W_OK) != 0)
            return S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ErrnoToSystemError(errno, szFileName);
        return 0;
    }
    if (errno != ENOENT)
        return ErrnoToSystemError(errno, szFileName);
    // A file that does not exist yet is a matter for its folder, where creating it needs both
    // write and search permission.
    std::string sFolder = FolderOf(szFileName);
    if (::stat(sFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    if (::access(sFolder.c_str(), W_OK | X_OK) != 0)
        return ErrnoToSystemError(errno, szFileName);
    return 0;
}

std::string FileResolvePath(const char* szFileName)
{
    char* szReal = ::realpath(szFileName, nullptr);
    // realpath fails for a path that does not exist; the name then comes back as it was given.
    if (!szReal)
        return szFileName;
    std::string sReal = szReal;
    std::free(szReal);
    return sReal;
}

}  // namespace platform
