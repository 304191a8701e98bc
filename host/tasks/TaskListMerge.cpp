/*
 * Merges an imported task tree into a target tree in steps that must keep their order: index the
 * target's external ids, pair imported tasks with them, give out new ids, then copy. Only the
 * copying writes to the target, so the id range check before it can refuse the merge with the
 * target untouched. The steps share two maps, from imported handle to updated handle and from
 * imported id to list id. The second must be complete before copying starts, since a dependency
 * may name a task that comes later in the tree.
 */
#include "TaskListMerge.h"

#include <limits>
#include <string>
#include <unordered_map>

#include "AsciiText.h"
#include "HostError.h"

namespace {

std::uint32_t LargestID(const CHostTaskTree& tree)
{
    // Stays 0 for an empty tree, so the first added task then gets id 1.
    std::uint32_t nMax = 0;
    for (TaskHandle h = 1; h <= tree.TaskCount(); ++h)
        nMax = std::max(nMax, tree.Find(h)->nID);
    return nMax;
}

class CMerger {
public:
    CMerger(const CHostTaskTree& imported, CHostTaskTree& target) : m_imported(imported), m_target(target) {}

    CMergeResult Run()
    {
        // The list's tasks by external id, the first in tree order of each.
        for (TaskHandle h = 1; h <= m_target.TaskCount(); ++h)
            IndexTarget(h);
        const std::uint32_t nBase = LargestID(m_target);
        // Tree order, as the list will show them; updated tasks keep their ids.
        std::uint32_t nNext = nBase;
        std::size_t nAdded = 0;
        Match(0, nAdded);
        // Subtracting on the right keeps the test itself from overflowing: with nBase 4294967290
        // five more tasks fit and a sixth is refused.
        if (nAdded > std::numeric_limits<std::uint32_t>::max() - nBase)
            throw CHostError("the ids of " + std::to_string(nAdded) + " more tasks would pass 4294967295");
        Number(0, nNext);
        Copy(0, 0);
        return std::move(m_result);
    }

private:
    void IndexTarget(TaskHandle h)
    {
        const CHostTask* pTask = m_target.Find(h);
        // emplace leaves an existing key alone, so of several tasks with one external id the
        // lowest handle stays.
        if (pTask && !pTask->sExternalID.empty())
            m_targetByExternalID.emplace(pTask->sExternalID.str(), h);
    }

    // Which imported task updates which task of the list; the rest are counted.
    void Match(TaskHandle hParent, std::size_t& nAdded)
    {
        for (TaskHandle h = m_imported.GetFirstTask(hParent); h; h = m_imported.GetNextTask(h)) {
            const CHostTask& task = *m_imported.Find(h);
            auto it = task.sExternalID.empty() ? m_targetByExternalID.end()
                                               : m_targetByExternalID.find(task.sExternalID.str());
            if (it != m_targetByExternalID.end()) {
                m_updates[h] = it->second;
                m_newIDs[task.nID] = m_target.Find(it->second)->nID;
                // A later imported task with the same external id no longer finds the entry and is
                // counted as added.
                m_targetByExternalID.erase(it);
            } else {
                ++nAdded;
            }
            // Subtasks are looked up in the whole list, not just below the task their parent
            // updates.
            Match(h, nAdded);
        }
    }

    void Number(TaskHandle hParent, std::uint32_t& nNext)
    {
        for (TaskHandle h = m_imported.GetFirstTask(hParent); h; h = m_imported.GetNextTask(h)) {
            // Updated tasks use up no number: with nBase 10 and the second of three tasks an
            // update, the others get 11 and 12.
            if (!m_updates.count(h))
                m_newIDs[m_imported.Find(h)->nID] = ++nNext;
            Number(h, nNext);
        }
    }

    void Copy(TaskHandle hImportedParent, TaskHandle hParent)
    {
        for (TaskHandle h = m_imported.GetFirstTask(hImportedParent); h; h = m_imported.GetNextTask(h)) {
            CHostTask task = *m_imported.Find(h);
            const std::uint32_t nID = m_newIDs.at(task.nID);
            TaskHandle hInto = 0;
            if (auto it = m_updates.find(h); it != m_updates.end()) {
                hInto = it->second;
                m_result.updated.push_back({task.nID, nID, task.nDepth, task.sTitle.str(), true});
                m_result.merged.push_back(m_result.updated.back());
            } else {
                // The ids are fresh and the depth is the imported one: this cannot fail.
                hInto = m_target.AddTask(task.sTitle, hParent, nID);
                if (!hInto)
                    throw CHostError("cannot add the imported task " + std::to_string(task.nID));
                m_result.added.push_back({task.nID, nID, task.nDepth, task.sTitle.str()});
                m_result.merged.push_back(m_result.added.back());
            }
            std::uint32_t nDependsOn = 0;
            // If imported task 2 became 12, the dependency " 2 " is rewritten as "12", without the
            // spaces.
            if (ParseTaskIDText(task.sDependency, nDependsOn)) {
                if (auto it = m_newIDs.find(nDependsOn); it != m_newIDs.end())
                    task.sDependency = std::to_string(it->second);
                else
                    m_result.keptDependencies.push_back(task.sDependency.str());
            }
            // Everything but the place in the tree, which the list gives.
            CHostTask& into = *m_target.Find(hInto);
            const bool bUpdate = into.nID == nID && m_updates.count(h);
            // The links, depth and id in the copy belong to the imported tree; taking over those
            // of the target keeps its structure intact when the whole task is assigned below.
            task.hParent = into.hParent;
            task.hFirstChild = into.hFirstChild;
            task.hLastChild = into.hLastChild;
            task.hNextSibling = into.hNextSibling;
            task.nDepth = into.nDepth;
            task.nID = into.nID;
            if (bUpdate)
                task.nPosition = into.nPosition;
            // With the place fields now equal, a difference can only come from the content, so an
            // update that brings the same values leaves bChanged as it was.
            if (!(into == task)) {
                into = std::move(task);
                m_result.bChanged = true;
            } else if (!bUpdate) {
                m_result.bChanged = true;
            }
            // New subtasks of an updated task go below that task, wherever it stands in the list.
            Copy(h, hInto);
        }
    }

    const CHostTaskTree& m_imported;
    CHostTaskTree& m_target;
    std::unordered_map<std::uint32_t, std::uint32_t> m_newIDs;
    std::unordered_map<std::string, TaskHandle> m_targetByExternalID;
    // Imported task -> the task of the list it updates.
    std::unordered_map<TaskHandle, TaskHandle> m_updates;
    CMergeResult m_result;
};

}  // namespace

bool ParseTaskIDText(std::string_view sText, std::uint32_t& nID)
{
    std::size_t nFrom = 0, nTo = sText.size();
    while (nFrom < nTo && platform::IsAsciiSpace(sText[nFrom]))
        ++nFrom;
    while (nTo > nFrom && platform::IsAsciiSpace(sText[nTo - 1]))
        --nTo;
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum; leading zeros
    // count, so eleven characters fail even for a small number.
    if (nFrom == nTo || nTo - nFrom > 10)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = nFrom; i < nTo; ++i) {
        if (sText[i] < '0' || sText[i] > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(sText[i] - '0');
    }
    // Ten digits can still be too large, such as 4294967296. nID is written only on success.
    if (n > std::numeric_limits<std::uint32_t>::max())
        return false;
    nID = static_cast<std::uint32_t>(n);
    return true;
}

CMergeResult MergeTasks(const CHostTaskTree& imported, CHostTaskTree& target)
{
    return CMerger(imported, target).Run();
}
