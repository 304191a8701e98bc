#include "JsonTaskStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "File.h"
#include "JsonTaskFolder.h"
#include "MemoryTaskStore.h"
#include "SourceFileLock.h"

namespace outlookserver {

namespace {

// The same state of one task: every field the folder answers.
bool SameTask(const StoredTask& a, const StoredTask& b)
{
    return a.sSubject == b.sSubject && a.sBody == b.sBody && a.sCategories == b.sCategories &&
           a.sEntryID == b.sEntryID && a.sOwner == b.sOwner && a.sDelegator == b.sDelegator &&
           a.nImportance == b.nImportance && a.bComplete == b.bComplete && a.dDateCompleted == b.dDateCompleted &&
           a.dDueDate == b.dDueDate && a.dStartDate == b.dStartDate && a.dCreationTime == b.dCreationTime &&
           a.dLastModificationTime == b.dLastModificationTime;
}

// The folder's text without the tasks marked in remove, every other byte as it was: the kept
// tasks keep their keys, numbers and spacing, and each keeps the separator that followed it.
std::string WithoutTasks(const std::string& sText, const std::vector<JsonFolderTask>& items,
                         const std::vector<bool>& remove)
{
    if (items.empty())
        return sText;
    std::string sPrefix = sText.substr(0, items.front().nBegin);
    std::string sSuffix = sText.substr(items.back().nEnd);
    std::vector<std::size_t> keep;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!remove[i])
            keep.push_back(i);
    if (keep.empty()) {
        // An empty list reads "[]", not the spacing its first and last tasks had.
        while (!sPrefix.empty() && std::isspace(static_cast<unsigned char>(sPrefix.back())))
            sPrefix.pop_back();
        std::size_t n = 0;
        while (n < sSuffix.size() && std::isspace(static_cast<unsigned char>(sSuffix[n])))
            ++n;
        return sPrefix + sSuffix.substr(n);
    }
    std::string sOut = std::move(sPrefix);
    for (std::size_t k = 0; k < keep.size(); ++k) {
        const JsonFolderTask& item = items[keep[k]];
        sOut.append(sText, item.nBegin, item.nEnd - item.nBegin);
        // Between two kept tasks stands the separator that followed the first of them.
        if (k + 1 < keep.size())
            sOut.append(sText, item.nEnd, items[keep[k] + 1].nBegin - item.nEnd);
    }
    return sOut + sSuffix;
}

}  // namespace

std::vector<StoredTask> CJsonTaskStore::FetchTasks()
{
    m_lock.Acquire(m_sPath, m_sPath + ": is in use by another import; nothing was read from it. Try again once that "
                                      "import has finished.");
    // Straight from the bytes into the tasks: no document tree, so memory stays near the file's size.
    std::vector<StoredTask> tasks;
    for (JsonFolderTask& entry : ReadJsonTaskFolder(m_sPath))
        tasks.push_back(std::move(entry.task));
    return tasks;
}

void CJsonTaskStore::RemoveTask(const StoredTask& task)
{
    const auto kept = RemoveTasks({task});
    if (!kept.empty())
        throw CTaskStoreError(TASKSTORE_E_NOTFOUND, kept.front().second);
}

std::vector<std::pair<std::size_t, std::string>> CJsonTaskStore::RemoveTasks(const std::vector<StoredTask>& tasks)
{
    std::vector<std::pair<std::size_t, std::string>> kept;
    if (tasks.empty())
        return kept;
    struct stat stRead {};
    std::string sRead;
    std::vector<JsonFolderTask> items;
    try {
        items = ReadJsonTaskFolder(m_sPath, &sRead, &stRead);
    } catch (const CTaskStoreError& e) {
        for (std::size_t i = 0; i < tasks.size(); ++i)
            kept.emplace_back(i, e.what());
        return kept;
    }
    // Each task is found by its EntryID (unique in a folder the reader accepts) and must still be
    // the state that was read.
    std::map<std::string, std::size_t> positions;
    for (std::size_t i = 0; i < items.size(); ++i)
        positions.emplace(items[i].task.sEntryID, i);
    std::vector<bool> remove(items.size(), false);
    std::vector<std::size_t> removing;
    for (std::size_t t = 0; t < tasks.size(); ++t) {
        auto it = positions.find(tasks[t].sEntryID);
        if (it == positions.end() || remove[it->second]) {
            kept.emplace_back(t, "The task \"" + tasks[t].sSubject + "\" is no longer in the folder.");
            continue;
        }
        if (!SameTask(items[it->second].task, tasks[t])) {
            kept.emplace_back(t, "The task \"" + tasks[t].sSubject + "\" changed in " + m_sPath +
                                     " since it was read, so it was kept there.");
            continue;
        }
        remove[it->second] = true;
        removing.push_back(t);
    }
    if (removing.empty())
        return kept;
    const std::string sText = WithoutTasks(sRead, items, remove);

    bool bChanged = false;
    DWORD nError = 0;
    const platform::ReplaceCheck unchanged = [&](const std::string& sTarget) -> DWORD {
        bChanged = !IsSameFileAsRead(sTarget, stRead);
        return bChanged ? platform::ERROR_SHARING_VIOLATION : 0;
    };
    if (!platform::CFile::ReplaceContent(m_sPath.c_str(), sText.data(), sText.size(), unchanged, &nError)) {
        const std::string sWhy =
            bChanged ? m_sPath + ": changed while the tasks were being removed; none was removed."
                     : m_sPath + ": cannot be rewritten: " + ReplaceErrorText(nError) + "; no task was removed.";
        for (std::size_t t : removing)
            kept.emplace_back(t, sWhy);
        std::sort(kept.begin(), kept.end());
    }
    return kept;
}

}  // namespace outlookserver
