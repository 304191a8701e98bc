// The framework's file class over the system's file calls (FileSystem.h), the same on every
// system.
#include "File.h"

namespace platform {

namespace {

// Callers may pass null when they do not need the error code.
void SetError(DWORD* pError, DWORD nError)
{
    if (pError)
        *pError = nError;
}

// The size of the pieces streamed content is written in.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

}  // namespace

CFile::CFile() : m_hFile(INVALID_FILE_HANDLE) {}

CFile::~CFile()
{
    if (m_hFile != INVALID_FILE_HANDLE)
        FileClose(m_hFile);
}

// A file already open is closed first, even when the new name turns out to be empty. The handle
// and name are stored only on success, so after a failure the object is closed and has no name.
BOOL CFile::Open(const char* szFileName, unsigned nOpenFlags, DWORD* pError)
{
    if (m_hFile != INVALID_FILE_HANDLE)
        Close();
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    // A fault armed through SetFaultForTesting makes the call fail with its code before the system
    // is asked.
    if (DWORD nFault = TakeFileFault(fileFaultOpen)) {
        SetError(pError, nFault);
        return FALSE;
    }
    FileHandle hFile = INVALID_FILE_HANDLE;
    if (DWORD nError = FileOpen(szFileName, nOpenFlags, hFile)) {
        SetError(pError, nError);
        return FALSE;
    }
    m_hFile = hFile;
    m_strFileName = szFileName;
    return TRUE;
}

BOOL CFile::OpenTemporary(const char* szBesidePath, DWORD* pError)
{
    if (m_hFile != INVALID_FILE_HANDLE)
        Close();
    if (!szBesidePath || !*szBesidePath) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFileFault(fileFaultTemporary)) {
        SetError(pError, nFault);
        return FALSE;
    }
    // A temporary file is also an open, so a fault armed for either kind stops it; the temporary
    // kind is asked first.
    if (DWORD nFault = TakeFileFault(fileFaultOpen)) {
        SetError(pError, nFault);
        return FALSE;
    }
    FileHandle hFile = INVALID_FILE_HANDLE;
    std::string sPath;
    if (DWORD nError = FileOpenTemporary(szBesidePath, hFile, sPath)) {
        SetError(pError, nError);
        return FALSE;
    }
    m_hFile = hFile;
    // The name is the one FileOpenTemporary reports, not the path the file was to lie beside.
    m_strFileName = sPath;
    return TRUE;
}

void CFile::Close()
{
    if (m_hFile != INVALID_FILE_HANDLE) {
        FileClose(m_hFile);
        m_hFile = INVALID_FILE_HANDLE;
    }
    // Also cleared when no file was open, so Close can be called repeatedly.
    m_strFileName.clear();
}

// Calls that work on the open file, this one to Flush, throw CFileException. Opening and the calls
// that take a path return FALSE instead and hand the code out through pError.
std::uint64_t CFile::Seek(std::int64_t nOffset, SeekPosition nFrom)
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    std::uint64_t nPosition = 0;
    if (DWORD nError = FileSeek(m_hFile, nOffset, nFrom, nPosition))
        throw CFileException(nError);
    return nPosition;
}

std::uint64_t CFile::GetLength() const
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    std::uint64_t nLength = 0;
    if (DWORD nError = FileGetLength(m_hFile, nLength))
        throw CFileException(nError);
    return nLength;
}

void CFile::SetLength(std::uint64_t nNewLen)
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nError = FileSetLength(m_hFile, nNewLen))
        throw CFileException(nError);
}

std::size_t CFile::Read(void* pBuf, std::size_t nCount)
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    // Asked after the handle check, so a closed object reports ERROR_INVALID_HANDLE whatever fault
    // is armed.
    if (DWORD nFault = TakeFileFault(fileFaultRead))
        throw CFileException(nFault);
    std::size_t nRead = 0;
    if (DWORD nError = FileRead(m_hFile, pBuf, nCount, nRead))
        throw CFileException(nError);
    return nRead;
}

void CFile::Write(const void* pBuf, std::size_t nCount)
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nFault = TakeFileFault(fileFaultWrite))
        throw CFileException(nFault);
    if (DWORD nError = FileWrite(m_hFile, pBuf, nCount))
        throw CFileException(nError);
}

void CFile::Flush()
{
    if (m_hFile == INVALID_FILE_HANDLE)
        throw CFileException(ERROR_INVALID_HANDLE);
    if (DWORD nError = FileFlush(m_hFile))
        throw CFileException(nError);
}

