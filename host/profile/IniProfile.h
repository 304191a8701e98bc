// The host application's profile as an INI file in its configuration folder: the folder that
// TASKHOST_CONFIG_DIR names, else $XDG_CONFIG_HOME/taskhost, else ~/.config/taskhost; the file
// taskhost.ini. Read when first needed; every write replaces the whole file through a temporary
// file and a rename, so a failed write never leaves it half-written. Entries it does not know
// are kept as they are.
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
    struct Section {
        std::string sName;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    void Load();
    std::string* Find(const std::string& sSection, const std::string& sEntry);

    std::string m_sPath;
    bool m_bLoaded = false;
    std::vector<Section> m_sections;
    std::string m_sWriteError;
};
