/*
 * Writes output under a temporary name and renames it over the target at the end. The constructor
 * makes the empty file with the target's mode, the caller fills TempPath, and Commit renames it.
 * Without a Commit, the destructor deletes the temporary file and the target stays as it was.
 * WriteFileReplacing runs that whole sequence for content already in memory.
 */
#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "HostError.h"

namespace {

std::string SystemError(int nErr) { return std::strerror(nErr); }

}  // namespace

CReplacingFile::CReplacingFile(std::string sTarget) : m_sTarget(std::move(sTarget))
{
    namespace fs = std::filesystem;
    fs::path target(m_sTarget);
    struct stat st {};
    bool bExists = ::stat(m_sTarget.c_str(), &st) == 0;
    if (bExists && S_ISDIR(st.st_mode))
        throw CHostError("cannot write " + m_sTarget + ": it is a folder");

    // Hidden, beside the target (a rename never crosses file systems), extension kept.
    std::string sExtension = target.extension().string();
    fs::path tmpl = target.parent_path() / ("." + target.stem().string() + "-XXXXXX" + sExtension);
    std::string sTemplate = tmpl.string();
    std::vector<char> name(sTemplate.begin(), sTemplate.end());
    name.push_back('\0');
    // Needs the suffix length to find the X's before the extension: for plan.gan the template is
    // .plan-XXXXXX.gan and the length 4.
    int fd = ::mkstemps(name.data(), static_cast<int>(sExtension.size()));
    if (fd < 0)
        throw CHostError("cannot write " + m_sTarget + ": " + SystemError(errno));

    // mkstemps makes the file private; give it the mode the target has or would get.
    mode_t mode;
    if (bExists) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    m_sTemp = name.data();
}

CReplacingFile::~CReplacingFile()
{
    if (!m_bCommitted && !m_sTemp.empty())
        ::unlink(m_sTemp.c_str());
}

void CReplacingFile::Commit()
{
    if (::rename(m_sTemp.c_str(), m_sTarget.c_str()) != 0)
        throw CHostError("cannot write " + m_sTarget + ": " + SystemError(errno));
    m_bCommitted = true;
}

void WriteFileReplacing(const std::string& sPath, const std::string& sContent)
{
    CReplacingFile file(sPath);
    std::FILE* pFile = std::fopen(file.TempPath().c_str(), "wb");
    if (!pFile)
        throw CHostError("cannot write " + sPath + ": " + SystemError(errno));
    bool bOk = std::fwrite(sContent.data(), 1, sContent.size(), pFile) == sContent.size();
    // Saved now, as fclose may change errno.
    int nErr = errno;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(pFile) != 0 && bOk) {
        bOk = false;
        nErr = errno;
    }
    if (!bOk)
        throw CHostError("cannot write " + sPath + ": " + SystemError(nErr));
    file.Commit();
}
