/*
 * Looks up the record kept per task id, in a vector for low ids and a hash map for the rest. At
 * creates entries and may grow the vector, while Find only reads. Both test the vector's size
 * first, so an id must never sit in both places.
 */
#include "GanttTaskIds.h"

#include <algorithm>

CGanttTaskIds::CEntry& CGanttTaskIds::At(int nID)
{
    ++m_nAsked;
    if (nID < 0)
        return m_mapSparse[nID];
    const auto nIndex = static_cast<std::size_t>(nID);
    if (nIndex < m_aDense.size())
        return m_aDense[nIndex];
    // Counts calls, repeats included: on the first call the limit is 2050, so id 2049 grows the
    // vector and 2050 goes to the map.
    const std::size_t nLimit = 2 * (m_nAsked + 1024);
    if (nIndex >= nLimit)
        return m_mapSparse[nID];
    // Growing moves the entries, so references from earlier At calls no longer hold.
    m_aDense.resize(std::min(std::max(nIndex + 1, 2 * m_aDense.size()), nLimit));
    // Ids the map held that the vector now covers move over, keeping the one place per id.
    for (auto it = m_mapSparse.begin(); it != m_mapSparse.end();) {
        if (it->first >= 0 && static_cast<std::size_t>(it->first) < m_aDense.size()) {
            m_aDense[static_cast<std::size_t>(it->first)] = it->second;
            it = m_mapSparse.erase(it);
        } else {
            ++it;
        }
    }
    return m_aDense[nIndex];
}

const CGanttTaskIds::CEntry* CGanttTaskIds::Find(int nID) const
{
    if (nID >= 0 && static_cast<std::size_t>(nID) < m_aDense.size())
        return &m_aDense[static_cast<std::size_t>(nID)];
    if (m_mapSparse.empty())
        return nullptr;
    auto it = m_mapSparse.find(nID);
    return it == m_mapSparse.end() ? nullptr : &it->second;
}

void CGanttTaskIds::Clear()
{
    std::vector<CEntry>().swap(m_aDense);
    std::unordered_map<int, CEntry>().swap(m_mapSparse);
    m_nAsked = 0;
}
