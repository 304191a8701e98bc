// A task folder held in memory: what tests and the seeded server use. Tests reach the tasks
// directly to change the folder behind the server's back.
#pragma once

#include <optional>
#include <vector>

#include "TaskStore.h"

namespace outlookserver {

// MAPI_E_NOT_FOUND: the object model's "the item is no longer there".
inline constexpr std::int32_t TASKSTORE_E_NOTFOUND = static_cast<std::int32_t>(0x8004010Fu);

class CMemoryTaskStore : public ITaskStore {
public:
    explicit CMemoryTaskStore(std::vector<StoredTask> tasks = {}) : m_tasks(std::move(tasks)) {}

    std::vector<StoredTask>& Tasks() { return m_tasks; }

    std::vector<StoredTask> FetchTasks() override
    {
        m_listed = m_tasks;
        return m_tasks;
    }
    // Tests change the folder behind the server's back: a listing stands while it is the same.
    bool ListingIsCurrent() override { return m_listed && *m_listed == m_tasks; }
    // Removes the task with the same EntryID; throws when there is none.
    void RemoveTask(const StoredTask& task) override;

private:
    std::vector<StoredTask> m_tasks;
    std::optional<std::vector<StoredTask>> m_listed;
};

}  // namespace outlookserver
