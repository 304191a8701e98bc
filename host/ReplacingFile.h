// An output file written beside its target under a temporary name and renamed over the target
// only when the whole write succeeded, so a failure never leaves a half-written file over a good
// one.
#pragma once

#include <string>

class CReplacingFile {
public:
    // Creates the empty temporary file; throws CHostError when the target's folder cannot take
    // it or the target is a folder.
    explicit CReplacingFile(std::string sTarget);
    // Removes the temporary file unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Where the content goes until Commit; its name keeps the target's extension.
    const std::string& TempPath() const { return m_sTemp; }
    // Moves the temporary file over the target; throws CHostError on failure.
    void Commit();

private:
    std::string m_sTarget;
    std::string m_sTemp;
    bool m_bCommitted = false;
};

// Writes sContent to sPath through a CReplacingFile.
void WriteFileReplacing(const std::string& sPath, const std::string& sContent);
