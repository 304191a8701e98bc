// Small helpers shared by the GanttProject converter tests.
#pragma once

#include <pthread.h>

#include <ctime>
#include <functional>
#include <string>

#include "TaskTree.h"
#include "TestPaths.h"

// Local time of a calendar day and hour in the time zone in force.
inline time32_t LocalTime(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0)
{
    std::tm tmLocal{};
    tmLocal.tm_year = nYear - 1900;
    tmLocal.tm_mon = nMonth - 1;
    tmLocal.tm_mday = nDay;
    tmLocal.tm_hour = nHour;
    tmLocal.tm_min = nMinute;
    tmLocal.tm_isdst = -1;
    return static_cast<time32_t>(std::mktime(&tmLocal));
}

// A .gan file in the scratch folder: the declaration, then the given document element text.
inline std::string WriteGan(const testpaths::ScratchDir& dir, const std::string& sName, const std::string& sXml)
{
    const std::string sPath = dir.File(sName);
    testpaths::WriteFile(sPath, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + sXml);
    return sPath;
}

// Runs fn on a thread with a small stack (512 KiB), so that a walk making one call per sibling
// of a long chain overflows it instead of passing on the main thread's large stack.
inline void RunOnSmallStack(const std::function<void()>& fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    auto Entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    if (pthread_create(&thread, &attr, Entry, const_cast<std::function<void()>*>(&fn)) == 0)
        pthread_join(thread, nullptr);
    else
        fn();
    pthread_attr_destroy(&attr);
}
