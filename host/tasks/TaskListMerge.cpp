#include "TaskListMerge.h"

#include <limits>
#include <unordered_map>

#include "AsciiText.h"
#include "HostError.h"

namespace {

std::uint32_t LargestID(const CHostTaskTree& tree)
{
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
        const std::uint32_t nBase = LargestID(m_target);
        const std::size_t nCount = m_imported.TaskCount();
        if (nCount > std::numeric_limits<std::uint32_t>::max() - nBase)
            throw CHostError("the ids of " + std::to_string(nCount) + " more tasks would pass 4294967295");
        // Tree order, as the list will show them.
        std::uint32_t nNext = nBase;
        Number(0, nNext);
        Copy(0, 0);
        return std::move(m_result);
    }

private:
    void Number(TaskHandle hParent, std::uint32_t& nNext)
    {
        for (TaskHandle h = m_imported.GetFirstTask(hParent); h; h = m_imported.GetNextTask(h)) {
            m_newIDs[m_imported.Find(h)->nID] = ++nNext;
            Number(h, nNext);
        }
    }

    void Copy(TaskHandle hImportedParent, TaskHandle hParent)
    {
        for (TaskHandle h = m_imported.GetFirstTask(hImportedParent); h; h = m_imported.GetNextTask(h)) {
            CHostTask task = *m_imported.Find(h);
            const std::uint32_t nID = m_newIDs.at(task.nID);
            // The ids are fresh and the depth is the imported one: this cannot fail.
            TaskHandle hNew = m_target.AddTask(task.sTitle, hParent, nID);
            if (!hNew)
                throw CHostError("cannot add the imported task " + std::to_string(task.nID));
            m_result.added.push_back({task.nID, nID, task.nDepth, task.sTitle.str()});
            std::uint32_t nDependsOn = 0;
            if (ParseTaskIDText(task.sDependency, nDependsOn)) {
                if (auto it = m_newIDs.find(nDependsOn); it != m_newIDs.end())
                    task.sDependency = std::to_string(it->second);
                else
                    m_result.keptDependencies.push_back(task.sDependency.str());
            }
            // Everything but the place in the tree, which AddTask gave.
            CHostTask& added = *m_target.Find(hNew);
            task.hParent = added.hParent;
            task.hFirstChild = added.hFirstChild;
            task.hLastChild = added.hLastChild;
            task.hNextSibling = added.hNextSibling;
            task.nDepth = added.nDepth;
            task.nID = added.nID;
            added = std::move(task);
            Copy(h, hNew);
        }
    }

    const CHostTaskTree& m_imported;
    CHostTaskTree& m_target;
    std::unordered_map<std::uint32_t, std::uint32_t> m_newIDs;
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
    if (nFrom == nTo || nTo - nFrom > 10)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = nFrom; i < nTo; ++i) {
        if (sText[i] < '0' || sText[i] > '9')
            return false;
        n = n * 10 + static_cast<std::uint64_t>(sText[i] - '0');
    }
    if (n > std::numeric_limits<std::uint32_t>::max())
        return false;
    nID = static_cast<std::uint32_t>(n);
    return true;
}

CMergeResult MergeTasks(const CHostTaskTree& imported, CHostTaskTree& target)
{
    return CMerger(imported, target).Run();
}
