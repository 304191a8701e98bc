/*
 * Passes integer profile reads and writes to one process-wide storage pointer, which stays null
 * until a host installs a storage; nothing here locks it or deletes it, so the storage must
 * outlive its use.
 */
#include "AppProfile.h"

namespace platform {

namespace {
// Returns a reference to the pointer so that SetAppProfileStorage can assign through it.
IAppProfileStorage*& Storage()
{
    static IAppProfileStorage* s_pStorage = nullptr;
    return s_pStorage;
}
}  // namespace

bool CMemoryProfileStorage::ReadInt(const std::string& sSection, const std::string& sEntry, int& nValue)
{
    auto it = m_values.find({sSection, sEntry});
    if (it == m_values.end())
        return false;
    nValue = it->second;
    return true;
}

bool CMemoryProfileStorage::WriteInt(const std::string& sSection, const std::string& sEntry, int nValue)
{
    m_values[{sSection, sEntry}] = nValue;
    return true;
}

void SetAppProfileStorage(IAppProfileStorage* pStorage) { Storage() = pStorage; }

UINT GetProfileInt(const char* szSection, const char* szEntry, int nDefault)
{
    int nValue = nDefault;
    if (Storage() && szSection && szEntry && Storage()->ReadInt(szSection, szEntry, nValue))
        return static_cast<UINT>(nValue);
    // Returns nDefault, not nValue, since a failed ReadInt may have changed nValue; a default of
    // -1 comes back as the largest UINT.
    return static_cast<UINT>(nDefault);
}

BOOL WriteProfileInt(const char* szSection, const char* szEntry, int nValue)
{
    if (!Storage() || !szSection || !szEntry)
        return FALSE;
    return Storage()->WriteInt(szSection, szEntry, nValue) ? TRUE : FALSE;
}

}  // namespace platform
