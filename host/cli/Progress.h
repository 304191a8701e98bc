// The progress line of a long run: "taskhost: 12288 tasks read, 4096 written" on standard
// error, rewritten in place and cleared at the end. The task tree and the task-list file count;
// the clock is looked at only every 1024 counts, so counting costs an increment and a test.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "TaskTree.h"

class CProgressMeter {
public:
    // Shows the line on err once the run has taken longer than delay (never when !bShow).
    CProgressMeter(std::ostream& err, bool bShow, std::chrono::milliseconds delay);
    // Clears the line.
    ~CProgressMeter();
    CProgressMeter(const CProgressMeter&) = delete;
    CProgressMeter& operator=(const CProgressMeter&) = delete;

    void TaskRead()
    {
        if ((++m_nRead & kCheckMask) == 0)
            Check();
    }
    void TaskWritten()
    {
        if ((++m_nWritten & kCheckMask) == 0)
            Check();
    }
    // Takes back tasks counted by a reading that starts over.
    void UncountRead(std::uint64_t nTasks) { m_nRead -= nTasks < m_nRead ? nTasks : m_nRead; }
    // A task a converter reads from the tree; counted once however often it is read.
    void TaskVisited(TaskHandle hTask);
    // Removes the line, if one is shown (before an error message, and at the end).
    void Clear();

    std::uint64_t TasksRead() const { return m_nRead; }
    std::uint64_t TasksWritten() const { return m_nWritten; }

private:
    static constexpr std::uint64_t kCheckMask = 1023;
    void Check();

    std::ostream& m_err;
    bool m_bShow;
    std::chrono::steady_clock::time_point m_tStart;
    std::chrono::steady_clock::time_point m_tLastShown;
    std::chrono::milliseconds m_delay;
    std::uint64_t m_nRead = 0;
    std::uint64_t m_nWritten = 0;
    std::size_t m_nShownLength = 0;
    std::vector<bool> m_visited;
};

// The meter of this run, or null (the default: nothing is counted). The counting calls below
// do nothing without one.
void SetProgressMeter(CProgressMeter* pMeter);
CProgressMeter* GetProgressMeter();

inline void ProgressTaskRead()
{
    if (CProgressMeter* p = GetProgressMeter())
        p->TaskRead();
}
inline void ProgressUncountRead(std::uint64_t nTasks)
{
    if (CProgressMeter* p = GetProgressMeter())
        p->UncountRead(nTasks);
}
inline void ProgressTaskWritten()
{
    if (CProgressMeter* p = GetProgressMeter())
        p->TaskWritten();
}
inline void ProgressTaskVisited(TaskHandle hTask)
{
    if (CProgressMeter* p = GetProgressMeter())
        p->TaskVisited(hTask);
}
// Clears the line before a command prints its result.
inline void ProgressClear()
{
    if (CProgressMeter* p = GetProgressMeter())
        p->Clear();
}
