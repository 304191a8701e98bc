// The file class's system calls on Windows: file handles with the system's share modes, and
// replacement through a temporary beside the target that ReplaceFile (or MoveFileEx, for a new
// file) puts in its place once FlushFileBuffers has made it durable. Failures are the system's
// own codes (GetLastError), which the file class reports as they are.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "File.h"
#include "FileBackend.h"
#include "Win32Api.h"

namespace platform {

namespace {

// What a producer that gives up makes Replace return (no system code is ever this).
constexpr DWORD kProducerFailed = 0xFFFFFFFF;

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

DWORD WriteAll(win32::Handle h, const char* p, std::size_t n)
{
    if (DWORD nFault = TakeFileFault(CFile::faultWrite))
        return nFault;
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

// A new file beside sTarget, open for writing, exclusively; its name goes to sTemp.
DWORD CreateBeside(const std::string& sTarget, win32::Handle& h, std::string& sTemp)
{
    if (DWORD nFault = TakeFileFault(CFile::faultTemporary))
        return nFault;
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
DWORD Replace(const std::string& sTarget, const ContentProducer* pProduce, const char* p, std::size_t n)
{
    win32::Handle h = win32::INVALID_HANDLE;
    std::string sTemp;
    if (DWORD nError = CreateBeside(sTarget, h, sTemp))
        return nError;
    DWORD nError = 0;
    if (pProduce) {
        CHandleContentWriter writer(h);
        bool bMade = (*pProduce)(writer);
        nError = writer.Finish();
        if (nError == 0 && !bMade)
            nError = kProducerFailed;
    } else {
        nError = WriteAll(h, p, n);
    }
    if (nError == 0 && !::FlushFileBuffers(h))
        nError = LastError();
    ::CloseHandle(h);
    if (nError == 0) {
        if (DWORD nFault = TakeFileFault(CFile::faultRename)) {
            nError = nFault;
        } else if (Exists(sTarget.c_str())) {
            // ReplaceFile keeps the target's attributes and security; where it cannot (another
            // volume, a file system without it) a plain move still replaces in one step.
            if (!::ReplaceFileA(sTarget.c_str(), sTemp.c_str(), nullptr, win32::REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr)) {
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

CFile::CFile() : m_hFile(-1) {}

CFile::~CFile()
{
    if (m_hFile != -1)
        ::CloseHandle(AsHandle(m_hFile));
}

BOOL CFile::Open(const char* szFileName, unsigned nOpenFlags, DWORD* pError)
{
    if (m_hFile != -1)
        Close();
    if (!szFileName || !*szFileName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFileFault(faultOpen)) {
        SetFileError(pError, nFault);
        return FALSE;
    }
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
        nShare = win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE;
        break;
    case shareCompat:
        // As the Linux backend: reading in compatibility mode keeps nobody out.
        nShare = (nOpenFlags & 0x3) == modeRead ? win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE : 0;
        break;
    default:
        break;
    }
    unsigned long nCreate = win32::OPEN_EXISTING;
    if (nOpenFlags & modeCreate)
        nCreate = (nOpenFlags & modeNoTruncate) ? win32::OPEN_ALWAYS : win32::CREATE_ALWAYS;
    win32::Handle h = ::CreateFileA(szFileName, nAccess, nShare, nullptr, nCreate, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == win32::INVALID_HANDLE) {
        SetFileError(pError, LastError());
        return FALSE;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(h);
    m_strFileName = szFileName;
    return TRUE;
}

BOOL CFile::OpenTemporary(const char* szBesidePath, DWORD* pError)
{
    if (m_hFile != -1)
        Close();
    if (!szBesidePath || !*szBesidePath) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFileFault(faultOpen)) {
        SetFileError(pError, nFault);
        return FALSE;
    }
    win32::Handle h = win32::INVALID_HANDLE;
    std::string sTemp;
    if (DWORD nError = CreateBeside(szBesidePath, h, sTemp)) {
        SetFileError(pError, nError);
        return FALSE;
    }
    m_hFile = reinterpret_cast<std::intptr_t>(h);
    m_strFileName = sTemp;
    return TRUE;
}

void CFile::Close()
{
    if (m_hFile != -1) {
        ::CloseHandle(AsHandle(m_hFile));
        m_hFile = -1;
    }
    m_strFileName.clear();
}

std::uint64_t CFile::Seek(std::int64_t nOffset, SeekPosition nFrom)
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    unsigned long nMethod = nFrom == begin ? win32::FILE_BEGIN : nFrom == current ? win32::FILE_CURRENT : win32::FILE_END;
    std::int64_t nPos = 0;
    if (!::SetFilePointerEx(AsHandle(m_hFile), nOffset, &nPos, nMethod))
        throw CFileException(LastError());
    return static_cast<std::uint64_t>(nPos);
}

std::uint64_t CFile::GetLength() const
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    std::int64_t nSize = 0;
    if (!::GetFileSizeEx(AsHandle(m_hFile), &nSize))
        throw CFileException(LastError());
    return static_cast<std::uint64_t>(nSize);
}

void CFile::SetLength(std::uint64_t nNewLen)
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    std::uint64_t nPos = Seek(0, current);
    Seek(static_cast<std::int64_t>(nNewLen), begin);
    if (!::SetEndOfFile(AsHandle(m_hFile)))
        throw CFileException(LastError());
    Seek(static_cast<std::int64_t>(nPos < nNewLen ? nPos : nNewLen), begin);
}

std::size_t CFile::Read(void* pBuf, std::size_t nCount)
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nFault = TakeFileFault(faultRead))
        throw CFileException(nFault);
    auto* p = static_cast<char*>(pBuf);
    std::size_t nDone = 0;
    while (nDone < nCount) {
        std::size_t nLeft = nCount - nDone;
        unsigned long nPiece = nLeft > 0x40000000u ? 0x40000000ul : static_cast<unsigned long>(nLeft);
        unsigned long nRead = 0;
        if (!::ReadFile(AsHandle(m_hFile), p + nDone, nPiece, &nRead, nullptr)) {
            DWORD nError = ::GetLastError();
            if (nError == win32::ERROR_HANDLE_EOF || nError == win32::ERROR_BROKEN_PIPE)
                break;
            throw CFileException(nError != 0 ? nError : ERROR_GEN_FAILURE);
        }
        if (nRead == 0)
            break;
        nDone += nRead;
    }
    return nDone;
}

void CFile::Write(const void* pBuf, std::size_t nCount)
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nError = WriteAll(AsHandle(m_hFile), static_cast<const char*>(pBuf), nCount))
        throw CFileException(nError);
}

