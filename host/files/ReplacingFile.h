// An output file replaced only when the whole write succeeded, so a failure never leaves a
// half-written file over a good one, and durable once it has: the data is synced before the
// file takes the target's place and the folder after.
//
// The content goes to an unnamed file in the target's folder (O_TMPFILE) that is linked into
// place at the end, so a killed run leaves nothing behind; where the file system has no unnamed
// files, to a hidden named one that is removed on failure and on SIGINT, SIGTERM and SIGHUP.
// A target with more than one hard link, or in a folder that takes no new file, is written in
// place at the end, from the complete content. A symbolic link as the target stays: the file it
// names is replaced. A replaced file keeps its mode, owner and group.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "FileSystem.h"

class CReplacingFile {
public:
    // Makes the empty temporary file; throws CHostError when the target's folder cannot take
    // it or the target is a folder or no regular file.
    explicit CReplacingFile(std::string sTarget);
    // Removes the temporary file unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Where a converter writes the content until Commit: the path of the descriptor
    // (/proc/self/fd/N), which a document save writes in place.
    const std::string& TempPath() const { return m_sPath; }
    // Appends to the content; throws CHostError ("cannot write OUT: File too large").
    void Write(std::string_view sBytes);
    // The size of what was written so far.
    std::uint64_t WrittenSize() const;
    // Puts the content in the target's place; throws CHostError on failure.
    void Commit();

private:
    enum class Mode { Unnamed, Named, InPlace };
    void MakeNamed();
    void ApplyAttributes();
    void PlaceUnnamed();
    void WriteInPlace();
    [[noreturn]] void Fail(int nErr) const;

    std::string m_sOutput;  // as the user named it, for messages
    std::string m_sTarget;  // the file replaced: the output with its symbolic links followed
    std::string m_sFolder;
    std::string m_sTemp;  // the named temporary, when there is one
    std::string m_sPath;  // TempPath
    int m_fd = -1;
    platform::CWriteBehind m_behind{platform::INVALID_FILE_HANDLE};
    Mode m_mode = Mode::Named;
    bool m_bExists = false;
    struct stat m_st {};
    bool m_bCommitted = false;
};

// Writes sContent to sPath through a CReplacingFile.
void WriteFileReplacing(const std::string& sPath, std::string_view sContent);

// Removes the named temporaries still registered when SIGINT, SIGTERM or SIGHUP arrives, then
// ends the process by that signal; ignores SIGXFSZ so that a write beyond the file-size limit
// fails ("File too large") instead of killing the process. Called once by the program.
void InstallOutputSignalHandlers();
