// Where the stand-in "Outlook.Application" server keeps the tasks of its task folder. The server
// answers the object model's calls; a store only lists and removes tasks. Stores: in memory,
// an iCalendar file, a CalDAV collection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace outlookserver {

// The automation date Outlook answers for a date that is not set: 1 January 4501.
inline constexpr double OUTLOOK_DATE_NONE = 949998.0;

// One task of the folder. Texts are UTF-8; dates are automation dates in local time (days since
// 30 December 1899, the fraction the time of day), OUTLOOK_DATE_NONE when not set.
struct StoredTask {
    std::string sSubject;
    std::string sBody;
    std::string sCategories;
    std::string sEntryID;
    std::string sOwner;
    std::string sDelegator;
    std::int32_t nImportance = 1;  // 0 low, 1 normal, 2 high
    bool bComplete = false;
    double dDateCompleted = OUTLOOK_DATE_NONE;
    double dDueDate = OUTLOOK_DATE_NONE;
    double dStartDate = OUTLOOK_DATE_NONE;
    double dCreationTime = OUTLOOK_DATE_NONE;
    double dLastModificationTime = OUTLOOK_DATE_NONE;
    // The store's own handle of the task (for a CalDAV collection its href and ETag); the server
    // passes it back untouched.
    std::string sLocator;
    // What the task holds that the object model has no place for (property names, ", " between
    // them), so that the server can say what an import leaves behind. Empty when nothing.
    std::string sNotCarried;

    bool operator==(const StoredTask&) const = default;
};

// A store that cannot answer: the failure code the automation call reports (an HRESULT) and a
// description for the user (UTF-8).
class CTaskStoreError : public std::runtime_error {
public:
    CTaskStoreError(std::int32_t hr, const std::string& sDescription) : std::runtime_error(sDescription), m_hr(hr)
    {}
    std::int32_t Code() const noexcept { return m_hr; }

private:
    std::int32_t m_hr;
};

// E_FAIL: what a store reports when it has no more specific code.
inline constexpr std::int32_t TASKSTORE_E_FAIL = static_cast<std::int32_t>(0x80004005u);

class ITaskStore {
public:
    virtual ~ITaskStore() = default;
    // The folder's tasks in the folder's order, read afresh on every call so that the caller
    // sees what changed since the last one. Throws CTaskStoreError.
    virtual std::vector<StoredTask> FetchTasks() = 0;
    // True when the listing of the last FetchTasks still stands, known without asking a server,
    // so that the object model can answer from it instead of reading the store again. A store
    // that cannot tell cheaply answers false (a file: its time stamp changed; a server: true,
    // as its removals are conditional on what was listed).
    virtual bool ListingIsCurrent() { return false; }
    // Deletes a task that an earlier FetchTasks answered. Throws CTaskStoreError when it
    // cannot, also when the task changed or went since it was fetched.
    virtual void RemoveTask(const StoredTask& task) = 0;
    // Deletes all these tasks, each as RemoveTask would; answers, for each task that stays, its
    // index in tasks and why. A store kept in one file rewrites it once for all of them.
    virtual std::vector<std::pair<std::size_t, std::string>> RemoveTasks(const std::vector<StoredTask>& tasks)
    {
        std::vector<std::pair<std::size_t, std::string>> kept;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            try {
                RemoveTask(tasks[i]);
            } catch (const CTaskStoreError& e) {
                kept.emplace_back(i, e.what());
            }
        }
        return kept;
    }
};

}  // namespace outlookserver
