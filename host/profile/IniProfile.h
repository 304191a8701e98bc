// The host application's profile as an INI file in its configuration folder: the folder that
// TASKHOST_CONFIG_DIR names, else $XDG_CONFIG_HOME/taskhost, else ~/.config/taskhost; the file
// taskhost.ini. Read when first needed (a regular file of at most 1 MiB); every write replaces
// the file through the replacing writer, so a failed write never leaves it half-written, and
// keeps every byte it does not change: comments, order, blank lines, lines it cannot read, entries
// before the first section. A value is changed in its line; a new entry goes after the last entry
// of the last section of its name, a new section at the end. A profile that cannot be read (not a
// regular file, too large) is not written either.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AppProfile.h"

// The configuration folder as above; "" when none can be told (no HOME).
std::string HostConfigDir();

class CIniProfile : public platform::IAppProfileStorage {
public:
    explicit CIniProfile(std::string sPath) : m_sPath(std::move(sPath)) {}

    bool ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue) override;
    bool WriteInt(const std::string& sSection, const std::string& sEntry, int nValue) override;

    const std::string& Path() const { return m_sPath; }
    // Why the last write failed; "" when none did.
    const std::string& WriteError() const { return m_sWriteError; }

private:
    // Where an entry stands in the text: its value (the first entry of that name in a section of
    // that name), and the end of the last entry line (or header) of the last such section, npos
    // without one.
    struct Place {
        bool bFound = false;
        std::string sValue;
        std::size_t nValueBegin = 0;
        std::size_t nValueEnd = 0;
        std::size_t nSectionEnd = std::string::npos;
    };
    void Load();
    Place Find(const std::string& sSection, const std::string& sEntry) const;

    std::string m_sPath;
    bool m_bLoaded = false;
    std::string m_sText;
    std::string m_sReadError;
    std::string m_sWriteError;
};
