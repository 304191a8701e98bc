#include "InputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <map>

#include "HostError.h"

namespace {

[[noreturn]] void Fail(const std::string& sPath, const std::string& sWhat)
{
    throw CInputError("cannot read " + InputDisplayName(sPath) + ": " + sWhat);
}

[[noreturn]] void FailTooLarge(const std::string& sPath, std::uint64_t nMaxSize)
{
    Fail(sPath,
         "larger than the input limit of " + std::to_string(nMaxSize) + " bytes (--max-input-size raises it)");
}

void CheckKind(const std::string& sPath, const struct stat& st, std::uint64_t nMaxSize)
{
    if (S_ISDIR(st.st_mode))
        Fail(sPath, "it is a folder");
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        Fail(sPath, "not a regular file or pipe");
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > nMaxSize)
        FailTooLarge(sPath, nMaxSize);
}

class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// What a read asks for at least once the expected size is read: a file may have grown.
constexpr std::size_t kReadStep = 65536;

// Reads what the descriptor gives up to its end into buffer, which buffer.Room(nHave, n) makes
// room for: n bytes at least, the nHave bytes read so far kept; nExpected is the size a file
// says it has (0 for a stream). Returns how many bytes were read, within the limit.
template <typename Buffer>
std::size_t ReadDescriptor(const std::string& sPath, int fd, std::size_t nExpected, std::uint64_t nMaxSize,
                           Buffer& buffer);

// The file opened for reading and checked (a regular file or a pipe within the limit), its
// status in st; the descriptor is the caller's.
int OpenChecked(const std::string& sPath, std::uint64_t nMaxSize, struct stat& st)
{
    // Looked at before it is opened: a device (a tape, a serial line) is not opened at all.
    if (::stat(sPath.c_str(), &st) != 0)
        Fail(sPath, std::strerror(errno));
    CheckKind(sPath, st, nMaxSize);

    // A pipe is waited for as any reader waits for its writer; a regular file is opened without
    // blocking, in case the name was given to something else meanwhile. The descriptor is what
    // counts from here on.
    const int nFlags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK);
    CDescriptor fd(::open(sPath.c_str(), nFlags));
    if (fd.Get() < 0)
        Fail(sPath, std::strerror(errno));
    if (::fstat(fd.Get(), &st) != 0)
        Fail(sPath, std::strerror(errno));
    CheckKind(sPath, st, nMaxSize);
    if (S_ISFIFO(st.st_mode))
        ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd.Release();
}

// Reads the whole file into buffer as ReadDescriptor does.
template <typename Buffer>
std::size_t ReadWholeFile(const std::string& sPath, std::uint64_t nMaxSize, Buffer& buffer)
{
    struct stat st {};
    CDescriptor fd(OpenChecked(sPath, nMaxSize, st));
    return ReadDescriptor(sPath, fd.Get(), S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0,
                          nMaxSize, buffer);
}

template <typename Buffer>
std::size_t ReadDescriptor(const std::string& sPath, int fd, std::size_t nExpected, std::uint64_t nMaxSize,
                           Buffer& buffer)
{
    // The file may grow while it is read: the limit holds for what is read.
    std::size_t nRoom = nExpected;
    char* pData = buffer.Room(0, nRoom);
    std::size_t nHave = 0;
    for (;;) {
        if (nHave == nRoom) {
            if (nRoom > nMaxSize)
                FailTooLarge(sPath, nMaxSize);
            // A file that grew gets a step more; a stream tells no size, so its room doubles (a
            // long one is not copied over and over), but never beyond what the limit lets in.
            const std::size_t nStep = nExpected > 0 ? kReadStep : std::max(kReadStep, nRoom);
            nRoom = static_cast<std::size_t>(
                std::min<std::uint64_t>(nRoom + nStep, std::max<std::uint64_t>(nMaxSize + 1, nRoom + 1)));
            pData = buffer.Room(nHave, nRoom);
        }
        ssize_t n = ::read(fd, pData + nHave, nRoom - nHave);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(sPath, std::strerror(errno));
        }
        if (n == 0)
            break;
        nHave += static_cast<std::size_t>(n);
    }
    if (nHave > nMaxSize)
        FailTooLarge(sPath, nMaxSize);
    return nHave;
}

}  // namespace

