// A binary file in the manner of the framework's file class: open flags, position, length, and
// failures reported as the system's (Windows-style) error codes, either returned by Open or
// thrown as CFileException by the other operations.
//
// On Windows share modes are the system's; on Linux they are advisory: shareExclusive and
// shareDenyWrite take a lock that other CFile objects honour (ERROR_SHARING_VIOLATION), other
// programs are not kept out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystem.h"
#include "Guid.h"

namespace platform {

class CFileException {
public:
    explicit CFileException(DWORD nOsError) : m_lOsError(nOsError) {}
    DWORD m_lOsError;
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    // Closes a file that is still open, ignoring errors.
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens with the framework's flags; on failure *pError (when given) gets the system code.
    virtual BOOL Open(const char* szFileName, unsigned nOpenFlags, DWORD* pError = nullptr);
    // Creates a new empty file with a unique name in the folder of szBesidePath, open for
    // reading and writing, exclusively; its path becomes this file's path. It gets the access
    // rights of szBesidePath when that exists, else those of a newly created file.
    BOOL OpenTemporary(const char* szBesidePath, DWORD* pError = nullptr);
    virtual void Close();
    BOOL IsOpen() const { return m_hFile != INVALID_FILE_HANDLE; }

    // These throw CFileException.
    virtual std::uint64_t Seek(std::int64_t nOffset, SeekPosition nFrom);
    std::uint64_t SeekToBegin() { return Seek(0, begin); }
    virtual std::uint64_t GetLength() const;
    virtual void SetLength(std::uint64_t nNewLen);
    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual std::size_t Read(void* pBuf, std::size_t nCount);
    // Writes all nCount bytes.
    virtual void Write(const void* pBuf, std::size_t nCount);
    // Hands the written data to the disk.
    virtual void Flush();

    virtual std::string GetFileName() const;
    virtual std::string GetFilePath() const { return m_strFileName; }
    virtual void SetFilePath(const char* szNewName) { m_strFileName = szNewName ? szNewName : ""; }

    // Replaces szNewName by szOldName in one step (a file already there is replaced).
    static BOOL Rename(const char* szOldName, const char* szNewName, DWORD* pError = nullptr);
    static BOOL Remove(const char* szFileName, DWORD* pError = nullptr);
    // Makes nCount bytes the whole content of szFileName, durably, so that a failure leaves the
    // previous file as it was: the bytes go to a temporary file beside it (unnamed where the file
    // system allows, so that nothing is left when the process is killed) that takes its place
    // once synced; the folder is synced after. A replaced file keeps its mode, owner and group.
    // A symbolic link stays: the file it names is replaced. A file with more than one link, or
    // one in a folder that takes no new file, is written over in place instead.
    static BOOL ReplaceContent(const char* szFileName, const void* pData, std::size_t nCount,
                               DWORD* pError = nullptr);
    // The same, with a last look at the file before it is replaced: checkBeforeRename gets the
    // file's path (symbolic links followed) once the new content is on disk and answers 0 to go
    // on, or the code to fail with, the file left as it was (a file that changed since its
    // content was read).
    static BOOL ReplaceContent(const char* szFileName, const void* pData, std::size_t nCount,
                               const ReplaceCheck& checkBeforeRename, DWORD* pError = nullptr);
    // The same, with the content written to the temporary as produce makes it. When produce
    // returns false the file stays as it was and *pError gets 0; a file written over in place
    // gets the content only once it is complete (it is gathered in memory first).
    static BOOL ReplaceContent(const char* szFileName, const ContentProducer& produce, DWORD* pError = nullptr);
    // Whether szFileName could be opened for writing (an existing file writable, else its
    // folder present), without creating or changing anything.
    static BOOL CanWrite(const char* szFileName, DWORD* pError = nullptr);
    // The file a path names, through symbolic links; the path itself when it names nothing.
    static std::string ResolvePath(const char* szFileName);

    // Test seam: the next operations of that kind fail with nError (0 ends the fault). nAfter
    // operations of that kind still succeed first. Affects every CFile of the process.
    // faultTemporary: making a temporary file, as a folder that takes no new file refuses it.
    enum FaultKind { faultOpen, faultRead, faultWrite, faultRename, faultTemporary, faultCount };
    static void SetFaultForTesting(FaultKind nKind, DWORD nError, int nAfter = 0);

protected:
    FileHandle m_hFile;
    std::string m_strFileName;

private:
    friend class CFileContentWriter;
};

// Writes into an open CFile from its current position in pieces of about 1 MiB, the disk's
// writing close behind (CWriteBehind), so that a flush at the end waits for the tail only; the
// first failure is kept and ends the writing.
class CFileContentWriter : public CContentWriter {
public:
    explicit CFileContentWriter(CFile& file) : m_file(file) {}
    using CContentWriter::Write;
    bool Write(const void* pData, std::size_t nCount) override;
    // Writes what is buffered; 0 or the system code of the first failure.
    DWORD Finish();
    // Bytes taken so far (written or buffered); after a Finish without failure, those written.
    std::uint64_t GetCount() const { return m_nCount; }

private:
    bool WriteThrough(const void* pData, std::size_t nCount);

    CFile& m_file;
    std::vector<char> m_buffer;
    std::uint64_t m_nCount = 0;
    DWORD m_nError = 0;
    CWriteBehind m_behind{INVALID_FILE_HANDLE};
    bool m_bBehindSet = false;
};

}  // namespace platform
