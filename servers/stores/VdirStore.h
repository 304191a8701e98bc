// The task folder kept as a folder of iCalendar files, one item per file, as calendar
// synchronisers and command-line task and calendar programs keep a collection on disk: the
// VTODOs of all its .ics files, ordered by file name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ICalendarFileStore.h"
#include "TaskStore.h"

namespace outlookserver {

class CVdirStore : public ITaskStore {
public:
    // Nothing is read until the tasks are fetched.
    explicit CVdirStore(std::string sFolder);

    // "" when sFolder is a folder of items (.ics files, maybe none yet, beside the metadata
    // files and hidden files that such folders keep); else what it is instead, e.g. "a folder
    // of calendars (personal/, work/)".
    static std::string WhyNotItems(const std::string& sFolder);

    // Reads every item file. Files holding no task (events, journals) give none.
    std::vector<StoredTask> FetchTasks() override;
    // The item's file goes when it holds nothing but the task (and its time zones); else the
    // task is taken out of it and the file written anew through a temporary beside it.
    void RemoveTask(const StoredTask& task) override;
    // Each file written or deleted once for all its tasks; a task that changed or went stays.
    std::vector<std::pair<std::size_t, std::string>> RemoveTasks(const std::vector<StoredTask>& tasks) override;
    // While neither the folder nor any of its item files changed since the last fetch.
    bool ListingIsCurrent() override;

private:
    std::vector<std::string> ItemFiles() const;
    std::string Stamp(const std::vector<std::string>& files) const;
    // The store of one item file, kept (with its lock) from its first read to the end.
    CICalendarFileStore& FileStore(const std::string& sName);
    // The item file's name and the task's locator within it; false for a task not of this folder.
    static bool SplitLocator(const StoredTask& task, std::string& sName, StoredTask& inFile);

    std::string m_sFolder;
    std::string m_sListedStamp;
    std::map<std::string, std::unique_ptr<CICalendarFileStore>> m_files;
};

}  // namespace outlookserver
