// Runs a test, or a piece of one, under a chosen time zone (TZ) and puts the previous one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

#ifdef _WIN32
// The Windows runtime reads TZ in its own form (name, offset west, daylight name) and applies
// the United States' daylight-saving dates to every zone: a zone's name is given in that form,
// and only UTC keeps all its local times there.
inline std::string RuntimeZone(const std::string& sZone)
{
    if (sZone == "UTC")
        return "UTC0";
    if (sZone == "Europe/Berlin")
        return "CET-1CEST";
    return sZone;
}
inline void setenv(const char* szName, const char* szValue, int)
{
    _putenv_s(szName, RuntimeZone(szValue).c_str());
}
inline void unsetenv(const char* szName) { _putenv_s(szName, ""); }
inline void tzset() { _tzset(); }
#endif

class CScopedTimeZone {
public:
    explicit CScopedTimeZone(const std::string& sZone)
    {
        const char* szOld = std::getenv("TZ");
        m_bHadOld = szOld != nullptr && *szOld;
        if (m_bHadOld)
            m_sOld = szOld;
        setenv("TZ", sZone.c_str(), 1);
        tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_bHadOld)
            setenv("TZ", m_sOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    bool m_bHadOld = false;
    std::string m_sOld;
};
