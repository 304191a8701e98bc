// Runs a test, or a piece of one, under a chosen time zone (TZ) and puts the previous one back.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class CScopedTimeZone {
public:
    explicit CScopedTimeZone(const std::string& sZone)
    {
        const char* szOld = std::getenv("TZ");
        m_bHadOld = szOld != nullptr;
        if (szOld)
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
