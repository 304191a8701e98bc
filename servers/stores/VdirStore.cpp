#include "VdirStore.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "AsciiText.h"
#include "ICalendarFileStore.h"

namespace outlookserver {

namespace {

[[noreturn]] void Fail(const std::string& sFolder, const std::string& sReason)
{
    throw CTaskStoreError(TASKSTORE_E_FAIL, "The task folder \"" + sFolder + "\" " + sReason);
}

struct Entry {
    std::string sName;
    bool bFolder = false;
    bool bFile = false;
};

// The folder's entries by name; hidden ones (a synchroniser's status, temporaries) left out.
std::vector<Entry> ListFolder(const std::string& sFolder, int& nErr)
{
    std::vector<Entry> entries;
    nErr = 0;
    DIR* pDir = ::opendir(sFolder.c_str());
    if (!pDir) {
        nErr = errno;
        return entries;
    }
    while (const dirent* p = ::readdir(pDir)) {
        if (p->d_name[0] == '.')
            continue;
        Entry entry;
        entry.sName = p->d_name;
        struct stat st {};
        if (::stat((sFolder + "/" + entry.sName).c_str(), &st) == 0) {
            entry.bFolder = S_ISDIR(st.st_mode);
            entry.bFile = S_ISREG(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(pDir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.sName < b.sName; });
    return entries;
}

bool IsItemName(const std::string& sName) { return platform::EndsWithNoCaseAscii(sName, ".ics"); }

std::string Joined(const std::string& sFolder, const std::string& sName)
{
    return !sFolder.empty() && sFolder.back() == '/' ? sFolder + sName : sFolder + "/" + sName;
}

}  // namespace

CVdirStore::CVdirStore(std::string sFolder) : m_sFolder(std::move(sFolder)) {}

std::string CVdirStore::WhyNotItems(const std::string& sFolder)
{
    int nErr = 0;
    const std::vector<Entry> entries = ListFolder(sFolder, nErr);
    if (nErr)
        return "a folder that cannot be read: " + std::generic_category().message(nErr);
    std::vector<std::string> calendars;
    bool bItems = false, bOther = false;
    for (const Entry& entry : entries) {
        if (entry.bFile && IsItemName(entry.sName))
            bItems = true;
        else if (entry.bFolder)
            calendars.push_back(entry.sName + "/");
        else if (entry.sName != "displayname" && entry.sName != "color" && entry.sName != "description")
            bOther = true;
    }
    if (bItems || (calendars.empty() && !bOther))
        return std::string();
    if (!calendars.empty()) {
        std::string s = "a folder of folders, not of .ics files (";
        for (std::size_t i = 0; i < calendars.size() && i < 5; ++i)
            s += (i ? ", " : "") + calendars[i];
        return s + (calendars.size() > 5 ? ", ...)" : ")");
    }
    return "a folder that holds no .ics files";
}

std::vector<std::string> CVdirStore::ItemFiles() const
{
    int nErr = 0;
    const std::vector<Entry> entries = ListFolder(m_sFolder, nErr);
    if (nErr)
        Fail(m_sFolder, "cannot be read: " + std::generic_category().message(nErr) + ".");
    std::vector<std::string> files;
    for (const Entry& entry : entries)
        if (entry.bFile && IsItemName(entry.sName))
            files.push_back(entry.sName);
    return files;
}

std::string CVdirStore::Stamp(const std::vector<std::string>& files) const
{
    std::string s = CICalendarFileStore::StampOf(m_sFolder);
    for (const std::string& sName : files)
        s += "\n" + sName + " " + CICalendarFileStore::StampOf(Joined(m_sFolder, sName));
    return s;
}

std::vector<StoredTask> CVdirStore::FetchTasks()
{
    m_sListedStamp.clear();
    const std::vector<std::string> files = ItemFiles();
    const std::string sStamp = Stamp(files);
    std::vector<StoredTask> tasks;
    for (const std::string& sName : files) {
        CICalendarFileStore file(Joined(m_sFolder, sName), true);
        for (StoredTask& task : file.FetchTasks()) {
            task.sLocator = sName + "\n" + task.sLocator;
            tasks.push_back(std::move(task));
        }
    }
    // A change while the files were read shows in the next look.
    m_sListedStamp = sStamp;
    return tasks;
}

bool CVdirStore::ListingIsCurrent()
{
    if (m_sListedStamp.empty())
        return false;
    try {
        return Stamp(ItemFiles()) == m_sListedStamp;
    } catch (const CTaskStoreError&) {
        return false;
    }
}

void CVdirStore::RemoveTask(const StoredTask& task)
{
    const std::size_t nBreak = task.sLocator.find('\n');
    const std::string sName = nBreak == std::string::npos ? std::string() : task.sLocator.substr(0, nBreak);
    if (sName.empty() || sName.find('/') != std::string::npos || sName[0] == '.')
        Fail(m_sFolder, "does not hold the task \"" + task.sSubject + "\": it was not read from the folder.");
    StoredTask inFile = task;
    inFile.sLocator = task.sLocator.substr(nBreak + 1);
    CICalendarFileStore(Joined(m_sFolder, sName), true).RemoveTask(inFile);
}

}  // namespace outlookserver
