#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include "File.h"
#include "HostError.h"

namespace {

namespace fs = std::filesystem;

// Named temporaries that a signal must remove, in storage a signal handler may read.
constexpr int kCleanupSlots = 8;
char g_szCleanup[kCleanupSlots][PATH_MAX];
volatile std::sig_atomic_t g_bCleanupUsed[kCleanupSlots];

int RegisterCleanup(const std::string& sPath)
{
    if (sPath.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (!g_bCleanupUsed[i]) {
            std::memcpy(g_szCleanup[i], sPath.c_str(), sPath.size() + 1);
            g_bCleanupUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void UnregisterCleanup(const std::string& sPath)
{
    for (int i = 0; i < kCleanupSlots; ++i)
        if (g_bCleanupUsed[i] && sPath == g_szCleanup[i])
            g_bCleanupUsed[i] = 0;
}

extern "C" void RemoveTemporariesAndEnd(int nSignal)
{
    for (int i = 0; i < kCleanupSlots; ++i)
        if (g_bCleanupUsed[i])
            ::unlink(g_szCleanup[i]);
    ::signal(nSignal, SIG_DFL);
    ::raise(nSignal);
}

std::string FolderOf(const std::string& sPath)
{
    std::string sFolder = fs::path(sPath).parent_path().string();
    return sFolder.empty() ? "." : sFolder;
}

bool WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t nDone = ::write(fd, p, n);
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0)
            return false;
        p += nDone;
        n -= static_cast<std::size_t>(nDone);
    }
    return true;
}

}  // namespace

void InstallOutputSignalHandlers()
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(nSignal, &action, nullptr);
}

CReplacingFile::CReplacingFile(std::string sTarget) : m_sOutput(std::move(sTarget))
{
    if (!platform::FollowFinalLinks(m_sOutput, m_sTarget))
        Fail(ELOOP);
    m_sFolder = FolderOf(m_sTarget);
    m_bExists = ::stat(m_sTarget.c_str(), &m_st) == 0;
    if (m_bExists && S_ISDIR(m_st.st_mode))
        throw CHostError("cannot write " + m_sOutput + ": it is a folder");
    if (m_bExists && !S_ISREG(m_st.st_mode))
        throw CHostError("cannot write " + m_sOutput + ": not a regular file");

    // Every name of a file with hard links must see the new content: it is written in place.
    if (m_bExists && m_st.st_nlink > 1)
        m_mode = Mode::InPlace;
    if (m_mode != Mode::InPlace) {
        m_fd = platform::OpenUnnamedBeside(m_sTarget);
        if (m_fd >= 0)
            m_mode = Mode::Unnamed;
    }
    if (m_mode != Mode::InPlace && m_fd < 0) {
        try {
            MakeNamed();
            m_mode = Mode::Named;
        } catch (const CHostError&) {
            // A folder that takes no new file, over a file that may be written: in place.
            if (!(m_bExists && (errno == EACCES || errno == EPERM) && ::access(m_sTarget.c_str(), W_OK) == 0))
                throw;
            m_mode = Mode::InPlace;
        }
    }
    if (m_mode == Mode::InPlace) {
        // The content waits in an anonymous file, so the target is only touched once it is
        // complete.
        m_fd = ::memfd_create("taskhost-output", MFD_CLOEXEC);
        if (m_fd < 0)
            Fail(errno);
    }
    // A converter writes through the descriptor's path, the same file whatever its name; the
    // document layer writes such a path in place instead of making a temporary of its own.
    m_sPath = "/proc/self/fd/" + std::to_string(m_fd);
    // What is written here goes on to the disk as it is written, so that the sync of the commit
    // waits for the tail only.
    m_behind = platform::CWriteBehind(m_fd);
    if (m_mode == Mode::InPlace)
        return;
    ApplyAttributes();
}