namespace {

struct CStringBuffer {
    std::string s;
    char* Room(std::size_t, std::size_t n)
    {
        // The first room leaves space for the read that finds the end, so that it does
        // not move the bytes of a file that keeps its size.
        if (s.capacity() < n)
            s.reserve(n + kReadStep);
        s.resize(n);
        return s.data();
    }
};

// A stream can be read only once: standard input and pipes are kept for a second reader (a
// look at the format, then the import).
const std::string& StreamInput(const std::string& sPath, std::uint64_t nMaxSize)
{
    static std::map<std::string, std::string> s_read;
    auto it = s_read.find(sPath);
    if (it == s_read.end()) {
        CStringBuffer buffer;
        if (sPath == "-") {
            struct stat st {};
            if (::fstat(STDIN_FILENO, &st) != 0)
                Fail(sPath, std::strerror(errno));
            if (S_ISDIR(st.st_mode))
                Fail(sPath, "it is a folder");
            // A terminal, a pipe, a socket or a file: whatever it gives up to its end.
            const std::size_t nExpected = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
            if (nExpected > nMaxSize)
                FailTooLarge(sPath, nMaxSize);
            buffer.s.resize(ReadDescriptor(sPath, STDIN_FILENO, nExpected, nMaxSize, buffer));
        } else {
            buffer.s.resize(ReadWholeFile(sPath, nMaxSize, buffer));
        }
        it = s_read.emplace(sPath, std::move(buffer.s)).first;
    }
    if (it->second.size() > nMaxSize)
        FailTooLarge(sPath, nMaxSize);
    return it->second;
}

bool IsStream(const std::string& sPath)
{
    struct stat st {};
    return sPath == "-" || (::stat(sPath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace

std::string InputDisplayName(const std::string& sPath) { return sPath == "-" ? "standard input" : sPath; }

bool IsStreamInput(const std::string& sPath) { return IsStream(sPath); }

std::string ReadInputFile(const std::string& sPath, std::uint64_t nMaxSize)
{
    if (IsStream(sPath))
        return StreamInput(sPath, nMaxSize);
    CStringBuffer buffer;
    buffer.s.resize(ReadWholeFile(sPath, nMaxSize, buffer));
    return std::move(buffer.s);
}

CPaddedInput ReadPaddedInputFile(const std::string& sPath, std::uint64_t nMaxSize, std::size_t nPadding)
{
    // Bytes left as they are until they are read into: nothing is written twice.
    struct CPaddedBuffer {
        std::unique_ptr<char[]> pData;
        std::size_t nCapacity = 0;
        std::size_t nPadding;
        char* Room(std::size_t nHave, std::size_t n)
        {
            if (n + nPadding > nCapacity) {
                std::size_t nNew = std::max(n + nPadding, nHave == 0 ? n + kReadStep + nPadding : 2 * nCapacity);
                std::unique_ptr<char[]> pNew(new char[nNew]);
                if (nHave)
                    std::memcpy(pNew.get(), pData.get(), nHave);
                pData = std::move(pNew);
                nCapacity = nNew;
            }
            return pData.get();
        }
    } buffer{nullptr, 0, nPadding};
    CPaddedInput input;
    if (IsStream(sPath)) {
        const std::string& sBytes = StreamInput(sPath, nMaxSize);
        std::memcpy(buffer.Room(0, sBytes.size()), sBytes.data(), sBytes.size());
        input.nSize = sBytes.size();
    } else {
        input.nSize = ReadWholeFile(sPath, nMaxSize, buffer);
    }
    buffer.Room(input.nSize, input.nSize);
    std::memset(buffer.pData.get() + input.nSize, 0, nPadding);
    input.pData = std::move(buffer.pData);
    return input;
}

CInputCopy::CInputCopy(const std::string& sBytes, const std::string& sForName)
{
    m_fd = ::memfd_create("taskhost-input", MFD_CLOEXEC);
    if (m_fd < 0)
        throw CHostError("cannot pass on " + sForName + ": " + std::strerror(errno));
    for (std::size_t nDone = 0; nDone < sBytes.size();) {
        ssize_t n = ::write(m_fd, sBytes.data() + nDone, sBytes.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int nErr = errno;
            ::close(m_fd);
            throw CHostError("cannot pass on " + sForName + ": " + std::strerror(nErr));
        }
        nDone += static_cast<std::size_t>(n);
    }
    ::lseek(m_fd, 0, SEEK_SET);
    m_sPath = "/proc/self/fd/" + std::to_string(m_fd);
}

CInputCopy::~CInputCopy() { ::close(m_fd); }

std::string CInputCopy::ReadBack() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || st.st_size < 0)
        return {};
    std::string sBytes(static_cast<std::size_t>(st.st_size), '\0');
    for (std::size_t nDone = 0; nDone < sBytes.size();) {
        ssize_t n = ::pread(m_fd, sBytes.data() + nDone, sBytes.size() - nDone, static_cast<off_t>(nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        nDone += static_cast<std::size_t>(n);
    }
    return sBytes;
}

CConverterInput::CConverterInput(const std::string& sPath, std::uint64_t nMaxSize)
    : m_sInput(sPath), m_nMaxSize(nMaxSize)
{
    if (!IsStream(sPath)) {
        struct stat st {};
        m_fd = OpenChecked(sPath, nMaxSize, st);
        if (S_ISREG(st.st_mode)) {
            m_sPath = "/proc/self/fd/" + std::to_string(m_fd);
            return;
        }
        // Replaced by a pipe since the look at the name: read as a stream is.
        ::close(m_fd);
        m_fd = -1;
    }
    m_pCopy = std::make_unique<CInputCopy>(ReadInputFile(sPath, nMaxSize), sPath);
    m_sPath = m_pCopy->Path();
}

CConverterInput::~CConverterInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CConverterInput::CheckLimit() const
{
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > m_nMaxSize)
        FailTooLarge(m_sInput, m_nMaxSize);
}

std::string CConverterInput::ReadBack() const
{
    if (m_pCopy)
        return m_pCopy->ReadBack();
    std::string sBytes;
    try {
        struct CBackBuffer {
            std::string& s;
            char* Room(std::size_t, std::size_t n)
            {
                s.resize(n);
                return s.data();
            }
        } buffer{sBytes};
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
            return {};
        sBytes.resize(ReadDescriptor(m_sInput, m_fd, static_cast<std::size_t>(st.st_size), m_nMaxSize, buffer));
    } catch (const CHostError&) {
        return {};
    }
    return sBytes;
}
