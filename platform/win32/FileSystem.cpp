// The system's file calls on Windows: file handles with the system's share modes, and
// replacement through a temporary beside the target that ReplaceFile (or MoveFileEx, for a new
// file) puts in its place once FlushFileBuffers has made it durable. Failures are the system's
// own codes (GetLastError), reported as they are.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Win32Api.h"

namespace platform {

namespace {

struct CFault {
    DWORD nError = 0;
    int nAfter = 0;
};
CFault s_faults[fileFaultCount];

// The size of the pieces streamed content is written in.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

win32::Handle AsHandle(std::intptr_t h) { return reinterpret_cast<win32::Handle>(h); }

DWORD LastError()
{
    DWORD nError = ::GetLastError();
    return nError != 0 ? nError : ERROR_GEN_FAILURE;
}

std::string::size_type LastSeparator(const std::string& sPath) { return sPath.find_last_of("/\\"); }

std::string FolderOf(const std::string& sPath)
{
    std::string::size_type nSlash = LastSeparator(sPath);
    if (nSlash == std::string::npos)
        return ".";
    return sPath.substr(0, nSlash == 0 ? 1 : nSlash);
}

bool Exists(const char* szPath, bool* pIsFolder = nullptr)
{
    unsigned long nAttributes = ::GetFileAttributesA(szPath);
    if (nAttributes == win32::INVALID_FILE_ATTRIBUTES)
        return false;
    if (pIsFolder)
        *pIsFolder = (nAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

// Six letters that make a temporary's name unlikely to be taken.
std::string RandomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned s_nCounter = 0;
    unsigned n = ::GetTickCount() * 2654435761u ^ ::GetCurrentProcessId() * 40503u ^ ++s_nCounter * 97u;
    std::string s;
    for (int i = 0; i < 6; ++i) {
        s += kChars[n % (sizeof kChars - 1)];
        n = n / (sizeof kChars - 1) + static_cast<unsigned>(std::rand());
    }
    return s;
}

DWORD WriteBytes(win32::Handle h, const char* p, std::size_t n)
{
    while (n > 0) {
        unsigned long nPiece = n > 0x40000000u ? 0x40000000ul : static_cast<unsigned long>(n);
        unsigned long nDone = 0;
        if (!::WriteFile(h, p, nPiece, &nDone, nullptr))
            return LastError();
        p += nDone;
        n -= nDone;
    }
    return 0;
}

// The writing of a replacement, which the write fault also stops.
DWORD WriteAll(win32::Handle h, const char* p, std::size_t n)
{
    if (DWORD nFault = TakeFileFault(fileFaultWrite))
        return nFault;
    return WriteBytes(h, p, n);
}

// A new file beside sTarget, open for writing, exclusively; its name goes to sTemp.
DWORD CreateBeside(const std::string& sTarget, win32::Handle& h, std::string& sTemp, bool bReplacement)
{
    if (bReplacement) {
        if (DWORD nFault = TakeFileFault(fileFaultTemporary))
            return nFault;
        if (DWORD nFault = TakeFileFault(fileFaultOpen))
            return nFault;
    }
    std::string::size_type nSlash = LastSeparator(sTarget);
    std::string sName = nSlash == std::string::npos ? sTarget : sTarget.substr(nSlash + 1);
    std::string sFolder = nSlash == std::string::npos ? std::string() : sTarget.substr(0, nSlash + 1);
    for (int nTry = 0;; ++nTry) {
        sTemp = sFolder + ".~tmp" + sName + "." + RandomSuffix();
        h = ::CreateFileA(sTemp.c_str(), win32::GENERIC_READ | win32::GENERIC_WRITE, 0, nullptr, win32::CREATE_NEW,
                          win32::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != win32::INVALID_HANDLE)
            return 0;
        DWORD nError = LastError();
        if ((nError != ERROR_FILE_EXISTS && nError != win32::ERROR_ALREADY_EXISTS) || nTry >= 100)
            return nError;
    }
}

// Streamed content into a handle, in pieces of kWriteChunk; the first failure is kept.
class CHandleContentWriter : public CContentWriter {
public:
    explicit CHandleContentWriter(win32::Handle h) : m_h(h) {}
    using CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override
    {
        if (m_nError != 0)
            return false;
        const auto* p = static_cast<const char*>(pData);
        if (m_buffer.size() + nCount > kWriteChunk) {
            if (!Drain())
                return false;
            if (nCount >= kWriteChunk) {
                m_nError = WriteAll(m_h, p, nCount);
                return m_nError == 0;
            }
        }
        m_buffer.insert(m_buffer.end(), p, p + nCount);
        return true;
    }
    DWORD Finish()
    {
        Drain();
        return m_nError;
    }

private:
    bool Drain()
    {
        if (m_nError == 0 && !m_buffer.empty()) {
            m_nError = WriteAll(m_h, m_buffer.data(), m_buffer.size());
            m_buffer.clear();
        }
        return m_nError == 0;
    }

    win32::Handle m_h;
    std::vector<char> m_buffer;
    DWORD m_nError = 0;
};

// The content goes to a temporary beside the target, is flushed to the disk, and then takes
// the target's place; the target is untouched until then, and the temporary goes on failure.
DWORD ReplaceFile(const std::string& sTarget, const ContentProducer* pProduce, const char* p, std::size_t n,
                  const ReplaceCheck* pCheck)
{
    win32::Handle h = win32::INVALID_HANDLE;
    std::string sTemp;
    if (DWORD nError = CreateBeside(sTarget, h, sTemp, true))
        return nError;
    DWORD nError = 0;
    if (pProduce) {
        CHandleContentWriter writer(h);
        bool bMade = (*pProduce)(writer);
        nError = writer.Finish();
        if (nError == 0 && !bMade)
            nError = FILE_PRODUCER_FAILED;
    } else {
        nError = WriteAll(h, p, n);
    }
    if (nError == 0 && !::FlushFileBuffers(h))
        nError = LastError();
    ::CloseHandle(h);
    if (nError == 0) {
        if (DWORD nFault = TakeFileFault(fileFaultRename)) {
            nError = nFault;
        } else if (DWORD nRefused = pCheck ? (*pCheck)(sTarget) : 0) {
            // The caller's last look at the file found it changed: it stays as it is.
            nError = nRefused;
        } else if (Exists(sTarget.c_str())) {
            // ReplaceFile keeps the target's attributes and security; where it cannot (another
            // volume, a file system without it) a plain move still replaces in one step.
            if (!::ReplaceFileA(sTarget.c_str(), sTemp.c_str(), nullptr, win32::REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr)) {
                nError = LastError();
                if (nError != ERROR_ACCESS_DENIED && nError != ERROR_SHARING_VIOLATION &&
                    nError != win32::ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
                    nError != win32::ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
                    ::MoveFileExA(sTemp.c_str(), sTarget.c_str(),
                                  win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH))
                    nError = 0;
            }
        } else if (!::MoveFileExA(sTemp.c_str(), sTarget.c_str(), win32::MOVEFILE_WRITE_THROUGH)) {
            nError = LastError();
        }
    }
    if (nError != 0)
        ::DeleteFileA(sTemp.c_str());
    return nError;
}

}  // namespace

bool FollowFinalLinks(const std::string& sPath, std::string& sResult)
{
    // Links are not followed on Windows: the path names the file written.
    sResult = sPath;
    return true;
}

std::string TemporaryTemplate(const std::string& sTarget, std::size_t& nSuffix)
{
    std::string::size_type nSlash = LastSeparator(sTarget);
    std::string sName = nSlash == std::string::npos ? sTarget : sTarget.substr(nSlash + 1);
    std::string::size_type nDot = sName.find_last_of('.');
    std::string sExtension = nDot == std::string::npos || nDot == 0 ? std::string() : sName.substr(nDot);
    std::string sStem = sName.substr(0, sName.size() - sExtension.size());
    nSuffix = sExtension.size();
    return FolderOf(sTarget) + "\\." + sStem + "-XXXXXX" + sExtension;
}

int OpenUnnamedBeside(const std::string& /*sTarget*/)
{
    errno = EINVAL;
    return -1;
}

int LinkUnnamed(int /*fd*/, const std::string& /*sTarget*/, bool /*bTakeTarget*/, std::string& /*sTemp*/)
{
    return EINVAL;
}

int SyncFolder(const std::string& /*sFolder*/) { return 0; }

DWORD ErrnoToSystemError(int nErrno, const char* /*szPath*/)
{
    switch (nErrno) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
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
    constexpr unsigned modeRead = 0x0000, modeWrite = 0x0001, shareCompat = 0x0000, shareDenyWrite = 0x0020,
                       shareDenyRead = 0x0030, shareDenyNone = 0x0040, modeCreate = 0x1000, modeNoTruncate = 0x2000;
    unsigned long nAccess = 0;
    switch (nOpenFlags & 0x3) {
    case modeRead:
        nAccess = win32::GENERIC_READ;
        break;
    case modeWrite:
        nAccess = win32::GENERIC_WRITE;
        break;
    default:
        nAccess = win32::GENERIC_READ | win32::GENERIC_WRITE;
        break;
    }
    unsigned long nShare = 0;
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite:
        nShare = win32::FILE_SHARE_READ;
        break;
    case shareDenyRead:
        nShare = win32::FILE_SHARE_WRITE;
        break;
    case shareDenyNone:
        // Denying nothing includes replacing the file, as on Linux: a document that keeps the
        // file it loaded open does not stop a save over it.
        nShare = win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE;
        break;
    case shareCompat:
        // As on Linux: reading in compatibility mode keeps nobody out.
        nShare = (nOpenFlags & 0x3) == modeRead
                     ? win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE
                     : 0;
        break;
    default:
        break;
    }
    unsigned long nCreate = win32::OPEN_EXISTING;
    if (nOpenFlags & modeCreate)
        nCreate = (nOpenFlags & modeNoTruncate) ? win32::OPEN_ALWAYS : win32::CREATE_ALWAYS;
    win32::Handle h =
        ::CreateFileA(szFileName, nAccess, nShare, nullptr, nCreate, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == win32::INVALID_HANDLE)
        return LastError();
    hResult = reinterpret_cast<FileHandle>(h);
    return 0;
}

DWORD FileOpenTemporary(const char* szBesidePath, FileHandle& hResult, std::string& sPath)
{
    win32::Handle h = win32::INVALID_HANDLE;
    if (DWORD nError = CreateBeside(szBesidePath, h, sPath, false))
        return nError;
    hResult = reinterpret_cast<FileHandle>(h);
    return 0;
}

void FileClose(FileHandle hFile) { ::CloseHandle(AsHandle(hFile)); }

DWORD FileSeek(FileHandle hFile, std::int64_t nOffset, int nFrom, std::uint64_t& nPosition)
{
    unsigned long nMethod = nFrom == 0 ? win32::FILE_BEGIN : nFrom == 1 ? win32::FILE_CURRENT : win32::FILE_END;
    std::int64_t nPos = 0;
    if (!::SetFilePointerEx(AsHandle(hFile), nOffset, &nPos, nMethod))
        return LastError();
    nPosition = static_cast<std::uint64_t>(nPos);
    return 0;
}

DWORD FileGetLength(FileHandle hFile, std::uint64_t& nLength)
{
    std::int64_t nSize = 0;
    if (!::GetFileSizeEx(AsHandle(hFile), &nSize))
        return LastError();
    nLength = static_cast<std::uint64_t>(nSize);
    return 0;
}

DWORD FileSetLength(FileHandle hFile, std::uint64_t nLength)
{
    // SetEndOfFile cuts at the position, which is kept where it was (or at the new end).
    std::uint64_t nPos = 0;
    if (DWORD nError = FileSeek(hFile, 0, 1, nPos))
        return nError;
    std::uint64_t nIgnored = 0;
    if (DWORD nError = FileSeek(hFile, static_cast<std::int64_t>(nLength), 0, nIgnored))
        return nError;
    DWORD nError = ::SetEndOfFile(AsHandle(hFile)) ? 0 : LastError();
    FileSeek(hFile, static_cast<std::int64_t>(nPos < nLength ? nPos : nLength), 0, nIgnored);
    return nError;
}

DWORD FileRead(FileHandle hFile, void* pBuf, std::size_t nCount, std::size_t& nRead)
{
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        std::size_t nLeft = nCount - nDone;
        unsigned long nPiece = nLeft > 0x40000000u ? 0x40000000ul : static_cast<unsigned long>(nLeft);
        unsigned long nGot = 0;
        if (!::ReadFile(AsHandle(hFile), p + nDone, nPiece, &nGot, nullptr)) {
            DWORD nError = ::GetLastError();
            if (nError == win32::ERROR_HANDLE_EOF || nError == win32::ERROR_BROKEN_PIPE)
                break;
            return nError != 0 ? nError : ERROR_GEN_FAILURE;
        }
        if (nGot == 0)
            break;
        nDone += nGot;
    }
    nRead = nDone;
    return 0;
}

