/*
 * Takes one task out of the folder by EntryID and out of the copy kept at the last fetch, which
 * ListingIsCurrent compares with the folder.
 */
#include "MemoryTaskStore.h"

#include <algorithm>

namespace outlookserver {

void CMemoryTaskStore::RemoveTask(const StoredTask& task)
{
    auto it = std::find_if(m_tasks.begin(), m_tasks.end(),
                           [&](const StoredTask& t) { return t.sEntryID == task.sEntryID; });
    // Thrown before either list is touched, so a failed removal changes nothing.
    if (it == m_tasks.end())
        throw CTaskStoreError(TASKSTORE_E_NOTFOUND,
                              "The task \"" + task.sSubject + "\" is no longer in the folder.");
    m_tasks.erase(it);
    // The server's listing loses the same task, so it still matches the folder.
    if (m_listed) {
        auto itListed = std::find_if(m_listed->begin(), m_listed->end(),
                                     [&](const StoredTask& t) { return t.sEntryID == task.sEntryID; });
        // A task added since the last fetch is not in the listing; that is no error.
        if (itListed != m_listed->end())
            m_listed->erase(itListed);
    }
}

}  // namespace outlookserver
