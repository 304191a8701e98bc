// The one way our programs read a file that comes from outside (a task store, a profile, the
// server registry): a regular file only, opened without blocking so that a FIFO or a device
// cannot hang the read, and refused beyond a size limit of its kind before its bytes are held.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

// The size limits of the kinds of outside files.
inline constexpr std::size_t BOUNDED_ICALENDAR_FILE_SIZE = std::size_t{64} << 20;
inline constexpr std::size_t BOUNDED_JSON_FOLDER_SIZE = std::size_t{64} << 20;
inline constexpr std::size_t BOUNDED_SETTINGS_FILE_SIZE = std::size_t{1} << 20;

enum class BoundedReadResult {
    Read,
    Missing,     // no such file (ENOENT or ENOTDIR on the way)
    Irregular,   // a folder, a FIFO, a device, a socket
    TooLarge,    // beyond the limit, also when it grew while it was read
    NoMemory,    // the bytes cannot be held
    Unreadable,  // any other error of open, fstat or read
};

struct BoundedFile {
    BoundedReadResult result = BoundedReadResult::Unreadable;
    std::string sText;
    struct stat st {};  // of the descriptor that was read
    int nErrno = 0;     // for Missing and Unreadable
};

// Reads the whole file sPath of at most nMaxSize bytes. A symbolic link is followed to what it
// names, which is judged by itself (a link to /dev/zero is an irregular file).
BoundedFile ReadBoundedFile(const std::string& sPath, std::size_t nMaxSize);

// Why a read failed, as the end of a sentence that begins with the file's name: "is not a
// regular file", "is larger than 1 MiB", "cannot be read: No such file or directory".
std::string BoundedReadFailure(const BoundedFile& file, std::size_t nMaxSize);

// A size for messages: "64 MiB", "512 KiB" or "100 bytes".
std::string SizeText(std::size_t n);

}  // namespace platform
