// A task folder kept in a JSON file, read afresh on every fetch and locked from the first one on;
// the removals of an import rewrite the file once, through the platform's file replacement, so
// the file is never left half-written.
//
//   {"tasks": [{"entryId": "A1", "subject": "Plan", "body": "", "categories": "",
//               "owner": "", "delegator": "", "importance": 1, "complete": false,
//               "dateCompleted": "2009-02-02T18:00:00", "dueDate": "2009-02-10",
//               "startDate": 39845.5, "creationTime": ..., "lastModificationTime": ...}]}
//
// Every field but "entryId" (unique, not empty) is optional. A date is local wall-clock time as
// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS", or an automation date as a number; absent or null: not set.
#pragma once

#include <string>

#include "SourceFileLock.h"
#include "TaskStore.h"

namespace outlookserver {

class CJsonTaskStore : public ITaskStore {
public:
    explicit CJsonTaskStore(std::string sPath) : m_sPath(std::move(sPath)) {}

    std::vector<StoredTask> FetchTasks() override;
    void RemoveTask(const StoredTask& task) override;
    // All these tasks in one rewrite of the file; a task that changed or went stays, named.
    std::vector<std::pair<std::size_t, std::string>> RemoveTasks(const std::vector<StoredTask>& tasks) override;

private:
    std::string m_sPath;
    // Held from the first read on, for the whole import.
    CSourceFileLock m_lock;
};

}  // namespace outlookserver
