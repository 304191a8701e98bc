// The system's file calls, as the framework's file class uses them: handles, the system's
// (Windows-style) error codes, and replacing a file's content durably. A backend implements
// them with its system's calls; every failure is a system error code, 0 meaning success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "WinTypes.h"

namespace platform {

// Windows system error codes as GetLastError gives them.
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// The Windows code for an errno value; never 0 and never ERROR_INVALID_HANDLE for a real
// failure. ENOENT gives ERROR_PATH_NOT_FOUND when szPath's folder is missing too.
DWORD ErrnoToSystemError(int nErrno, const char* szPath = nullptr);

// The pieces of replacing a file through a temporary beside it, shared by CFile::ReplaceContent
// and writers that stream their content (the host's output files). Failures are errno values.

// The file a path names once the symbolic links of its last part are followed; a link to a file
// not yet there names where it will be. False for a loop.
bool FollowFinalLinks(const std::string& sPath, std::string& sResult);
// The path template "FOLDER/.name-XXXXXX.ext" for a temporary beside sTarget, within the
// folder's limit for a name: the name, then the extension, are shortened (never inside a UTF-8
// sequence) when the whole would not fit. nSuffix gets the length after the X's.
std::string TemporaryTemplate(const std::string& sTarget, std::size_t& nSuffix);
// An unnamed file (O_TMPFILE) in the folder of sTarget, open for reading and writing; -1 (errno
// set) where the file system has none.
int OpenUnnamedBeside(const std::string& sTarget);
// Links the unnamed file fd in beside sTarget: under sTarget itself when bTakeTarget and that
// name is free (sTemp stays empty), else under a fresh temporary name that sTemp gets. 0 or errno.
int LinkUnnamed(int fd, const std::string& sTarget, bool bTakeTarget, std::string& sTemp);
// Syncs a folder's entries, where the file system can sync them at all. 0 or errno.
int SyncFolder(const std::string& sFolder);

// Where produced content goes, piece by piece, so that it never has to exist whole in memory.
class CContentWriter {
public:
    // Appends the bytes; FALSE once writing has failed, after which the rest is dropped, so that
    // a producer may stop early.
    virtual bool Write(const void* pData, std::size_t nCount) = 0;
    bool Write(std::string_view sText) { return Write(sText.data(), sText.size()); }

protected:
    ~CContentWriter() = default;
};

// Makes the whole content into the writer; false when it cannot (its reason is its own).
using ContentProducer = std::function<bool(CContentWriter& out)>;
// A last look at a file before it is replaced: 0, or the code to fail with.
using ReplaceCheck = std::function<DWORD(const std::string& sTarget)>;

// A file as the system hands it out; INVALID_FILE_HANDLE for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle INVALID_FILE_HANDLE = -1;

// Test seam: the next calls of that kind fail with nError (0 ends the fault) after nAfter of them
// still succeed. fileFaultTemporary: making a temporary file, as a folder that takes no new file
// refuses it.
enum FileFaultKind {
    fileFaultOpen,
    fileFaultRead,
    fileFaultWrite,
    fileFaultRename,
    fileFaultTemporary,
    fileFaultCount
};
void SetFileFault(FileFaultKind nKind, DWORD nError, int nAfter);
// The injected failure of that kind for the call about to be made, or 0.
DWORD TakeFileFault(FileFaultKind nKind);

// Opens with the framework's open flags (CFile::OpenFlags); a folder is refused with
// ERROR_ACCESS_DENIED, a share mode that another holder's excludes with ERROR_SHARING_VIOLATION.
DWORD FileOpen(const char* szFileName, unsigned nOpenFlags, FileHandle& hFile);
// A new empty file with a unique name in the folder of szBesidePath, open for reading and
// writing, exclusively, with the access rights of szBesidePath when that exists; sPath gets its
// name.
DWORD FileOpenTemporary(const char* szBesidePath, FileHandle& hFile, std::string& sPath);
void FileClose(FileHandle hFile);
// nFrom: 0 from the start, 1 from the position, 2 from the end.
DWORD FileSeek(FileHandle hFile, std::int64_t nOffset, int nFrom, std::uint64_t& nPosition);
DWORD FileGetLength(FileHandle hFile, std::uint64_t& nLength);
DWORD FileSetLength(FileHandle hFile, std::uint64_t nLength);
// Reads until nCount bytes are in or the file ends.
DWORD FileRead(FileHandle hFile, void* pBuf, std::size_t nCount, std::size_t& nRead);
DWORD FileWrite(FileHandle hFile, const void* pBuf, std::size_t nCount);
// Hands the written data to the disk.
DWORD FileFlush(FileHandle hFile);
// Starts the disk's writing of the nCount bytes at nOffset already written to hFile and returns
// without waiting for it; with bWait it waits until they are on the disk. ERROR_NOT_SUPPORTED
// where the system or the file has no such call (the system then writes back on its own).
DWORD FileWriteBack(FileHandle hFile, std::uint64_t nOffset, std::uint64_t nCount, bool bWait);
// Lets the system drop its cached copy of the nCount bytes at nOffset of hFile, once they are on
// the disk (what is not yet there stays); a hint, which may do nothing.
void FileDropCached(FileHandle hFile, std::uint64_t nOffset, std::uint64_t nCount);
// Replaces szNewName by szOldName in one step.
DWORD FileRename(const char* szOldName, const char* szNewName);
DWORD FileRemove(const char* szFileName);
DWORD FileCanWrite(const char* szFileName);
std::string FileResolvePath(const char* szFileName);

// What FileReplace returns when the producer gives up (no system code is ever this).
inline constexpr DWORD FILE_PRODUCER_FAILED = 0xFFFFFFFF;
// Makes the bytes p and n, or with pProduce what it makes, the whole content of sPath, durably,
// so that a failure leaves the previous file as it was (CFile::ReplaceContent tells how); pCheck,
// when given, has the last look before the file is replaced.
DWORD FileReplace(const std::string& sPath, const ContentProducer* pProduce, const char* p, std::size_t n,
                  const ReplaceCheck* pCheck = nullptr);

// Keeps the disk's writing of a file close behind its writer, so that the flush that makes it
// durable at the end waits for the last pieces only, not for all of a large file at once, and
// the written pages not yet on the disk stay a few pieces however large the file grows: each
// piece of kStep bytes is handed to the disk once written, and the one before it waited for.
// Beyond the first kKeepCached bytes, a piece on the disk is also let go of from the system's
// cache: a large output then takes a few pieces of memory, not its whole size (pushing other
// files out of the cache), and the writer reuses the same memory instead of fresh pages.
class CWriteBehind {
public:
    static constexpr std::uint64_t kStep = std::uint64_t{8} << 20;
    static constexpr std::uint64_t kKeepCached = std::uint64_t{64} << 20;

