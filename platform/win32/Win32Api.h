// The few system functions the Windows backends call, declared with plain types. The system's
// own headers cannot share a translation unit with the platform headers (they define the same
// names as macros and with other types), so the backends that include platform headers declare
// what they call here; only the DOM backend's COM part includes the system headers.
#pragma once

#include <cstdint>

// Imports file, process, text-conversion, locking and module-loading calls of kernel32 without the
// system's headers. Constants and records sit in namespace win32, while the functions stay global
// with C linkage, since their names must match the import library. A backend passes the win32
// values in, tests the result, and on failure reads GetLastError on the same thread before another
// call can replace the code. The two macros set the calling convention and the import; on 32-bit
// Windows a wrong convention would unbalance the stack or fail to link.
#define TASKCONV_WINAPI __stdcall
#define TASKCONV_IMPORT __declspec(dllimport)

namespace win32 {

using Handle = void*;
// CreateFileA reports failure with this value, not with null, so a null test would miss it. It is
// const and not constexpr because reinterpret_cast is not allowed in a constant expression.
inline const Handle INVALID_HANDLE = reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));

inline constexpr unsigned long GENERIC_READ = 0x80000000ul;
inline constexpr unsigned long GENERIC_WRITE = 0x40000000ul;
// Share bits combine: 1 | 2 | 4 = 7 lets others read, write and delete while the handle is open; 0
// refuses later opens.
inline constexpr unsigned long FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
// Choices, not flags: CREATE_NEW | CREATE_ALWAYS would be 3, which is OPEN_EXISTING.
inline constexpr unsigned long CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4,
                               TRUNCATE_EXISTING = 5;
inline constexpr unsigned long FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_READONLY = 0x1,
                               FILE_ATTRIBUTE_NORMAL = 0x80;
// Compare with this before testing attribute bits: all bits are set, so a missing file would
// otherwise look like a directory.
inline constexpr unsigned long INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFul;
// CreateFileA needs this flag to open a directory.
inline constexpr unsigned long FILE_FLAG_BACKUP_SEMANTICS = 0x02000000ul;
inline constexpr unsigned long FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;
inline constexpr unsigned long MOVEFILE_REPLACE_EXISTING = 1, MOVEFILE_WRITE_THROUGH = 8;
inline constexpr unsigned long REPLACEFILE_IGNORE_MERGE_ERRORS = 2;
// These tell apart how far ReplaceFileA got. After 1177 the replaced file no longer has its own
// name, so recovery differs from 1175, where both files keep their names.
inline constexpr unsigned long ERROR_UNABLE_TO_REMOVE_REPLACED = 1175, ERROR_UNABLE_TO_MOVE_REPLACEMENT = 1176,
                               ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 = 1177;
// ERROR_ALREADY_EXISTS can also be set by a successful CreateFileA with CREATE_ALWAYS or
// OPEN_ALWAYS. ERROR_BROKEN_PIPE is how a read reports that a pipe's writer has closed.
inline constexpr unsigned long ERROR_ALREADY_EXISTS = 183, ERROR_HANDLE_EOF = 38, ERROR_BROKEN_PIPE = 109;
// Makes MultiByteToWideChar return 0 on malformed bytes instead of converting the rest.
inline constexpr unsigned MB_ERR_INVALID_CHARS = 8;
inline constexpr unsigned WC_NO_BEST_FIT_CHARS = 0x400;

// The broken-down time the date functions take, laid out as the system lays it out.
struct SystemTime {
    // Eight 16-bit fields, 16 bytes. The weekday stands between month and day, so an initializer
    // {year, 5, 17} would put 17 in wDayOfWeek.
    std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// The system's lock record; 24 bytes on 32-bit Windows (its size is checked where it is used).
struct CriticalSection {
    // The system owns these fields from InitializeCriticalSection to DeleteCriticalSection; the
    // record must not be copied or moved in between. Six fields of 4 bytes give the 24.
    void* DebugInfo;
    long LockCount;
    long RecursionCount;
    void* OwningThread;
    void* LockSemaphore;
    std::uintptr_t SpinCount;
};

}  // namespace win32

