// The task folder kept in an iCalendar file: its VTODO components in the file's order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "BoundedFile.h"
#include "SourceFileLock.h"
#include "TaskStore.h"

namespace outlookserver {

class CICalendarFileStore : public ITaskStore {
public:
    // Files larger than this are refused rather than read into memory.
    static constexpr std::size_t MAX_FILE_SIZE = platform::BOUNDED_ICALENDAR_FILE_SIZE;

    // Nothing is read until the tasks are fetched.
    // bOneItem: the file is one item of a folder of such files, so a removal that leaves it
    // holding no component but time zones deletes the file rather than keep an empty calendar.
    explicit CICalendarFileStore(std::string sPath, bool bOneItem = false);

    // Reads and parses the file on every call. A recurring task is listed once, as its master; a
    // task without UID has the hash of its component as its EntryID. The first call takes the
    // file's lock (CSourceFileLock), refused while another import holds it.
    std::vector<StoredTask> FetchTasks() override;
    // Takes the task's VTODO (and the overriding instances of its series) out of the file and
    // writes the file anew through a temporary beside it; every other line keeps its bytes.
    // Refused when the task's text changed since it was fetched or the task went.
    void RemoveTask(const StoredTask& task) override;
    // All these tasks in one rewrite of the file; a task that changed or went stays, named.
    std::vector<std::pair<std::size_t, std::string>> RemoveTasks(const std::vector<StoredTask>& tasks) override;
    // While the file's identity, size and modification time are those of the last fetch.
    bool ListingIsCurrent() override;

    // The file's identity, size and modification time now; "" when it cannot be looked at.
    static std::string StampOf(const std::string& sPath);

private:
    std::string m_sPath;
    bool m_bOneItem;
    std::string m_sListedStamp;
    // Held from the first read on, for the whole import.
    CSourceFileLock m_lock;
};

}  // namespace outlookserver
