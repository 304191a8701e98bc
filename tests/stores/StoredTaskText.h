// A task as text, one field per line, so that a failing comparison shows the
// field that differs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "OleDateTime.h"
#include "TaskStore.h"

// The automation date of a local wall-clock time.
inline double LocalDate(int nYear, int nMonth, int nDay, int nHour = 0, int nMin = 0, int nSec = 0)
{
    return platform::COleDateTime(nYear, nMonth, nDay, nHour, nMin, nSec).m_dt;
}

inline std::string DateText(double d)
{
    if (d == outlookserver::OUTLOOK_DATE_NONE)
        return "none";
    const platform::COleDateTime date(d);
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d (%.8f)", date.GetYear(), date.GetMonth(),
                  date.GetDay(), date.GetHour(), date.GetMinute(), date.GetSecond(), d);
    return sz;
}

// Every field but the store's locator.
inline std::string TaskText(const outlookserver::StoredTask& t)
{
    return "Subject: " + t.sSubject + "\nBody: " + t.sBody + "\nCategories: " + t.sCategories +
           "\nEntryID: " + t.sEntryID + "\nOwner: " + t.sOwner + "\nDelegator: " + t.sDelegator +
           "\nImportance: " + std::to_string(t.nImportance) + "\nComplete: " + (t.bComplete ? "yes" : "no") +
           "\nDateCompleted: " + DateText(t.dDateCompleted) + "\nDueDate: " + DateText(t.dDueDate) +
           "\nStartDate: " + DateText(t.dStartDate) + "\nCreationTime: " + DateText(t.dCreationTime) +
           "\nLastModificationTime: " + DateText(t.dLastModificationTime) + "\n";
}

inline std::string TasksText(const std::vector<outlookserver::StoredTask>& tasks)
{
    std::string s;
    for (const auto& t : tasks)
        s += TaskText(t) + "--\n";
    return s;
}
