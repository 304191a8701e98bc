// The file class's logic that is the same on every system; the system calls are in the
// backends (linux/FileSystem.cpp, win32/FileSystem.cpp).
#include "File.h"

#include <array>

#include "FileBackend.h"

namespace platform {

namespace {

struct CFault {
    DWORD nError = 0;
    int nAfter = 0;
};
std::array<CFault, CFile::faultCount> s_faults;

}  // namespace

DWORD TakeFileFault(CFile::FaultKind nKind)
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

std::string CFile::GetFileName() const
{
    std::string::size_type nSlash = m_strFileName.find_last_of("/\\");
    return nSlash == std::string::npos ? m_strFileName : m_strFileName.substr(nSlash + 1);
}

bool CFileContentWriter::Write(const void* pData, std::size_t nCount)
{
    if (m_nError != 0)
        return false;
    if (m_buffer.size() + nCount > kWriteChunk) {
        if (Finish() != 0)
            return false;
        if (nCount >= kWriteChunk)
            return WriteThrough(pData, nCount);
    }
    if (m_buffer.capacity() == 0)
        m_buffer.reserve(kWriteChunk);
    const auto* p = static_cast<const char*>(pData);
    m_buffer.insert(m_buffer.end(), p, p + nCount);
    m_nCount += nCount;
    return true;
}

DWORD CFileContentWriter::Finish()
{
    if (m_nError == 0 && !m_buffer.empty()) {
        const std::size_t nSize = m_buffer.size();
        m_nCount -= nSize;
        WriteThrough(m_buffer.data(), nSize);
        m_buffer.clear();
    }
    return m_nError;
}

bool CFileContentWriter::WriteThrough(const void* pData, std::size_t nCount)
{
    try {
        m_file.Write(pData, nCount);
        m_nCount += nCount;
        return true;
    } catch (const CFileException& e) {
        m_nError = e.m_lOsError;
        return false;
    }
}

void CFile::SetFaultForTesting(FaultKind nKind, DWORD nError, int nAfter)
{
    if (nKind < 0 || nKind >= faultCount)
        return;
    s_faults[nKind].nError = nError;
    s_faults[nKind].nAfter = nAfter < 0 ? 0 : nAfter;
}

}  // namespace platform