extern "C" {
TASKCONV_IMPORT unsigned long TASKCONV_WINAPI GetLastError();
TASKCONV_IMPORT void TASKCONV_WINAPI SetLastError(unsigned long dwErrCode);

TASKCONV_IMPORT win32::Handle TASKCONV_WINAPI CreateFileA(const char* lpFileName, unsigned long dwDesiredAccess,
                                                          unsigned long dwShareMode, void* lpSecurityAttributes,
                                                          unsigned long dwCreationDisposition,
                                                          unsigned long dwFlagsAndAttributes,
                                                          win32::Handle hTemplate);
// At the end of a file a synchronous read succeeds with *lpRead 0. The 32-bit import name carries
// the argument bytes, here 5 * 4 = 20, so a parameter of the wrong size shows up at link time.
TASKCONV_IMPORT int TASKCONV_WINAPI ReadFile(win32::Handle hFile, void* lpBuffer, unsigned long nToRead,
                                             unsigned long* lpRead, void* lpOverlapped);
TASKCONV_IMPORT int TASKCONV_WINAPI WriteFile(win32::Handle hFile, const void* lpBuffer, unsigned long nToWrite,
                                              unsigned long* lpWritten, void* lpOverlapped);
TASKCONV_IMPORT int TASKCONV_WINAPI CloseHandle(win32::Handle hObject);
TASKCONV_IMPORT int TASKCONV_WINAPI FlushFileBuffers(win32::Handle hFile);
TASKCONV_IMPORT int TASKCONV_WINAPI SetFilePointerEx(win32::Handle hFile, std::int64_t liDistance,
                                                     std::int64_t* lpNewPointer, unsigned long dwMoveMethod);
TASKCONV_IMPORT int TASKCONV_WINAPI GetFileSizeEx(win32::Handle hFile, std::int64_t* lpFileSize);
// Cuts or extends the file at the current file pointer, so SetFilePointerEx has to come first.
TASKCONV_IMPORT int TASKCONV_WINAPI SetEndOfFile(win32::Handle hFile);
TASKCONV_IMPORT unsigned long TASKCONV_WINAPI GetFileAttributesA(const char* lpFileName);
TASKCONV_IMPORT int TASKCONV_WINAPI DeleteFileA(const char* lpFileName);
TASKCONV_IMPORT int TASKCONV_WINAPI MoveFileExA(const char* lpExisting, const char* lpNew, unsigned long dwFlags);
TASKCONV_IMPORT int TASKCONV_WINAPI ReplaceFileA(const char* lpReplaced, const char* lpReplacement,
                                                 const char* lpBackup, unsigned long dwFlags, void* lpExclude,
                                                 void* lpReserved);
// The result has two meanings: for a 10-character path a buffer of 11 returns 10, the length, but
// a buffer of 10 returns 11, the size needed with the terminator.
TASKCONV_IMPORT unsigned long TASKCONV_WINAPI GetFullPathNameA(const char* lpFileName, unsigned long nBufferLength,
                                                               char* lpBuffer, char** lpFilePart);
TASKCONV_IMPORT unsigned long TASKCONV_WINAPI GetCurrentProcessId();
TASKCONV_IMPORT unsigned long TASKCONV_WINAPI GetTickCount();

TASKCONV_IMPORT unsigned TASKCONV_WINAPI GetACP();
TASKCONV_IMPORT int TASKCONV_WINAPI IsValidCodePage(unsigned CodePage);
// An output size of 0 asks for the length needed. An input length of -1 reads up to the terminator
// and counts it in the result.
TASKCONV_IMPORT int TASKCONV_WINAPI MultiByteToWideChar(unsigned CodePage, unsigned long dwFlags,
                                                        const char* lpMultiByteStr, int cbMultiByte,
                                                        char16_t* lpWideCharStr, int cchWideChar);
TASKCONV_IMPORT int TASKCONV_WINAPI WideCharToMultiByte(unsigned CodePage, unsigned long dwFlags,
                                                        const char16_t* lpWideCharStr, int cchWideChar,
                                                        char* lpMultiByteStr, int cbMultiByte,
                                                        const char* lpDefaultChar, int* lpUsedDefaultChar);
TASKCONV_IMPORT int TASKCONV_WINAPI GetDateFormatA(unsigned long Locale, unsigned long dwFlags,
                                                   const win32::SystemTime* lpDate, const char* lpFormat,
                                                   char* lpDateStr, int cchDate);

TASKCONV_IMPORT void TASKCONV_WINAPI InitializeCriticalSection(win32::CriticalSection* lpCriticalSection);
TASKCONV_IMPORT void TASKCONV_WINAPI DeleteCriticalSection(win32::CriticalSection* lpCriticalSection);
// The owning thread may enter again without blocking, but needs one LeaveCriticalSection for each
// entry.
TASKCONV_IMPORT void TASKCONV_WINAPI EnterCriticalSection(win32::CriticalSection* lpCriticalSection);
TASKCONV_IMPORT void TASKCONV_WINAPI LeaveCriticalSection(win32::CriticalSection* lpCriticalSection);

TASKCONV_IMPORT void* TASKCONV_WINAPI LoadLibraryA(const char* lpLibFileName);
TASKCONV_IMPORT void* TASKCONV_WINAPI LoadLibraryW(const char16_t* lpLibFileName);
TASKCONV_IMPORT int TASKCONV_WINAPI FreeLibrary(void* hLibModule);
// Cast the result to a function pointer with the export's exact signature and calling convention;
// it is invalid once FreeLibrary unloads the module.
TASKCONV_IMPORT void* TASKCONV_WINAPI GetProcAddress(void* hModule, const char* lpProcName);
}
