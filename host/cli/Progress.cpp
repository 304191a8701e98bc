#include "Progress.h"

#include <string>

namespace {

CProgressMeter* s_pMeter = nullptr;

// Updates more often than this only flicker.
constexpr std::chrono::milliseconds kRefresh{100};

}  // namespace

void SetProgressMeter(CProgressMeter* pMeter) { s_pMeter = pMeter; }
CProgressMeter* GetProgressMeter() { return s_pMeter; }

CProgressMeter::CProgressMeter(std::ostream& err, bool bShow, std::chrono::milliseconds delay)
    : m_err(err), m_bShow(bShow), m_tStart(std::chrono::steady_clock::now()), m_delay(delay)
{}

CProgressMeter::~CProgressMeter() { Clear(); }

void CProgressMeter::TaskVisited(TaskHandle hTask)
{
    if (hTask >= m_visited.size()) {
        // Grown in steps, so that a walk in handle order does not resize at every task.
        m_visited.resize(static_cast<std::size_t>(hTask) + 1 + m_visited.size() / 2);
    }
    if (!m_visited[hTask]) {
        m_visited[hTask] = true;
        TaskWritten();
    }
}

void CProgressMeter::Check()
{
    if (!m_bShow)
        return;
    auto tNow = std::chrono::steady_clock::now();
    if (tNow - m_tStart < m_delay || (m_nShownLength != 0 && tNow - m_tLastShown < kRefresh))
        return;
    m_tLastShown = tNow;
    std::string sLine =
        "taskhost: " + std::to_string(m_nRead) + " tasks read, " + std::to_string(m_nWritten) + " written";
    // The new line is never shorter than the last (the counts only grow), so no rest remains.
    m_err << '\r' << sLine << std::flush;
    m_nShownLength = sLine.size();
}

void CProgressMeter::Clear()
{
    if (m_nShownLength == 0)
        return;
    m_err << '\r' << std::string(m_nShownLength, ' ') << '\r' << std::flush;
    m_nShownLength = 0;
}