DWORD FileWrite(FileHandle hFile, const void* pBuf, std::size_t nCount)
{
    return WriteBytes(AsHandle(hFile), static_cast<const char*>(pBuf), nCount);
}

DWORD FileFlush(FileHandle hFile) { return ::FlushFileBuffers(AsHandle(hFile)) ? 0 : LastError(); }

// The system's lazy writer writes a file back as it is written; a flush of a range alone there is
// not.
DWORD FileWriteBack(FileHandle /*hFile*/, std::uint64_t /*nOffset*/, std::uint64_t /*nCount*/, bool /*bWait*/)
{
    return ERROR_NOT_SUPPORTED;
}

void FileDropCached(FileHandle /*hFile*/, std::uint64_t /*nOffset*/, std::uint64_t /*nCount*/) {}

DWORD FileRename(const char* szOldName, const char* szNewName)
{
    if (!::MoveFileExA(szOldName, szNewName, win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH))
        return LastError();
    return 0;
}

DWORD FileReplace(const std::string& sPath, const ContentProducer* pProduce, const char* p, std::size_t n,
                  const ReplaceCheck* pCheck)
{
    return ReplaceFile(sPath, pProduce, p, n, pCheck);
}

DWORD FileRemove(const char* szFileName) { return ::DeleteFileA(szFileName) ? 0 : LastError(); }

DWORD FileCanWrite(const char* szFileName)
{
    unsigned long nAttributes = ::GetFileAttributesA(szFileName);
    if (nAttributes != win32::INVALID_FILE_ATTRIBUTES)
        return (nAttributes & (win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_READONLY))
                   ? ERROR_ACCESS_DENIED
                   : 0;
    DWORD nError = LastError();
    if (nError != ERROR_FILE_NOT_FOUND && nError != ERROR_PATH_NOT_FOUND)
        return nError;
    bool bFolder = false;
    if (!Exists(FolderOf(szFileName).c_str(), &bFolder) || !bFolder)
        return ERROR_PATH_NOT_FOUND;
    return 0;
}

std::string FileResolvePath(const char* szFileName)
{
    std::vector<char> buffer(1024);
    unsigned long n =
        ::GetFullPathNameA(szFileName, static_cast<unsigned long>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = ::GetFullPathNameA(szFileName, static_cast<unsigned long>(buffer.size()), buffer.data(), nullptr);
    }
    if (n == 0 || n >= buffer.size())
        return szFileName;
    return std::string(buffer.data(), n);
}

}  // namespace platform
