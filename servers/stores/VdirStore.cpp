/*
 * Presents a folder of .ics files as one task list by giving each file its own file store and
 * joining what they return. A fetch puts the file's name in front of each task's locator, and a
 * removal splits it off again to send the task back to the same file store. The folder is listed
 * afresh for each fetch and each check of the listing, and a stamp of the folder and its item
 * files, kept from the last complete fetch, tells whether that listing still holds.
 */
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
        // stat follows symbolic links, so a link to a file counts as a file. When it fails, as for
        // a dangling link, the entry is still listed with both flags false.
        if (::stat((sFolder + "/" + entry.sName).c_str(), &st) == 0) {
            entry.bFolder = S_ISDIR(st.st_mode);
            entry.bFile = S_ISREG(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(pDir);
    // readdir promises no order; sorting fixes the order of the tasks and lets two stamps of an
    // unchanged folder compare equal.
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
    // One item file is enough, whatever lies beside it; without any, the folder passes only if it
    // is empty or holds just the metadata files.
    if (bItems || (calendars.empty() && !bOther))
        return std::string();
    if (!calendars.empty()) {
        std::string s = "a folder of folders, not of .ics files (";
        // At most five names are shown: six folders a to f give "a/, b/, c/, d/, e/, ...".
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
    // Names are part of the stamp as well as the files' own stamps, so a file added, removed or
    // renamed changes it.
    std::string s = CICalendarFileStore::StampOf(m_sFolder);
    for (const std::string& sName : files)
        s += "\n" + sName + " " + CICalendarFileStore::StampOf(Joined(m_sFolder, sName));
    return s;
}

std::vector<StoredTask> CVdirStore::FetchTasks()
{
    // Cleared first, so that a fetch that throws midway leaves no older listing to pass as
    // current.
    m_sListedStamp.clear();
    const std::vector<std::string> files = ItemFiles();
    const std::string sStamp = Stamp(files);
    std::vector<StoredTask> tasks;
    for (const std::string& sName : files) {
        for (StoredTask& task : FileStore(sName).FetchTasks()) {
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
        // A folder that can no longer be read counts as changed; the error itself surfaces from
        // the next fetch.
        return false;
    }
}

CICalendarFileStore& CVdirStore::FileStore(const std::string& sName)
{
    // The first request for a name inserts a null pointer, filled through this reference; later
    // fetches and removals then share one store per file.
    std::unique_ptr<CICalendarFileStore>& pStore = m_files[sName];
    if (!pStore)
        pStore = std::make_unique<CICalendarFileStore>(Joined(m_sFolder, sName), true);
    return *pStore;
}

bool CVdirStore::SplitLocator(const StoredTask& task, std::string& sName, StoredTask& inFile)
{
    const std::size_t nBreak = task.sLocator.find('\n');
    sName = nBreak == std::string::npos ? std::string() : task.sLocator.substr(0, nBreak);
    // The name must be a plain entry of this folder: a slash could lead elsewhere, and the leading
    // dot rules out ".." and the hidden files that listings skip.
    if (sName.empty() || sName.find('/') != std::string::npos || sName[0] == '.')
        return false;
    inFile = task;
    inFile.sLocator = task.sLocator.substr(nBreak + 1);
    return true;
}

void CVdirStore::RemoveTask(const StoredTask& task)
{
    // With a single task at most its own refusal can come back, and its reason becomes the
    // exception's text.
    const auto kept = RemoveTasks({task});
    if (!kept.empty())
        throw CTaskStoreError(TASKSTORE_E_FAIL, kept.front().second);
}

std::vector<std::pair<std::size_t, std::string>> CVdirStore::RemoveTasks(const std::vector<StoredTask>& tasks)
{
    std::vector<std::pair<std::size_t, std::string>> kept;
    // The tasks of each file, with their places in tasks.
    std::map<std::string, std::pair<std::vector<StoredTask>, std::vector<std::size_t>>> byFile;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::string sName;
        StoredTask inFile;
        if (!SplitLocator(tasks[i], sName, inFile)) {
            kept.emplace_back(i, "The task \"" + tasks[i].sSubject + "\" was not read from the task folder \"" +
                                     m_sFolder + "\", so it was not removed from it.");
            continue;
        }
        // Both vectors grow together, so a task's index in its file's list finds its place in the
        // caller's list.
        auto& [fileTasks, places] = byFile[sName];
        fileTasks.push_back(std::move(inFile));
        places.push_back(i);
    }
    for (auto& [sName, group] : byFile) {
        const auto& [fileTasks, places] = group;
        // The file store counts within its own list. If tasks 0 and 2 come from one file, places
        // is {0, 2}, and its index 1 is reported as 2.
        for (const auto& [nIndex, sWhy] : FileStore(sName).RemoveTasks(fileTasks))
            kept.emplace_back(places.at(nIndex), sWhy);
    }
    // Refusals were gathered file by file; sorting puts them back in the order of the caller's
    // tasks.
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace outlookserver
