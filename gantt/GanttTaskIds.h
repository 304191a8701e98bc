// What an import keeps per GanttProject task id: the task created for it and whether a
// dependency already names it as the successor.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "TaskTree.h"

class CGanttTaskIds {
public:
    struct CEntry {
        // 0 until a task with the id is created; a later task with the id replaces it.
        TaskHandle hTask = 0;
        bool bHasPredecessor = false;
    };

    // The id's entry, made empty when new.
    CEntry& At(int nID);
    // The id's entry; null, or an entry with nothing set, for an id never given to At.
    const CEntry* Find(int nID) const;
    // Forgets every id and gives the memory back.
    void Clear();

private:
    // Files number their tasks from 0 upwards, so ids index a vector; it grows to at most about
    // twice the number of ids asked for, and an id beyond that (or below 0) goes to the map.
    // An id lives in the vector exactly when it is within the vector's size.
    std::vector<CEntry> m_aDense;
    std::unordered_map<int, CEntry> m_mapSparse;
    std::size_t m_nAsked = 0;
};
