// Output files on Windows: the content goes to a temporary file beside the target, which is
// flushed to the disk and then moved over the target in one step (MoveFileEx with write-through);
// a failure leaves the target as it was and removes the temporary.
#include "ReplacingFile.h"

#include <filesystem>

#include "File.h"
#include "HostError.h"

namespace {

std::string SystemMessage(DWORD nError)
{
    return nError == platform::ERROR_DISK_FULL ? "No space left on device"
                                               : "system error " + std::to_string(nError);
}

}  // namespace

CReplacingFile::CReplacingFile(std::string sTarget) : m_sOutput(sTarget), m_sTarget(std::move(sTarget))
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status status = fs::status(m_sTarget, ec);
    if (fs::is_directory(status))
        throw CHostError("cannot write " + m_sOutput + ": it is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw CHostError("cannot write " + m_sOutput + ": not a regular file");
    m_bExists = fs::exists(status);
    platform::CFile file;
    DWORD nError = 0;
    if (!file.OpenTemporary(m_sTarget.c_str(), &nError))
        Fail(static_cast<int>(nError));
    // Closed again at once: a converter writes it by its path, replacing it as a whole.
    m_sTemp = m_sPath = file.GetFilePath();
}

CReplacingFile::~CReplacingFile()
{
    if (!m_bCommitted && !m_sTemp.empty())
        platform::CFile::Remove(m_sTemp.c_str());
}

void CReplacingFile::Write(std::string_view sBytes)
{
    platform::CFile file;
    DWORD nError = 0;
    if (!file.Open(m_sPath.c_str(),
                   platform::CFile::modeWrite | platform::CFile::modeCreate | platform::CFile::modeNoTruncate |
                       platform::CFile::shareExclusive,
                   &nError))
        Fail(static_cast<int>(nError));
    try {
        file.Seek(0, platform::CFile::end);
        file.Write(sBytes.data(), sBytes.size());
    } catch (const platform::CFileException& e) {
        Fail(static_cast<int>(e.m_lOsError));
    }
}

std::uint64_t CReplacingFile::WrittenSize() const
{
    std::error_code ec;
    std::uintmax_t n = std::filesystem::file_size(m_sPath, ec);
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

void CReplacingFile::Commit()
{
    platform::CFile file;
    DWORD nError = 0;
    if (!file.Open(m_sPath.c_str(), platform::CFile::modeReadWrite | platform::CFile::shareExclusive, &nError))
        Fail(static_cast<int>(nError));
    try {
        file.Flush();
    } catch (const platform::CFileException& e) {
        Fail(static_cast<int>(e.m_lOsError));
    }
    file.Close();
    if (!platform::CFile::Rename(m_sPath.c_str(), m_sTarget.c_str(), &nError))
        Fail(static_cast<int>(nError));
    m_bCommitted = true;
}

void CReplacingFile::Fail(int nErr) const
{
    throw CHostError("cannot write " + m_sOutput + ": " + SystemMessage(static_cast<DWORD>(nErr)));
}

void WriteFileReplacing(const std::string& sPath, std::string_view sContent)
{
    CReplacingFile file(sPath);
    file.Write(sContent);
    file.Commit();
}

// No signal of Windows asks for the clean-up the POSIX build does: a temporary left by a killed
// run is a hidden file beside the target.
void InstallOutputSignalHandlers() {}