BOOL CFile::Rename(const char* szOldName, const char* szNewName, DWORD* pError)
{
    if (!szOldName || !*szOldName || !szNewName || !*szNewName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nFault = TakeFileFault(fileFaultRename)) {
        SetError(pError, nFault);
        return FALSE;
    }
    if (DWORD nError = FileRename(szOldName, szNewName)) {
        SetError(pError, nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::ReplaceContent(const char* szFileName, const void* pData, std::size_t nCount, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    // The null producer marks content that is already in memory; the streaming overload below
    // passes a producer and no data.
    if (DWORD nError = FileReplace(szFileName, nullptr, static_cast<const char*>(pData), nCount)) {
        SetError(pError, nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::ReplaceContent(const char* szFileName, const void* pData, std::size_t nCount,
                           const ReplaceCheck& checkBeforeRename, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nError =
            FileReplace(szFileName, nullptr, static_cast<const char*>(pData), nCount, &checkBeforeRename)) {
        SetError(pError, nError);
        return FALSE;
    }
    return TRUE;
}

BOOL CFile::ReplaceContent(const char* szFileName, const ContentProducer& produce, DWORD* pError)
{
    if (!szFileName || !*szFileName) {
        SetError(pError, ERROR_INVALID_NAME);
        return FALSE;
    }
    if (DWORD nError = FileReplace(szFileName, &produce, nullptr, 0)) {
        // A producer that gave up is not a system error, so the code becomes 0 while the result is
        // still FALSE. Callers have to test the result, not the code.
        SetError(pError, nError == FILE_PRODUCER_FAILED ? 0 : nError);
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
    if (DWORD nError = FileRemove(szFileName)) {
        SetError(pError, nError);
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
    if (DWORD nError = FileCanWrite(szFileName)) {
        SetError(pError, nError);
        return FALSE;
    }
    return TRUE;
}

std::string CFile::ResolvePath(const char* szFileName)
{
    // A null name gives an empty string, as std::string must not be built from a null pointer.
    return szFileName ? FileResolvePath(szFileName) : std::string();
}

void CFile::SetFaultForTesting(FaultKind nKind, DWORD nError, int nAfter)
{
    if (nKind < 0 || nKind >= faultCount)
        return;
    // The kind is carried over by number, so FaultKind and FileFaultKind must list their kinds in
    // the same order.
    SetFileFault(static_cast<FileFaultKind>(nKind), nError, nAfter);
}

std::string CFile::GetFileName() const
{
    // Either slash separates: "a/b.txt" gives "b.txt", a name without one is returned whole, and
    // "logs/" gives an empty string.
    std::string::size_type nSlash = m_strFileName.find_last_of("/\\");
    return nSlash == std::string::npos ? m_strFileName : m_strFileName.substr(nSlash + 1);
}

// Collects small pieces and hands them to the file in blocks of at most 1 MiB. The first error
// sticks: every later call returns false without writing.
bool CFileContentWriter::Write(const void* pData, std::size_t nCount)
{
    if (m_nError != 0)
        return false;
    // With 1,048,000 bytes waiting, 1,000 more would exceed 1,048,576, so the waiting bytes go out
    // first and the 1,000 start a new buffer. A sum of exactly 1,048,576 still fits.
    if (m_buffer.size() + nCount > kWriteChunk) {
        if (Finish() != 0)
            return false;
        // A large piece skips the buffer, which Finish has just emptied, so the bytes keep their
        // order.
        if (nCount >= kWriteChunk)
            return WriteThrough(pData, nCount);
    }
    // Reserved once. The content stays within kWriteChunk and clear keeps the capacity, so the
    // buffer does not grow again.
    if (m_buffer.capacity() == 0)
        m_buffer.reserve(kWriteChunk);
    const auto* p = static_cast<const char*>(pData);
    m_buffer.insert(m_buffer.end(), p, p + nCount);
    m_nCount += nCount;
    return true;
}

// Pushes out what Write still holds and returns the first error, or 0. With an empty buffer it
// only reports, so it may be called more than once.
DWORD CFileContentWriter::Finish()
{
    if (m_nError == 0 && !m_buffer.empty()) {
        const std::size_t nSize = m_buffer.size();
        // Write has counted these bytes already and WriteThrough counts them again. With 5,000
        // counted and 1,000 waiting, the count drops to 4,000 and returns to 5,000, or stays at
        // 4,000 if the write throws.
        m_nCount -= nSize;
        WriteThrough(m_buffer.data(), nSize);
        // Emptied after a failure too; the sticky error keeps the lost bytes from going unnoticed.
        m_buffer.clear();
    }
    return m_nError;
}

bool CFileContentWriter::WriteThrough(const void* pData, std::size_t nCount)
{
    try {
        if (!m_bBehindSet) {
            // Starts at the file's position at the first write through, so content may follow data
            // already there. Inside the try, because Seek throws as well.
            m_behind = CWriteBehind(m_file.m_hFile, m_file.Seek(0, CFile::current));
            m_bBehindSet = true;
        }
        m_file.Write(pData, nCount);
        m_nCount += nCount;
        // Thrown to reach the handler below, so both kinds of failure set m_nError in one place.
        // The bytes are already counted by then.
        if (DWORD nError = m_behind.Advance(nCount))
            throw CFileException(nError);
        return true;
    } catch (const CFileException& e) {
        m_nError = e.m_lOsError;
        return false;
    }
}

}  // namespace platform
