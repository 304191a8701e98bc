#include "BoundedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

namespace platform {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

BoundedFile Failed(BoundedReadResult result, int nErrno = 0)
{
    BoundedFile file;
    file.result = result;
    file.nErrno = nErrno;
    return file;
}

#ifdef _WIN32
// The Windows build compiles this file too: its runtime's descriptors are opened binary and not
// inherited, and nothing there waits for a writer on open.
constexpr int kOpenFlags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
// O_NONBLOCK: opening a FIFO must not wait for a writer.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

}  // namespace

BoundedFile ReadBoundedFile(const std::string& sPath, std::size_t nMaxSize)
{
    // Whatever the name meant, the descriptor is what is judged from here on.
    Descriptor fd{::open(sPath.c_str(), kOpenFlags)};
    if (fd.fd < 0)
        return Failed(errno == ENOENT || errno == ENOTDIR ? BoundedReadResult::Missing
                                                          : BoundedReadResult::Unreadable,
                      errno);
    BoundedFile file;
    if (::fstat(fd.fd, &file.st) != 0)
        return Failed(BoundedReadResult::Unreadable, errno);
    if (!S_ISREG(file.st.st_mode))
        return Failed(BoundedReadResult::Irregular);
    if (file.st.st_size < 0 || static_cast<std::uint64_t>(file.st.st_size) > nMaxSize)
        return Failed(BoundedReadResult::TooLarge);
    try {
        // One byte more than the limit tells a file that grew past it while it was read.
        std::size_t nRoom = static_cast<std::size_t>(file.st.st_size) + 1;
        file.sText.resize(nRoom);
        std::size_t nHave = 0;
        for (;;) {
            if (nHave == nRoom) {
                if (nHave > nMaxSize)
                    return Failed(BoundedReadResult::TooLarge);
                nRoom = std::min(nRoom + 65536, nMaxSize + 1);
                file.sText.resize(nRoom);
            }
            const ssize_t n = ::read(fd.fd, file.sText.data() + nHave, nRoom - nHave);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Failed(BoundedReadResult::Unreadable, errno);
            }
            if (n == 0)
                break;
            nHave += static_cast<std::size_t>(n);
        }
        if (nHave > nMaxSize)
            return Failed(BoundedReadResult::TooLarge);
        file.sText.resize(nHave);
    } catch (const std::bad_alloc&) {
        return Failed(BoundedReadResult::NoMemory);
    }
    file.result = BoundedReadResult::Read;
    return file;
}

std::string SizeText(std::size_t n)
{
    if (n >= (std::size_t{1} << 20) && n % (std::size_t{1} << 20) == 0)
        return std::to_string(n >> 20) + " MiB";
    if (n >= 1024 && n % 1024 == 0)
        return std::to_string(n >> 10) + " KiB";
    return std::to_string(n) + " bytes";
}

std::string BoundedReadFailure(const BoundedFile& file, std::size_t nMaxSize)
{
    const std::string sErrno = std::generic_category().message(file.nErrno);
    switch (file.result) {
    case BoundedReadResult::Read:
        return "was read";
    case BoundedReadResult::Missing:
        return "cannot be read: " + sErrno;
    case BoundedReadResult::Irregular:
        return "is not a regular file";
    case BoundedReadResult::TooLarge:
        return "is larger than " + SizeText(nMaxSize);
    case BoundedReadResult::NoMemory:
        return "cannot be read: out of memory";
    case BoundedReadResult::Unreadable:
        break;
    }
    return "cannot be read: " + sErrno;
}

}  // namespace platform
