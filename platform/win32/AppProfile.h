// The profile of the host's application object, as the Linux system library has it (same
// declarations), for one process of several modules: the host (taskhost.exe) installs its storage
// and offers it to the plug-ins through two functions its program file exports,
// "TaskHostReadProfileInt" and "TaskHostWriteProfileInt"; a plug-in finds them in the process's
// program module. A host without them keeps nothing: reads give the default, writes fail.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "WinTypes.h"

namespace platform {

class IAppProfileStorage {
public:
    virtual ~IAppProfileStorage() = default;
    // False when the entry is not stored.
    virtual bool ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue) = 0;
    // False when the value could not be stored.
    virtual bool WriteInt(const std::string& sSection, const std::string& sEntry, int nValue) = 0;
};

// Storage in memory, for tests and hosts that keep nothing.
class CMemoryProfileStorage : public IAppProfileStorage {
public:
    bool ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue) override;
    bool WriteInt(const std::string& sSection, const std::string& sEntry, int nValue) override;
    const std::map<std::pair<std::string, std::string>, int>& Values() const { return m_values; }

private:
    std::map<std::pair<std::string, std::string>, int> m_values;
};

// The host installs its storage; null (the default) keeps nothing. Only a program that links
// the host's half (HostServices.cpp) has this, and exports the storage to its plug-ins.
void SetAppProfileStorage(IAppProfileStorage* pStorage);

// The application object's profile functions: nDefault when the entry is not stored; FALSE
// when the value could not be stored.
UINT GetProfileInt(const char* szSection, const char* szEntry, int nDefault);
BOOL WriteProfileInt(const char* szSection, const char* szEntry, int nValue);

}  // namespace platform