void CFile::Flush()
{
    if (m_hFile == -1)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(AsHandle(m_hFile)))
        throw CFileException(LastError());
}

BOOL CFile::Rename(const char* szOldName, const char* szNewName, DWORD* pError)
{
    if (!szOldName || !*szOldName || !szNewName || !*szNewName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFileFault(faultRename)) {
        SetFileError(pError, nFault);
        return FALSE;
    }
    if (!::MoveFileExA(szOldName, szNewName, win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH)) {
        SetFileError(pError, LastError());
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::ReplaceContent(const char* szFileName, const void* pData, std::size_t nCount, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nError = Replace(szFileName, nullptr, static_cast<const char*>(pData), nCount)) {
        SetFileError(pError, nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::ReplaceContent(const char* szFileName, const ContentProducer& produce, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nError = Replace(szFileName, &produce, nullptr, 0)) {
        SetFileError(pError, nError == kProducerFailed ? 0 : nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::Remove(const char* szFileName, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (!::DeleteFileA(szFileName)) {
        SetFileError(pError, LastError());
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::CanWrite(const char* szFileName, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetFileError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    unsigned long nAttributes = ::GetFileAttributesA(szFileName);
    if (nAttributes != win32::INVALID_FILE_ATTRIBUTES) {
        if (nAttributes & (win32::FILE_ATTRIBUTE_DIRECTORY | win32::FILE_ATTRIBUTE_READONLY)) {
            SetFileError(pError, ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return TRUE;
    }
    DWORD nError = LastError();
    if (nError != ERROR_FILE_NOT_FOUND && nError != ERROR_PATH_NOT_FOUND) {
        SetFileError(pError, nError);
        return FALSE;
    }
    bool bFolder = false;
    if (!Exists(FolderOf(szFileName).c_str(), &bFolder) || !bFolder) {
        SetFileError(pError, ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

std::string CFile::ResolvePath(const char* szFileName)
{
    if (!szFileName)
        return {};
    std::vector<char> buffer(1024);
    unsigned long n = ::GetFullPathNameA(szFileName, static_cast<unsigned long>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = ::GetFullPathNameA(szFileName, static_cast<unsigned long>(buffer.size()), buffer.data(), nullptr);
    }
    if (n == 0 || n >= buffer.size())
        return szFileName;
    return std::string(buffer.data(), n);
}

}  // namespace platform