void CReplacingFile::MakeNamed()
{
    std::size_t nSuffix = 0;
    std::string sTemplate = platform::TemporaryTemplate(m_sTarget, nSuffix);
    std::vector<char> name(sTemplate.begin(), sTemplate.end());
    name.push_back('\0');
    int fd = ::mkstemps(name.data(), static_cast<int>(nSuffix));
    if (fd < 0) {
        int nErr = errno;
        CHostError error("cannot write " + m_sOutput + ": " + std::strerror(nErr));
        errno = nErr;
        throw error;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_fd = fd;
    m_sTemp = name.data();
    RegisterCleanup(m_sTemp);
}

void CReplacingFile::ApplyAttributes()
{
    // The mode the target has or a new file would get; owner and group of a replaced file
    // (as far as this process may give them).
    mode_t mode;
    if (m_bExists) {
        mode = m_st.st_mode & 07777;
        if (::fchown(m_fd, m_st.st_uid, m_st.st_gid) != 0)
            (void)::fchown(m_fd, static_cast<uid_t>(-1), m_st.st_gid);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(m_fd, mode);
}

CReplacingFile::~CReplacingFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_bCommitted && !m_sTemp.empty()) {
        ::unlink(m_sTemp.c_str());
        UnregisterCleanup(m_sTemp);
    }
}

void CReplacingFile::Fail(int nErr) const
{
    throw CHostError("cannot write " + m_sOutput + ": " + std::strerror(nErr));
}

void CReplacingFile::Write(std::string_view sBytes)
{
    if (!WriteAll(m_fd, sBytes.data(), sBytes.size()))
        Fail(errno);
    // errno is the failed writing's.
    if (m_behind.Advance(sBytes.size()) != 0)
        Fail(errno != 0 ? errno : EIO);
}

std::uint64_t CReplacingFile::WrittenSize() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

void CReplacingFile::Commit()
{
    if (m_mode == Mode::InPlace) {
        WriteInPlace();
    } else {
        if (::fsync(m_fd) != 0)
            Fail(errno);
        if (m_mode == Mode::Unnamed) {
            PlaceUnnamed();
        } else {
            if (::rename(m_sTemp.c_str(), m_sTarget.c_str()) != 0)
                Fail(errno);
            UnregisterCleanup(m_sTemp);
            m_sTemp.clear();
        }
    }
    m_bCommitted = true;
    if (int nErr = platform::SyncFolder(m_sFolder))
        Fail(nErr);
}

void CReplacingFile::PlaceUnnamed()
{
    // A new file is linked in under its name directly; an existing one is replaced by a
    // rename from a name of its own, the only moment that a named temporary exists.
    std::string sTemp;
    if (int nErr = platform::LinkUnnamed(m_fd, m_sTarget, !m_bExists, sTemp))
        Fail(nErr);
    if (sTemp.empty())
        return;
    m_sTemp = sTemp;
    RegisterCleanup(m_sTemp);
    if (::rename(m_sTemp.c_str(), m_sTarget.c_str()) != 0)
        Fail(errno);
    UnregisterCleanup(m_sTemp);
    m_sTemp.clear();
}

void CReplacingFile::WriteInPlace()
{
    const int fdSource = m_fd;
    int fd = ::open(m_sTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno);
    // Over the old content from the start, then cut to the new length: the file is never
    // emptied first.
    std::vector<char> buffer(1 << 16);
    off_t nOffset = 0;
    int nErr = 0;
    for (;;) {
        ssize_t n = ::pread(fdSource, buffer.data(), buffer.size(), nOffset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            nErr = errno;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
            nErr = errno;
            break;
        }
        nOffset += n;
    }
    if (nErr == 0 && ::ftruncate(fd, nOffset) != 0)
        nErr = errno;
    if (nErr == 0 && ::fsync(fd) != 0)
        nErr = errno;
    if (::close(fd) != 0 && nErr == 0)
        nErr = errno;
    if (nErr != 0)
        Fail(nErr);
}

void WriteFileReplacing(const std::string& sPath, std::string_view sContent)
{
    CReplacingFile file(sPath);
    file.Write(sContent);
    file.Commit();
}
