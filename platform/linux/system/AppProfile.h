// The profile of the host's application object, process-wide: plug-ins read and write integers
// by section and entry, the host decides where they are kept by installing the storage.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "SystemApi.h"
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
class TASKCONV_SYSTEM_API CMemoryProfileStorage : public IAppProfileStorage {
public:
    bool ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue) override;
    bool WriteInt(const std::string& sSection, const std::string& sEntry, int nValue) override;
    const std::map<std::pair<std::string, std::string>, int>& Values() const { return m_values; }

private:
    std::map<std::pair<std::string, std::string>, int> m_values;
};

// The host installs its storage; null (the default) keeps nothing.
TASKCONV_SYSTEM_API void SetAppProfileStorage(IAppProfileStorage* pStorage);

// The application object's profile functions: nDefault when the entry is not stored; FALSE
// when the value could not be stored.
TASKCONV_SYSTEM_API UINT GetProfileInt(const char* szSection, const char* szEntry, int nDefault);
TASKCONV_SYSTEM_API BOOL WriteProfileInt(const char* szSection, const char* szEntry, int nValue);

}  // namespace platform