    // A writer that writes hFile on from nStart; INVALID_FILE_HANDLE for none.
    explicit CWriteBehind(FileHandle hFile, std::uint64_t nStart = 0)
        : m_hFile(hFile), m_nStarted(nStart), m_nEnd(nStart)
    {}
    // After nCount more bytes were written: 0, or the system code of a failed writing to the
    // disk, which the flush at the end may no longer report.
    DWORD Advance(std::uint64_t nCount)
    {
        m_nEnd += nCount;
        while (m_hFile != INVALID_FILE_HANDLE && m_nEnd - m_nStarted >= kStep) {
            DWORD nError = FileWriteBack(m_hFile, m_nStarted, kStep, false);
            if (nError == 0 && m_bWaitBefore)
                nError = FileWriteBack(m_hFile, m_nStarted - kStep, kStep, true);
            if (nError == ERROR_NOT_SUPPORTED) {
                m_hFile = INVALID_FILE_HANDLE;
                return 0;
            }
            if (nError != 0)
                return nError;
            if (m_bWaitBefore && m_nStarted > kKeepCached)
                FileDropCached(m_hFile, m_nStarted - kStep, kStep);
            m_nStarted += kStep;
            m_bWaitBefore = true;
        }
        return 0;
    }

private:
    FileHandle m_hFile;
    std::uint64_t m_nStarted;  // the end of what was handed to the disk
    std::uint64_t m_nEnd;      // the end of what was written
    bool m_bWaitBefore = false;
};

}  // namespace platform
