// compare_bench: our import, export and task-list paths side by side with established parsers
// and writers doing the same job on the same bytes in the same process, with peak memory.
//
// "Ours" is the real path of the reference host: the plug-ins are loaded with dlopen from the
// folder of this program and driven through their entry points exactly as `taskhost` does
// (ImportWithPlugin, ExportWithPlugin, LoadTaskListFile, SaveTaskListFile). Every run happens in
// a child forked for it, so each run has a peak memory of its own and a run that exhausts the
// machine ends only its child.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <libxml/parser.h>
#include <pugixml.hpp>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <simdjson.h>

#include "CodePage.h"
#include "HostTaskTree.h"
#include "IsoDate.h"
#include "StringHashMap.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TaskListGenerator.h"
#include "WholeProcess.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Runs in forked children

struct Sample {
    // A child sends this struct through a pipe as raw bytes, so it must stay plain data: a
    // std::string for the error would arrive as a pointer into the memory of a process that has
    // ended.
    bool bOk = false;
    double dSeconds = 0;
    // Resident memory above what the child had when the run started.
    long long nPeakBytes = 0;
    char szError[240] = {};
};

// Takes the field with its colon: for "VmRSS:" and a line "VmRSS:   5120 kB", atoll skips the
// blanks, stops at the unit and gives 5120. The result is -1 when the file or the line is not
// there.
long long StatusKiB(const char* szField)
{
    std::ifstream in("/proc/self/status");
    std::string sLine;
    const std::size_t nLen = std::strlen(szField);
    while (std::getline(in, sLine))
        if (sLine.compare(0, nLen, szField) == 0)
            return std::atoll(sLine.c_str() + nLen);
    return -1;
}

// Lives in the parent. RunInChild clears it when a child reports that its peak could not be reset,
// and main reads it once after the tables to print a note.
bool g_bPeakResetWorks = true;

// A run that needs more memory than the machine has is the one the kernel's out-of-memory
// killer ends, not another process (an address-space limit would refuse the large virtual
// reservations that parsers make and never touch).
void VolunteerForTheOutOfMemoryKiller()
{
    // 1000 is the highest value the kernel accepts here. A failure to open the file is ignored, as
    // the run works without it.
    if (FILE* f = std::fopen("/proc/self/oom_score_adj", "w")) {
        std::fputs("1000", f);
        std::fclose(f);
    }
}

// Runs work once in a child of its own and times it. The work leaves what it built alive (the
// child ends without tearing it down), so an import is timed to its last call, not to the
// destruction of its result.
Sample RunInChild(const std::function<void()>& work)
{
    // The child writes its Sample to fds[1] and the parent reads it from fds[0]. Each side closes
    // the end it does not use.
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    // The child gets a copy of all stdio buffers. Emptying them first means text still waiting in
    // the parent cannot come out twice.
    std::cout.flush();
    std::fflush(nullptr);
    // The files the runs before wrote reach the disk first: their dirty pages would otherwise
    // count as memory in use and be written back during this run.
    ::sync();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child does not leave this block: it ends in _exit, so the code after it runs in the
    // parent alone.
    if (pid == 0) {
        ::close(fds[0]);
        Sample s;
        // Freed pages of the parent would otherwise be reused without showing in the peak.
        ::malloc_trim(0);
        VolunteerForTheOutOfMemoryKiller();
        // Taken after the trim and before the work, as the level the peak is measured from. Pages
        // the child shares with the parent are in it and so drop out of the difference.
        const long long nBase = StatusKiB("VmRSS:");
        // "5" resets the high-water mark to the current resident size.
        bool bReset = false;
        // The "5" sits in the stdio buffer until fclose hands it to the kernel, so the reset
        // counts as done only when both calls succeed.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            bReset = std::fputs("5", f) >= 0;
            bReset = std::fclose(f) == 0 && bReset;
        }
        try {
            const auto t0 = std::chrono::steady_clock::now();
            work();
            // The clock stops before the status file is read, so the measuring itself is not in
            // the time.
            s.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            s.bOk = true;
        } catch (const std::exception& e) {
            // An exception cannot cross to the parent process. Its text goes along in the struct
            // instead, cut to 239 characters if longer.
            std::snprintf(s.szError, sizeof s.szError, "%s", e.what());
        } catch (...) {
            std::snprintf(s.szError, sizeof s.szError, "unknown exception");
        }
        // /proc counts in units of 1024 bytes. The sign carries a flag: without a working reset a
        // peak n is sent as -n - 1, so 5000 becomes -5001 and even 0 becomes a visible -1.
        s.nPeakBytes = (StatusKiB("VmHWM:") - nBase) * 1024;
        if (!bReset)
            s.nPeakBytes = -s.nPeakBytes - 1;
        // A struct of this size goes through a pipe in one piece. _exit skips destructors, exit
        // handlers and stdio flushing, so what the work left alive costs nothing more.
        ssize_t n = ::write(fds[1], &s, sizeof s);
        ::_exit(n == static_cast<ssize_t>(sizeof s) ? 0 : 1);
    }
    ::close(fds[1]);
    Sample s;
    std::size_t nRead = 0;
    // The parent has closed its own copy of the write end, so read returns 0 once a child dies
    // without writing. With that end still open this loop would wait forever.
    while (nRead < sizeof s) {
        ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&s) + nRead, sizeof s - nRead);
        if (n <= 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    // A child that ended early leaves no complete Sample, so what did arrive is thrown away and
    // the exit status supplies the error text. A SIGKILL gets the hint about memory because that
    // is the signal the out-of-memory killer sends.
    if (nRead != sizeof s) {
        s = Sample();
        if (WIFSIGNALED(nStatus))
            std::snprintf(s.szError, sizeof s.szError, "ended by signal %d%s", WTERMSIG(nStatus),
                          WTERMSIG(nStatus) == SIGKILL ? " (out of memory?)" : "");
        else
            std::snprintf(s.szError, sizeof s.szError, "ended without a result");
    }
    // Undoes the child's coding: -5001 becomes 5000 again. Callers of RunInChild therefore see no
    // negative peak.
    if (s.nPeakBytes < 0) {
        g_bPeakResetWorks = false;
        s.nPeakBytes = -s.nPeakBytes - 1;
    }
    return s;
}

// The fastest of the repetitions and the highest peak.
Sample RunRepeated(const std::function<void()>& work, int nReps)
{
    // Time and peak may come from different runs: 0.9 s with 200 MB and 0.7 s with 210 MB give 0.7
    // s and 210 MB. The first failed run is returned at once and the good ones before it are
    // dropped. With no repetitions the result would count as failed, so ParseOptions keeps nReps
    // at 1 or more.
    Sample best;
    for (int i = 0; i < nReps; ++i) {
        Sample s = RunInChild(work);
        if (!s.bOk)
            return s;
        if (!best.bOk || s.dSeconds < best.dSeconds)
            best.dSeconds = s.dSeconds;
        best.nPeakBytes = std::max(best.nPeakBytes, s.nPeakBytes);
        best.bOk = true;
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Files

std::string ReadAll(const std::string& sPath)
{
    // Binary mode keeps the bytes as they are, which CompareFiles depends on. For an empty file
    // the insertion sets the fail bit of ss, but str() still gives the empty string.
    std::ifstream in(sPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + sPath);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& sPath, const std::string& sText)
{
    std::ofstream out(sPath, std::ios::binary);
    out.write(sText.data(), static_cast<std::streamsize>(sText.size()));
    // Flushed by hand because the destructor of an ofstream closes the file without reporting an
    // error.
    if (!out.flush())
        throw std::runtime_error("cannot write " + sPath);
}

long long FileSize(const std::string& sPath)
{
    // A missing file counts as 0 bytes and does not throw. RunSize raises sizes to at least 1
    // before dividing by them.
    std::error_code ec;
    auto n = fs::file_size(sPath, ec);
    return ec ? 0 : static_cast<long long>(n);
}

// "the same bytes (N)", or where the anchor's file first differs from ours.
std::string CompareFiles(const std::string& sAnchor, const std::string& sOurs)
{
    const std::string a = ReadAll(sAnchor), b = ReadAll(sOurs);
    if (a == b)
        return "the same bytes as ours (" + std::to_string(a.size()) + ")";
    // When one file is the beginning of the other, the loop stops at the shorter one's size, and
    // that is the offset reported.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    // The excerpt begins up to 40 bytes before the difference: for byte 100 it shows bytes 60 to
    // 139, for byte 10 it starts at 0. Since i is at most either size, both substr calls start
    // within their strings.
    const std::size_t nFrom = i < 40 ? 0 : i - 40;
    return "DIFFERS from ours at byte " + std::to_string(i) + " (" + std::to_string(a.size()) + " vs " +
           std::to_string(b.size()) + " bytes): anchor \"" + a.substr(nFrom, 80) + "\", ours \"" +
           b.substr(nFrom, 80) + "\"";
}

// ---------------------------------------------------------------------------------------------
// The anchors' documents, built from the same tree through the same interface the converters
// read: the elements, attributes and values our exporters write, in the same order. What pugixml
// cannot write itself (CR LF between tags, "<a/>" without a space, the .mm's ASCII with character
// references) a writer between pugixml and the file makes of its output (CLayoutWriter), so that
// the anchors write our bytes; the benchmark checks that they do.

const char* Text(const char* sz) { return sz ? sz : ""; }

std::string FormatFixed8(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.8f", d);
    return sz;
}

// "YYYY-MM-DD" of the local date.
std::string LocalDate(std::time_t t, std::tm& tm)
{
    // The broken-down time stays in the caller's tm, so AppendGanttDates can count days from the
    // start without converting it again. The date depends on the time zone of the process.
    localtime_r(&t, &tm);
    char sz[48];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return sz;
}

// Days since 1970-01-01 of a calendar date.
long long DayNumber(const std::tm& tm)
{
    // Counts years from March, so that a leap day is the last day of its year. For 1970-01-01 y is
    // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    const int y = tm.tm_year + 1900 - (tm.tm_mon < 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int m = tm.tm_mon + 1;
    // Day of the year that starts on March 1, from 0. The months from March on follow a pattern of
    // 153 days in five months: April 1 gives (153 + 2) / 5 = 31, May 1 gives (306 + 2) / 5 = 61.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from March 1 of year 0 to
    // 1970-01-01.
    return static_cast<long long>(era) * 146097 + doe - 719468;
}

// Monday to Friday from the start's local date to the end's, both included; 0 for an end before
// the start.
int WorkingDays(const std::tm& start, const std::tm& end)
{
    // Works on calendar dates alone, so hours and daylight saving changes do not shift the count.
    // An end before the start makes nDays 0 or less and the loop does not run.
    const long long nDays = DayNumber(end) - DayNumber(start) + 1;
    int nCount = 0;
    for (long long d = 0; d < nDays; ++d) {
        // tm_wday has Sunday as 0 and Saturday as 6. A Friday to the Monday after is four days
        // with weekdays 5, 6, 0 and 1, of which two count.
        int nWeekday = static_cast<int>((start.tm_wday + d) % 7);
        if (nWeekday != 0 && nWeekday != 6)
            ++nCount;
    }
    return nCount;
}

// The task's dates as our .gan has them: a span from the start over its working days (the done
// date, else the due date, the first not before the start), one day for a start alone, a
// milestone on the only end.
void AppendGanttDates(pugi::xml_node task, std::time_t tStart, std::time_t tDue, std::time_t tDone)
{
    std::tm tm{};
    // A time of 0 means that the date is not set. Without a start the done date comes before the
    // due date, and a task with neither gets no date attributes at all.
    if (!tStart) {
        const std::time_t tDay = tDone ? tDone : tDue;
        if (!tDay)
            return;
        task.append_attribute("meeting") = "true";
        task.append_attribute("start") = LocalDate(tDay, tm).c_str();
        task.append_attribute("duration") = "0";
        return;
    }
    const std::string sStart = LocalDate(tStart, tm);
    int nDays = 0;
    // Takes the first end that is not before the start's date. With a start on Wednesday, a done
    // date on the Monday before and a due date on Friday, the done date is passed over and the due
    // date gives 3.
    for (std::time_t tEnd : {tDone, tDue}) {
        if (!tEnd)
            continue;
        std::tm end{};
        localtime_r(&tEnd, &end);
        // The second test is for a span that lies wholly on a weekend: it has 0 working days but
        // is not before the start, so the search must stop there.
        if ((nDays = WorkingDays(tm, end)) > 0 || DayNumber(end) >= DayNumber(tm))
            break;
    }
    task.append_attribute("start") = sStart.c_str();
    // 0 remains for a weekend span, for ends that all lie before the start and for a start alone.
    // Each of these is written as one day.
    task.append_attribute("duration") = nDays > 0 ? nDays : 1;
}

std::string GanttLink(const std::string& sFileRef)
{
    // Leading white space is dropped. A path of nothing else gives an empty string, for which
    // BuildGanttDocument writes no webLink.
    const std::size_t nStart = sFileRef.find_first_not_of(" \t\n\v\f\r");
    if (nStart == std::string::npos)
        return std::string();
    const std::string sPath = sFileRef.substr(nStart);
    std::string s = sPath.find(":\\") == 1 || sPath.compare(0, 2, "\\\\") == 0 ? "file://" : "";
    for (char c : sPath) {
        if (c == ' ')
            s += "%20";
        else if (c == '%')
            s += "%25";
        else if (c == '+')
            s += "%2B";
        else
            s += c;
    }
    return s;
}

// Up to 3 gives 0, 4 to 6 gives 1, 7 and above gives 2. Negative values fall into the first group.
// Finished tasks do not come here: they are written with -1.
int MapGanttPriority(int n) { return n <= 3 ? 0 : n <= 6 ? 1 : 2; }

// The host's dependency as a task id: digits with white space around them.
bool DependencyID(const char* szDepends, std::uint32_t& nID)
{
    // Text turns a null pointer into an empty string, which is then refused like one of blanks
    // alone. On false nID keeps what it had.
    std::string s = Text(szDepends);
    const std::size_t nFrom = s.find_first_not_of(" \t\n\v\f\r");
    if (nFrom == std::string::npos)
        return false;
    s = s.substr(nFrom, s.find_last_not_of(" \t\n\v\f\r") + 1 - nFrom);
    // UINT32_MAX has ten digits, so ten digits are enough for a valid id and few enough for stoull
    // not to overflow. The check for digits also refuses signs, inner blanks and lists of ids.
    if (s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long n = std::stoull(s);
    // Ten digits can still be too many: 4294967295 is accepted, 4294967296 is not.
    if (n > UINT32_MAX)
        return false;
    nID = static_cast<std::uint32_t>(n);
    return true;
}

// Depth-first pre-order over the tree: fn(hTask, nDepth) for each task, parents before children.
template <typename Fn>
void WalkTree(const ITaskTree& tree, Fn fn)
{
    // Each level of the stack holds the task to visit next on that depth, and a handle of 0 ends
    // the level. Using a vector in place of recursion keeps deep trees off the call stack.
    std::vector<TaskHandle> stack{tree.GetFirstTask(0)};
    while (!stack.empty()) {
        TaskHandle& hNext = stack.back();
        if (!hNext) {
            stack.pop_back();
            continue;
        }
        // hNext refers into the vector, and the push_back below may move its elements. The handle
        // is therefore copied and the sibling stored through the reference before anything is
        // pushed.
        const TaskHandle h = hNext;
        hNext = tree.GetNextTask(h);
        // The stack has one entry while a top-level task is visited, so that task has depth 0, its
        // children 1 and so on. Both document builders index their parents by this number.
        fn(h, static_cast<int>(stack.size()) - 1);
        stack.push_back(tree.GetFirstTask(h));
    }
}

void BuildGanttDocument(const CHostTaskTree& tree, pugi::xml_document& doc)
{
    // The declaration is written by SavePugi, with the space before "?>" that ours has.
    pugi::xml_node project = doc.append_child("project");
    if (const char* szName = tree.GetProjectName(); szName && *szName)
        project.append_attribute("name") = szName;

    // The people numbered in order of appearance (a task's from its last to its first) and
    // written in the order of the framework's map, as ours are; the dependents of each task.
    platform::CStringHashMap<int> resourceIDs;
    std::unordered_set<std::uint32_t> ids;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links;
    // The first walk collects what the second needs in advance: the ids of the people, and the
    // links, which are written at the predecessor although the tree keeps them at the dependent.
    WalkTree(tree, [&](TaskHandle h, int) {
        for (int i = tree.GetTaskAllocatedToCount(h) - 1; i >= 0; --i) {
            const std::string sName = Text(tree.GetTaskAllocatedTo(h, i));
            int nExisting = 0;
            // A new name gets the number of names so far, so ids run 0, 1, 2 in order of first
            // appearance. A name seen before keeps its id.
            if (!resourceIDs.Lookup(sName, nExisting))
                resourceIDs.SetAt(sName, static_cast<int>(resourceIDs.GetCount()));
        }
        const std::uint32_t nID = tree.GetTaskID(h);
        ids.insert(nID);
        std::uint32_t nPredecessor = 0;
        // A dependency that is no plain id, or that names the task itself, makes no link.
        if (DependencyID(tree.GetTaskAttribute(h, "DEPENDS"), nPredecessor) && nPredecessor != nID)
            links.emplace_back(nID, nPredecessor);
    });
    // Done after the walk, because a predecessor can come later in the tree than its dependent.
    // Links to an id that no task has are dropped here.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> dependents;
    for (const auto& [nDependent, nPredecessor] : links)
        if (ids.count(nPredecessor))
            dependents[nPredecessor].push_back(nDependent);
    if (!resourceIDs.IsEmpty()) {
        pugi::xml_node resources = project.append_child("resources");
        // GetNextAssoc fills the name and the id and moves pos on, until pos is null after the
        // last entry. The order is that of the map and not of the ids, and the byte comparison
        // with our export relies on it.
        platform::MAPPOS pos = resourceIDs.GetStartPosition();
        while (pos) {
            std::string sName;
            int nID = 0;
            resourceIDs.GetNextAssoc(pos, sName, nID);
            pugi::xml_node r = resources.append_child("resource");
            r.append_attribute("name") = sName.c_str();
            r.append_attribute("id") = nID;
            r.append_attribute("function") = "Default:0";
        }
    }

    // Both elements are appended before the walk, so one pass can fill them while the file still
    // has all tasks ahead of all allocations.
    pugi::xml_node tasks = project.append_child("tasks");
    pugi::xml_node allocations = project.append_child("allocations");
    std::vector<pugi::xml_node> parents{tasks};
    WalkTree(tree, [&](TaskHandle h, int nDepth) {
        // parents[d] is the node that takes the tasks of depth d. After a task of depth 2 there
        // are four entries; if one of depth 1 follows, the resize cuts to two and the last is its
        // depth 0 parent. A pre-order walk goes down one level at a time, so the resize never adds
        // empty nodes.
        parents.resize(static_cast<std::size_t>(nDepth) + 1);
        pugi::xml_node task = parents.back().append_child("task");
        parents.push_back(task);
        const int nID = static_cast<int>(tree.GetTaskID(h));
        task.append_attribute("id") = nID;
        task.append_attribute("name") = Text(tree.GetTaskTitle(h));
        if (const char* szColor = tree.GetTaskAttribute(h, "TEXTWEBCOLOR"); szColor && *szColor)
            task.append_attribute("color") = szColor;
        const std::time_t tDone = tree.GetTaskDoneDate(h);
        AppendGanttDates(task, tree.GetTaskStartDate(h), tree.GetTaskDueDate(h, FALSE), tDone);
        // A finished task is written as 100 percent with priority -1, whatever percentage and
        // priority the tree holds for it.
        if (tDone) {
            task.append_attribute("complete") = "100";
            task.append_attribute("priority") = "-1";
        } else {
            task.append_attribute("complete") = static_cast<int>(tree.GetTaskPercentDone(h, TRUE));
            task.append_attribute("priority") = MapGanttPriority(tree.GetTaskPriority(h, TRUE));
        }
        if (std::string sLink = GanttLink(Text(tree.GetTaskFileReferencePath(h))); !sLink.empty())
            task.append_attribute("webLink") = sLink.c_str();
        if (const char* szNotes = tree.GetTaskComments(h); szNotes && *szNotes)
            task.append_child("notes").append_child(pugi::node_cdata).set_value(szNotes);
        // The id was made signed for the attribute. The cast turns it back into the unsigned key
        // under which the links were filed.
        if (auto it = dependents.find(static_cast<std::uint32_t>(nID)); it != dependents.end()) {
            for (std::uint32_t nDependent : it->second) {
                pugi::xml_node d = task.append_child("depend");
                d.append_attribute("id") = nDependent;
                d.append_attribute("type") = "2";
                d.append_attribute("difference") = "0";
                d.append_attribute("hardness") = "Strong";
            }
        }
        const int nPeople = tree.GetTaskAllocatedToCount(h);
        // People go forwards here, while their ids were given out from last to first: for a first
        // task with A and B, B has id 0 and A id 1, and A's allocation is written first.
        for (int i = 0; i < nPeople; ++i) {
            int nResourceID = 0;
            if (!resourceIDs.Lookup(Text(tree.GetTaskAllocatedTo(h, i)), nResourceID))
                continue;
            pugi::xml_node a = allocations.append_child("allocation");
            a.append_attribute("task-id") = nID;
            a.append_attribute("resource-id") = nResourceID;
            a.append_attribute("responsible") = "true";
            a.append_attribute("load") = "100.0";
            a.append_attribute("function") = "Default:0";
        }
    });

    pugi::xml_node columns = project.append_child("taskdisplaycolumns");
    // Gives the property ids tpd3, tpd4 and tpd5 with the orders 0, 1 and 2.
    for (int i = 0; i < 3; ++i) {
        pugi::xml_node c = columns.append_child("displaycolumn");
        c.append_attribute("property-id") = ("tpd" + std::to_string(3 + i)).c_str();
        c.append_attribute("order") = i;
        c.append_attribute("width") = "75";
    }
    pugi::xml_node dayTypes = project.append_child("calendars").append_child("day-types");
    dayTypes.append_child("day-type").append_attribute("id") = "0";
    dayTypes.append_child("day-type").append_attribute("id") = "1";
    pugi::xml_node week = dayTypes.append_child("default-week");
    for (const char* szPair :
         {"id=1", "name=default", "sun=1", "mon=0", "tue=0", "wed=0", "thu=0", "fri=0", "sat=1"}) {
        // The text before "=" is copied into a string of its own, since pugixml wants a terminated
        // name. The value already ends with the literal and is passed as it is.
        const char* szEq = std::strchr(szPair, '=');
        week.append_attribute(std::string(szPair, szEq).c_str()) = szEq + 1;
    }
}

// pugixml copies both strings, so callers may pass temporaries. Each call appends a new child,
// which makes the order of the calls the order in the file.
void AddMindMapAttribute(pugi::xml_node node, const char* szName, const char* szValue)
{
    pugi::xml_node a = node.append_child("attribute");
    a.append_attribute("NAME") = szName;
    a.append_attribute("VALUE") = szValue;
}

// The note's paragraphs as ours has them: one per line (CR, LF or CR LF), a space on each side,
// blanks at either end of the line or after another blank as no-break spaces.
std::vector<std::string> NoteParagraphs(const std::string& sComments)
{
    std::vector<std::string> paragraphs;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t nStart = 0;
    // The loop runs one step past the last character, so the text after the last break becomes a
    // paragraph too. "a" followed by CR LF therefore gives two paragraphs, the second without text
    // between its two spaces.
    for (std::size_t i = 0; i <= sComments.size(); ++i) {
        if (i < sComments.size() && sComments[i] != '\r' && sComments[i] != '\n')
            continue;
        std::string s = " ";
        for (std::size_t k = nStart; k < i; ++k) {
            const char c = sComments[k];
            // In "a  b" the first blank follows a letter and stays, and the second becomes a
            // no-break space. k - 1 is read only when k is beyond the start of the line, so it
            // cannot reach before the string.
            if (blank(c) && (k == nStart || k + 1 == i || blank(sComments[k - 1])))
                s += "\xC2\xA0";
            else
                s += c;
        }
        paragraphs.push_back(s + " ");
        // Steps over the LF of a CR LF pair, which would otherwise count as an empty line of its
        // own.
        if (i < sComments.size() && sComments[i] == '\r' && i + 1 < sComments.size() && sComments[i + 1] == '\n')
            ++i;
        nStart = i + 1;
    }
    return paragraphs;
}

void BuildMindMapDocument(const CHostTaskTree& tree, pugi::xml_document& doc)
{
    pugi::xml_node map = doc.append_child("map");
    map.append_attribute("version") = "1.0.1";
    pugi::xml_node project = map.append_child("node");
    project.append_attribute("TEXT") = Text(tree.GetProjectName());
    project.append_child("hook").append_attribute("NAME") = "accessories/plugins/AutomaticLayout.properties";
    project.append_child("attribute_registry").append_attribute("SHOW_ATTRIBUTES") = "hide";

    bool bRight = true;
    std::vector<pugi::xml_node> parents{project};
    WalkTree(tree, [&](TaskHandle h, int nDepth) {
        // The same scheme as in BuildGanttDocument: cut back to the depth of this task, then the
        // last entry is its parent.
        parents.resize(static_cast<std::size_t>(nDepth) + 1);
        pugi::xml_node node = parents.back().append_child("node");
        parents.push_back(node);
        node.append_attribute("TEXT") = Text(tree.GetTaskTitle(h));
        // The tree has seconds and the file milliseconds. The product needs 64 bits, hence the
        // long long. An unset creation date leaves the attribute out, while MODIFIED is written
        // even when it is 0.
        if (const long long tCreated = tree.GetTaskCreationDate(h))
            node.append_attribute("CREATED") = tCreated * 1000;
        node.append_attribute("MODIFIED") = static_cast<long long>(tree.GetTaskLastModified(h)) * 1000;
        const COLORREF color = tree.GetTaskColor(h);
        // COLORREF has red in its lowest byte, so 0x000000FF is written as #ff0000. Black and
        // values with something in the top byte get no COLOR, but the raw number still goes into
        // TaskColor below. "#rrggbb" and its terminator fill the eight bytes exactly.
        if (color != 0 && (color & 0xFF000000) == 0) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "#%02x%02x%02x", static_cast<unsigned>(color & 0xFF),
                          static_cast<unsigned>((color >> 8) & 0xFF), static_cast<unsigned>((color >> 16) & 0xFF));
            node.append_attribute("COLOR") = sz;
        }
        if (nDepth == 0) {
            // Only top-level tasks carry a side. They alternate, beginning on the right, and tasks
            // below them do not change the turn.
            node.append_attribute("POSITION") = bRight ? "right" : "left";
            bRight = !bRight;
        }
        const int nPriority = tree.GetTaskPriority(h, FALSE);
        // Priorities 0 and -1 get no icon and the rest are pushed into 1 to 9: 5 stays 5, 10
        // becomes 9 and -2 becomes 1.
        const int nIcon = nPriority == 0 || nPriority == -1 ? 0 : std::clamp(nPriority, 1, 9);
        const time32_t tDone = tree.GetTaskDoneDate(h);
        if (tDone)
            node.append_child("icon").append_attribute("BUILTIN") = "button_ok";
        if (nIcon != 0)
            node.append_child("icon").append_attribute("BUILTIN") = ("full-" + std::to_string(nIcon)).c_str();
        // A comment is written twice: laid out in paragraphs as the note, and unchanged in the
        // attribute "Comments", which keeps the blanks and line breaks that the note alters.
        const std::string sComments = Text(tree.GetTaskComments(h));
        if (!sComments.empty()) {
            pugi::xml_node note = node.append_child("richcontent");
            note.append_attribute("TYPE") = "NOTE";
            pugi::xml_node html = note.append_child("html");
            html.append_child("head");
            pugi::xml_node body = html.append_child("body");
            for (const std::string& sParagraph : NoteParagraphs(sComments))
                body.append_child("p").text() = sParagraph.c_str();
            AddMindMapAttribute(node, "Comments", sComments.c_str());
        }
        auto number = [&](const char* szName, long long n) {
            AddMindMapAttribute(node, szName, std::to_string(n).c_str());
        };
        auto fixed = [&](const char* szName, double d) {
            AddMindMapAttribute(node, szName, FormatFixed8(d).c_str());
        };
        AddMindMapAttribute(node, "TaskStatus", Text(tree.GetTaskStatus(h)));
        AddMindMapAttribute(node, "TaskFileReferencePath", Text(tree.GetTaskFileReferencePath(h)));
        fixed("TaskColor", static_cast<double>(color));
        number("TaskPercentDone", tree.GetTaskPercentDone(h, FALSE));
        // The number is written only where the icon does not already tell it. Priority 5 has the
        // icon full-5 and no attribute, 10 has full-9 and the attribute 10, and -1 has the
        // attribute alone.
        if (nIcon != nPriority)
            number("TaskPriority", nPriority);
        int nUnits = 0;
        fixed("TaskTimeEstimate", tree.GetTaskTimeEstimate(h, nUnits, FALSE));
        if (nUnits != 0)
            number("TaskTimeEstimateUnits", nUnits);
        // The tree's getters report the unit through this variable. It goes back to 0 so that the
        // unit of the estimate cannot pass for that of the time spent.
        nUnits = 0;
        fixed("TaskTimeSpent", tree.GetTaskTimeSpent(h, nUnits, FALSE));
        if (nUnits != 0)
            number("TaskTimeSpentUnits", nUnits);
        number("TaskDueDate", tree.GetTaskDueDate(h, FALSE));
        number("TaskStartDate", tree.GetTaskStartDate(h));
        if (tDone)
            number("TaskDoneDate", tDone);
        number("TaskPosition", tree.GetTaskPosition(h));
        number("TaskFlag", tree.IsTaskFlagged(h));
        AddMindMapAttribute(node, "TaskCreatedBy", Text(tree.GetTaskCreatedBy(h)));
        number("TaskCreationDate", tree.GetTaskCreationDate(h));
        number("TaskRisk", tree.GetTaskRisk(h, FALSE));
        AddMindMapAttribute(node, "TaskExternalID", Text(tree.GetTaskExternalID(h)));
        fixed("TaskCost", tree.GetTaskCost(h, FALSE));
        int nRegularity = 0;
        // Both values are written through an int, so one with the highest bit set appears as a
        // negative number: 0xFFFFFFFF becomes -1.
        DWORD dw1 = 0, dw2 = 0;
        BOOL bRecalc = FALSE;
        tree.GetTaskRecurrence(h, nRegularity, dw1, dw2, bRecalc);
        number("nRegularity", nRegularity);
        number("dwSpecific1", static_cast<int>(dw1));
        number("dwSpecific2", static_cast<int>(dw2));
        number("bRecalcFromDue", bRecalc);
        AddMindMapAttribute(node, "TaskVersion", Text(tree.GetTaskVersion(h)));
        number("TaskID", tree.GetTaskID(h));
        if (const char* szDepends = tree.GetTaskAttribute(h, "DEPENDS"); szDepends && *szDepends)
            AddMindMapAttribute(node, "TaskDependency", szDepends);
        const int nPeople = tree.GetTaskAllocatedToCount(h);
        for (int i = 0; i < nPeople; ++i)
            AddMindMapAttribute(node, "TaskAllocatedTo", Text(tree.GetTaskAllocatedTo(h, i)));
    });
}

// pugixml's output (one node a line without indentation, UTF-8) laid out as ours on its way to
// the file: CR LF between tags (not in a CDATA section), "/>" for " />", and with bAscii every
// character beyond ASCII as a character reference (beyond U+FFFF as two, a UTF-16 pair). One
// pass over the bytes, runs without anything to change copied whole.
class CLayoutWriter : public pugi::xml_writer {
public:
    // The writer does not own the file: SavePugi opens it and closes it after Finish.
    CLayoutWriter(std::FILE* f, bool bAscii) : m_f(f), m_bAscii(bAscii) { m_sOut.reserve(kPiece + 64); }

    void write(const void* pData, std::size_t nSize) override
    {
        // pugixml hands over its output in pieces that may end anywhere, even inside a tag or a
        // character. What must carry over is therefore in the members: the state, the half-read
        // character and the tail of the output.
        const char* p = static_cast<const char*>(pData);
        std::size_t i = 0;
        while (i < nSize) {
            // The run that needs nothing in this state, copied whole; then one byte that may.
            std::size_t j = i;
            // Without bAscii this is true for each byte, so UTF-8 is copied as it comes.
            auto plain = [&](char c) { return !(m_bAscii && static_cast<unsigned char>(c) >= 0x80); };
            // A run may hold no byte that Put would act on in this state, or a change of state
            // would be missed. Inside a tag there is no such run, and each byte goes through Put.
            if (m_nState == kContent)
                while (j < nSize && p[j] != '<' && p[j] != '\n' && plain(p[j]))
                    ++j;
            else if (m_nState == kQuote)
                while (j < nSize && p[j] != '"' && plain(p[j]))
                    ++j;
            else if (m_nState == kCdata)
                while (j < nSize && p[j] != '>')
                    ++j;
            m_sOut.append(p + i, j - i);
            if (j < nSize)
                Put(p[j++]);
            i = j;
        }
        if (m_sOut.size() >= kPiece)
            Drain(false);
    }
    // The rest to the file; false when a write failed.
    bool Finish()
    {
        // Has to come before fclose: up to 16 bytes are still held back after the last piece.
        Drain(true);
        return m_bOk;
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    // Between tags, inside a tag, inside a quoted attribute value and inside a CDATA section.
    enum State { kContent, kTag, kQuote, kCdata };

    // The last bytes stay unless bAll: the markup looked back on may go on in the next piece.
    void Drain(bool bAll)
    {
        // The longest text Put looks back for is "<![CDATA" with 8 bytes, so 16 are enough to find
        // it when it was cut between two pieces.
        const std::size_t nKeep = bAll ? 0 : std::min<std::size_t>(m_sOut.size(), 16);
        const std::size_t nWrite = m_sOut.size() - nKeep;
        // A failed write is remembered until Finish. The bytes are erased even then, which keeps
        // the buffer from growing through the rest of the document.
        if (nWrite != 0 && std::fwrite(m_sOut.data(), 1, nWrite, m_f) != nWrite)
            m_bOk = false;
        m_sOut.erase(0, nWrite);
    }
    void Put(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        // Every byte of a character beyond ASCII has the top bit set, so lead and following bytes
        // alike are taken here and none of them reaches the output directly. CDATA is left out,
        // since a character reference is not recognised there.
        if (u >= 0x80 && m_bAscii && m_nState != kCdata) {
            PutUtf8(u);
            return;
        }
        switch (m_nState) {
        case kContent:
            // Adds the CR alone; the LF follows with the append at the end of the function.
            if (c == '\n')
                m_sOut += '\r';
            else if (c == '<')
                m_nState = kTag;
            break;
        case kTag:
            // Inside quotes neither ">" nor " /" is markup. pugixml writes a quote within a value
            // as an entity, so the next plain one does end the value.
            if (c == '"') {
                m_nState = kQuote;
            } else if (c == '>') {
                m_nState = kContent;
                // For "<a />" the output ends in " /" when the ">" arrives. Erasing one byte at
                // the second last place takes out the blank and leaves "<a/" for the ">" to
                // follow.
                if (m_sOut.size() >= 2 && m_sOut.compare(m_sOut.size() - 2, 2, " /") == 0)
                    m_sOut.erase(m_sOut.size() - 2, 1);
            } else if (c == '[' && m_sOut.size() >= 8 && m_sOut.compare(m_sOut.size() - 8, 8, "<![CDATA") == 0) {
                // Reached at the second bracket of "<![CDATA[". At the first one the output ends
                // in "<!" and does not match.
                m_nState = kCdata;
            }
            break;
        case kQuote:
            if (c == '"')
                m_nState = kTag;
            break;
        case kCdata:
            // A ">" ends the section only after "]]"; any other one is text of the note.
            if (c == '>' && m_sOut.size() >= 2 && m_sOut.compare(m_sOut.size() - 2, 2, "]]") == 0)
                m_nState = kContent;
            break;
        }
        // Comes last, so that the comparisons above see the output as it was before this byte.
        m_sOut += c;
    }
    void PutUtf8(unsigned char u)
    {
        // The lead byte tells how many bytes follow and leaves its low bits as the start of the
        // code. For "é", the bytes C3 A9, one is pending with code 3, and then (3 << 6) | 0x29 is
        // 233, written as "&#233;".
        if (m_nPending == 0) {
            m_nPending = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
            m_nCode = u & (u >= 0xF0 ? 0x07 : u >= 0xE0 ? 0x0F : 0x1F);
            return;
        }
        m_nCode = (m_nCode << 6) | (u & 0x3F);
        if (--m_nPending != 0)
            return;
        // U+1F600 leaves v as 0xF600. Its upper ten bits make 0xD83D and its lower ten 0xDE00,
        // written as "&#55357;&#56832;".
        if (m_nCode > 0xFFFF) {
            const unsigned v = m_nCode - 0x10000;
            Reference(0xD800 + (v >> 10));
            Reference(0xDC00 + (v & 0x3FF));
        } else {
            Reference(m_nCode);
        }
    }
    void Reference(unsigned n)
    {
        // Appended to the output directly and not through Put, so the reference is not examined as
        // markup.
        m_sOut += "&#";
        m_sOut += std::to_string(n);
        m_sOut += ';';
    }

    std::FILE* m_f;
    bool m_bAscii;
    bool m_bOk = true;
    State m_nState = kContent;
    int m_nPending = 0;
    unsigned m_nCode = 0;
    std::string m_sOut;
};

// One element a line without indentation, as our files are laid out; with bDeclaration our
// declaration first.
void SavePugi(const pugi::xml_document& doc, const std::string& sPath, bool bDeclaration, bool bAscii)
{
    std::FILE* f = std::fopen(sPath.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + sPath);
    CLayoutWriter writer(f, bAscii);
    if (bDeclaration) {
        // Goes through the writer like the rest, which turns its line break into CR LF. The blank
        // before "?>" stays, because only " /" loses one. The terminating null is not part of the
        // count.
        static constexpr char szDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
        writer.write(szDecl, sizeof szDecl - 1);
    }
    // format_indent with an empty indent string puts each element on a new line with nothing
    // before it. pugixml's own declaration is turned off, as the one above replaces it or the file
    // has none.
    doc.save(writer, "", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    const bool bOk = writer.Finish();
    // fclose is the left operand, so the file is closed also when a write has failed before.
    if (std::fclose(f) != 0 || !bOk)
        throw std::runtime_error("pugixml could not save " + sPath);
}

// The task list as the host writes it (same fields, same omissions, same indentation).
template <typename Writer>
void WriteTaskJson(const CHostTaskTree& tree, TaskHandle h, Writer& w)
{
    // The handle must belong to a task of this tree, as the result of Find is used without a test.
    // The order of the calls below is the order of the keys in the file.
    const CHostTask& t = *tree.Find(h);
    auto key = [&w](const char* sz) { w.Key(sz, static_cast<rapidjson::SizeType>(std::strlen(sz))); };
    auto str = [&w](std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    // Empty texts, dates of 0 and numbers of 0 are left out together with their key. Title and id
    // are written in any case.
    auto text = [&](const char* szKey, std::string_view s) {
        if (!s.empty()) {
            key(szKey);
            str(s);
        }
    };
    auto date = [&](const char* szKey, time32_t tDate) {
        if (tDate) {
            key(szKey);
            str(FormatIsoDateTime(tDate));
        }
    };
    auto time = [&](const char* szKey, double d, int nUnits) {
        // A unit without an amount is kept: the object is left out only when both are 0.
        if (d != 0 || nUnits != 0) {
            key(szKey);
            w.StartObject();
            key("amount");
            w.Double(d);
            key("units");
            w.Int(nUnits);
            w.EndObject();
        }
    };
    w.StartObject();
    key("title");
    str(t.sTitle);
    key("id");
    w.Uint(t.nID);
    text("comments", t.sComments);
    text("status", t.sStatus);
    text("fileReference", t.sFileReference);
    // Tests whether a colour is set and not its value, so black is written too.
    if (t.color) {
        key("color");
        str(CHostTaskTree::FormatWebColor(*t.color));
    }
    if (t.nPriority) {
        key("priority");
        w.Int(t.nPriority);
    }
    if (t.nPercentDone) {
        key("percentDone");
        w.Int(t.nPercentDone);
    }
    time("timeEstimate", t.dTimeEstimate, t.nTimeEstimateUnits);
    time("timeSpent", t.dTimeSpent, t.nTimeSpentUnits);
    date("lastModified", t.tLastModified);
    date("doneDate", t.tDoneDate);
    date("startDate", t.tStartDate);
    date("dueDate", t.tDueDate);
    date("creationDate", t.tCreationDate);
    if (t.nPosition) {
        key("position");
        w.Int(t.nPosition);
    }
    if (t.bFlagged) {
        key("flagged");
        w.Bool(true);
    }
    text("createdBy", t.sCreatedBy);
    if (!t.allocatedTo.empty()) {
        key("allocatedTo");
        w.StartArray();
        for (std::string_view s : t.allocatedTo)
            str(s);
        w.EndArray();
    }
    text("allocatedBy", t.sAllocatedBy);
    text("category", t.sCategory);
    if (t.nRisk) {
        key("risk");
        w.Int(t.nRisk);
    }
    text("externalId", t.sExternalID);
    if (t.dCost != 0) {
        key("cost");
        w.Double(t.dCost);
    }
    text("dependency", t.sDependency);
    // One value other than 0 is enough to write the object, and then all four go into it.
    if (t.nRegularity || t.dwSpecific1 || t.dwSpecific2 || t.bRecalcFromDue) {
        key("recurrence");
        w.StartObject();
        key("regularity");
        w.Int(t.nRegularity);
        key("specific1");
        w.Uint(t.dwSpecific1);
        key("specific2");
        w.Uint(t.dwSpecific2);
        key("recalcFromDue");
        w.Bool(t.bRecalcFromDue);
        w.EndObject();
    }
    text("version", t.sVersion);
    if (!t.attributes.empty()) {
        key("attributes");
        w.StartObject();
        for (const auto& [sName, sValue] : t.attributes) {
            w.Key(sName.data(), static_cast<rapidjson::SizeType>(sName.size()));
            str(sValue);
        }
        w.EndObject();
    }
    if (t.hFirstChild) {
        key("subtasks");
        w.StartArray();
        // Calls itself once for each level of nesting, so the depth of the tree is also the depth
        // of the call stack here. Siblings are followed by their links, without recursion.
        for (TaskHandle hChild = t.hFirstChild; hChild; hChild = tree.Find(hChild)->hNextSibling)
            WriteTaskJson(tree, hChild, w);
        w.EndArray();
    }
    w.EndObject();
}

void WriteTaskListRapidJson(const CHostTaskTree& tree, const std::string& sPath)
{
    FILE* f = std::fopen(sPath.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + sPath);
    char buffer[1 << 16];
    // The stream works in the caller's buffer and does not own it or the file, so both must
    // outlive it.
    rapidjson::FileWriteStream stream(f, buffer, sizeof buffer);
    rapidjson::PrettyWriter<rapidjson::FileWriteStream> w(stream);
    w.SetIndent(' ', 2);
    w.StartObject();
    w.Key("projectName");
    w.String(tree.ProjectName().c_str());
    w.Key("tasks");
    w.StartArray();
    for (TaskHandle h = tree.GetFirstTask(0); h; h = tree.GetNextTask(h))
        WriteTaskJson(tree, h, w);
    w.EndArray();
    w.EndObject();
    // This line break enters the buffer after the writer has closed the root object. It needs the
    // Flush by hand, and that has to happen before fclose.
    stream.Put('\n');
    stream.Flush();
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + sPath);
}

// ---------------------------------------------------------------------------------------------
// The paths

struct Anchor {
    std::string sName;
    std::function<void()> work;
    std::string sOutput;  // the file it writes, for an export
    // The anchor writes exactly our bytes: checked once its runs are done.
    bool bSameBytes = false;
};

// An import has sInput set and an export sOutput, and bImport tells which file gives the size that
// peaks are divided by. The functions capture locals of RunSize by reference, so a PathSpec must
// not outlive that call.
struct PathSpec {
    std::string sName;
    bool bImport;
    std::string sInput;   // the file an import reads
    std::string sOutput;  // the file our export writes
    std::function<void()> ours;
    std::vector<Anchor> anchors;
};

// anchors and anchorSizes are filled in step: entry i of both belongs to the same anchor.
struct Measured {
    Sample ours;
    long long nSize = 0;  // file read or output written by ours
    std::vector<std::pair<std::string, Sample>> anchors;
    std::vector<long long> anchorSizes;
};

// Empty values have a meaning. No sizes become the defaults in ParseOptions, no paths select all
// of them, no sDir asks for a temporary folder, and a name in sWriteJson turns the run into
// writing that one file.
struct Options {
    std::vector<int> sizes;
    int nReps = 3;
    std::string sDir;
    std::string sWriteJson;
    int nWriteTasks = 10000;
    std::uint64_t nSeed = TaskListGeneratorOptions().nSeed;
    std::vector<std::string> paths;
    // Tasks of the whole-process runs; 0: none.
    int nWholeTasks = 200000;
    // The folder of the taskhost those runs start (default: this program's).
    std::string sHostDir;
};

std::string Seconds(const Sample& s)
{
    if (!s.bOk)
        return std::string("failed: ") + s.szError;
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.3f s", s.dSeconds);
    return sz;
}

std::string Ratio(double d)
{
    char sz[32];
    // Two decimals below 10 and one above: 3.5 becomes "3.50x" and 13.72 becomes "13.7x".
    std::snprintf(sz, sizeof sz, d < 10 ? "%.2fx" : "%.1fx", d);
    return sz;
}

std::string Megabytes(long long n)
{
    char sz[32];
    // Megabytes of a million bytes, not of 1024 * 1024.
    std::snprintf(sz, sizeof sz, "%.1f MB", static_cast<double>(n) / 1e6);
    return sz;
}

// "13.7x the file (637 MB)"
std::string PeakText(const Sample& s, double dSize, const char* szPer)
{
    if (!s.bOk)
        return "-";
    // dSize must not be 0; RunSize passes at least 1.
    return Ratio(static_cast<double>(s.nPeakBytes) / dSize) + szPer + " (" + Megabytes(s.nPeakBytes) + ")";
}

std::string TaskCount(int n)
{
    // Shortens only what divides evenly: 2000000 is "2M", 1500000 is "1500k" and 1234 stays as it
    // is.
    if (n % 1000000 == 0)
        return std::to_string(n / 1000000) + "M";
    if (n % 1000 == 0)
        return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

constexpr std::uint64_t kNoInputLimit = std::numeric_limits<std::uint64_t>::max();

bool Selected(const Options& options, const std::string& sPath)
{
    if (options.paths.empty())
        return true;
    // Any part of the name is enough, so "gan" selects both .gan import and .gan export. Case
    // matters.
    return std::any_of(options.paths.begin(), options.paths.end(),
                       [&](const std::string& s) { return sPath.find(s) != std::string::npos; });
}

std::map<std::string, Measured> RunSize(const Options& options, int nTasks, const std::string& sDir)
{
    const auto t0 = std::chrono::steady_clock::now();
    TaskListGeneratorOptions gen;
    gen.nTasks = nTasks;
    gen.nSeed = options.nSeed;
    const std::string sGenerated = sDir + "/generated.json";
    WriteAll(sGenerated, GenerateTaskList(gen));

    // The inputs: the generated list as the host writes it, and our own export of it.
    CHostTaskTree tree;
    // The list is loaded back from the file, so every export below starts from a tree made by the
    // host's own reader.
    LoadTaskListFile(sGenerated, tree, kNoInputLimit);
    const std::string sJson = sDir + "/tasks.json", sGan = sDir + "/tasks.gan", sMm = sDir + "/tasks.mm";
    SaveTaskListFile(tree, sJson);
    ExportWithPlugin("ganttconv", tree, sGan);
    ExportWithPlugin("mindmapconv", tree, sMm);
    // The XML anchors parse from memory and get their bytes here, outside the timing. Our imports
    // are given a path, so reading the file is part of their time.
    const std::string sGanBytes = ReadAll(sGan), sMmBytes = ReadAll(sMm);
    // simdjson reads a little beyond the end of the text and needs the spare bytes that this type
    // adds.
    const simdjson::padded_string paddedJson(ReadAll(sJson));
    // What the exports freed goes back to the system, so that the runs' children, which share
    // the parent's pages, have the machine's memory to themselves.
    ::malloc_trim(0);
    std::cout << "\n## " << TaskCount(nTasks) << " tasks: .json " << Megabytes(FileSize(sJson)) << ", .gan "
              << Megabytes(FileSize(sGan)) << ", .mm " << Megabytes(FileSize(sMm)) << " (prepared in "
              << Seconds(Sample{true, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()})
              << ")\n\n"
              << std::flush;

    // Each of these helpers returns the work for a child. It refers to the string passed in, so
    // that string must live until the last run. The document is made with new and left alone,
    // which keeps its destruction out of the time.
    auto pugiLoad = [](const std::string& sBytes) {
        return [&sBytes] {
            auto* pDoc = new pugi::xml_document;
            if (!pDoc->load_buffer(sBytes.data(), sBytes.size()))
                throw std::runtime_error("pugixml could not parse");
        };
    };
    auto libxmlRead = [](const std::string& sBytes) {
        return [&sBytes] {
            // Its tree takes about 15 times the file: on a machine without that much free it is
            // not started, instead of pushing everything else out of memory until it is ended.
            std::ifstream meminfo("/proc/meminfo");
            // Stays -1 when the line is not found, and then the check below is skipped and the
            // parser is tried. 13 is the length of "MemAvailable:".
            long long nAvailableKiB = -1;
            for (std::string sLine; std::getline(meminfo, sLine);)
                if (sLine.rfind("MemAvailable:", 0) == 0)
                    nAvailableKiB = std::atoll(sLine.c_str() + 13);
            // Asks for 16 times the input: 500 MB need about 8000 MB. The exception ends up in the
            // Sample of the child, so the table shows the reason in place of a time.
            const double dNeeded = 16.0 * static_cast<double>(sBytes.size());
            if (nAvailableKiB > 0 && dNeeded > 1024.0 * static_cast<double>(nAvailableKiB))
                throw std::runtime_error("not run: needs about " + Megabytes(static_cast<long long>(dNeeded)) +
                                         ", " + Megabytes(nAvailableKiB * 1024) + " available");
            if (!xmlReadMemory(sBytes.data(), static_cast<int>(sBytes.size()), "input.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_HUGE))
                throw std::runtime_error("libxml2 could not parse");
        };
    };
    auto importWith = [](const char* szPlugin, const std::string& sPath) {
        // The tree is never deleted, for the same reason as the pugixml document above.
        return [szPlugin, &sPath] { ImportWithPlugin(szPlugin, sPath, *new CHostTaskTree); };
    };

    // Each writer has a file of its own, so our output is still there for CompareFiles after the
    // anchor's runs.
    const std::string sOutGan = sDir + "/out-ours.gan", sOutMm = sDir + "/out-ours.mm";
    const std::string sOutJson = sDir + "/out-ours.json";
    const std::string sPugiGan = sDir + "/out-pugixml.gan", sPugiMm = sDir + "/out-pugixml.mm";
    const std::string sRapidJson = sDir + "/out-rapidjson.json";
    std::vector<PathSpec> specs;
    specs.push_back(
        {".gan import",
         true,
         sGan,
         "",
         importWith("ganttconv", sGan),
         {{"pugixml load_buffer", pugiLoad(sGanBytes), ""}, {"libxml2 xmlReadMemory", libxmlRead(sGanBytes), ""}}});
    specs.push_back(
        {".mm import",
         true,
         sMm,
         "",
         importWith("mindmapconv", sMm),
         {{"pugixml load_buffer", pugiLoad(sMmBytes), ""}, {"libxml2 xmlReadMemory", libxmlRead(sMmBytes), ""}}});
    specs.push_back({".gan export",
                     false,
                     "",
                     sOutGan,
                     [&] { ExportWithPlugin("ganttconv", tree, sOutGan); },
                     {{"pugixml build + save_file",
                       [&] {
                           // The document is local to the work, so unlike that of an import its
                           // destruction is part of the time.
                           pugi::xml_document doc;
                           BuildGanttDocument(tree, doc);
                           SavePugi(doc, sPugiGan, true, false);
                       },
                       sPugiGan, true}}});
    specs.push_back({".mm export",
                     false,
                     "",
                     sOutMm,
                     [&] { ExportWithPlugin("mindmapconv", tree, sOutMm); },
                     {{"pugixml build + save_file",
                       [&] {
                           pugi::xml_document doc;
                           BuildMindMapDocument(tree, doc);
                           // No declaration, and characters beyond ASCII as references. The .gan
                           // above has it the other way round.
                           SavePugi(doc, sPugiMm, false, true);
                       },
                       sPugiMm, true}}});
    specs.push_back({"JSON read",
                     true,
                     sJson,
                     "",
                     [&] { LoadTaskListFile(sJson, *new CHostTaskTree, kNoInputLimit); },
                     {{"simdjson dom parse",
                       [&] {
                           // The parser owns the parsed document and the element merely points
                           // into it. Leaving the parser alive keeps both out of the teardown, as
                           // with the other imports.
                           auto* pParser = new simdjson::dom::parser;
                           simdjson::dom::element doc;
                           if (auto error = pParser->parse(paddedJson).get(doc))
                               throw std::runtime_error(simdjson::error_message(error));
                       },
                       ""}}});
    specs.push_back(
        {"JSON write",
         false,
         "",
         sOutJson,
         [&] { SaveTaskListFile(tree, sOutJson); },
         {{"RapidJSON PrettyWriter to file", [&] { WriteTaskListRapidJson(tree, sRapidJson); }, sRapidJson}}});

    std::map<std::string, Measured> results;
    std::vector<std::string> checks;
    std::cout << "| path | ours | anchor | anchor time | time ratio | peak ours | peak anchor | peak ratio |\n"
              << "|---|---|---|---|---|---|---|---|\n";
    for (const PathSpec& spec : specs) {
        if (!Selected(options, spec.sName))
            continue;
        Measured& m = results[spec.sName];
        // Ours runs before the anchors, because its output file has to exist for the size on the
        // next line and for the comparison. Children write to the same disk, so the parent can
        // read what they left.
        m.ours = RunRepeated(spec.ours, options.nReps);
        m.nSize = spec.bImport ? FileSize(spec.sInput) : FileSize(spec.sOutput);
        const double dSize = static_cast<double>(std::max(1LL, m.nSize));
        const char* szPer = spec.bImport ? " the file" : " the output";
        // A path whose own run failed is reported, its anchors still run.
        for (const Anchor& anchor : spec.anchors) {
            Sample s = RunRepeated(anchor.work, options.nReps);
            m.anchors.emplace_back(anchor.sName, s);
            m.anchorSizes.push_back(anchor.sOutput.empty() ? m.nSize : FileSize(anchor.sOutput));
            // Compares the files of the last repetitions, and only when both sides succeeded. The
            // JSON anchor does not ask for it.
            if (anchor.bSameBytes && s.bOk && m.ours.bOk)
                checks.push_back(spec.sName + ", " + anchor.sName + ": " +
                                 CompareFiles(anchor.sOutput, spec.sOutput));
        }
        // One row for each anchor. The name of the path and our own numbers stand in the first row
        // alone.
        for (std::size_t i = 0; i < m.anchors.size(); ++i) {
            const Sample& a = m.anchors[i].second;
            // An export's peak is measured against its own output, an import's against the input.
            const double dAnchorSize = static_cast<double>(std::max(1LL, m.anchorSizes[i]));
            std::cout << "| " << (i == 0 ? spec.sName : "") << " | " << (i == 0 ? Seconds(m.ours) : "") << " | "
                      << m.anchors[i].first;
            if (!spec.bImport)
                std::cout << " (" << Megabytes(m.anchorSizes[i]) << " vs " << Megabytes(m.nSize) << ")";
            // Ours divided by the anchor: 0.5 s against 0.2 s shows 2.50x, and below 1 ours is the
            // faster one. A failure on either side gives "-".
            std::cout << " | " << Seconds(a) << " | "
                      << (m.ours.bOk && a.bOk ? Ratio(m.ours.dSeconds / a.dSeconds) : "-") << " | "
                      << (i == 0 ? PeakText(m.ours, dSize, szPer) : "") << " | " << PeakText(a, dAnchorSize, szPer)
                      << " | "
                      << (m.ours.bOk && a.bOk && a.nPeakBytes > 0
                              ? Ratio(static_cast<double>(m.ours.nPeakBytes) / static_cast<double>(a.nPeakBytes))
                              : "-")
                      << " |\n"
                      << std::flush;
        }
    }
    // Kept until now, because a line of text between the rows would end the table.
    if (!checks.empty())
        std::cout << "\n";
    for (const std::string& sCheck : checks)
        std::cout << "Output check: " << sCheck << "\n";
    return results;
}

const char kUsage[] =
    "usage: compare_bench [--sizes N,N,...] [--large] [--reps N] [--paths NAME,...] [--seed N] [--dir DIR]\n"
    "                     [--whole-process N] [--host-dir DIR]\n"
    "       compare_bench --write-json FILE [--tasks N] [--seed N]\n"
    "\n"
    "  --sizes    task counts to run, 10k and 100k by default (k and M suffixes allowed)\n"
    "  --large    run 1M tasks too (minutes, and several GB of memory)\n"
    "  --reps     runs of each path; the fastest counts (3)\n"
    "  --paths    only the paths whose name contains one of these (\".gan import,JSON\")\n"
    "  --dir      keep the generated and written files in DIR (default: a temporary folder, removed)\n"
    "  --whole-process  tasks of the whole-process runs of taskhost convert (200k; 0: none; the\n"
    "             path name \"whole process\" for --paths)\n"
    "  --host-dir  the folder of the taskhost of those runs, to compare builds (default: this program's)\n"
    "  --write-json  write one generated task list and stop\n";

int ParseCount(const std::string& s)
{
    std::size_t nEnd = 0;
    // nEnd is where the number stops: "1.5M" gives 1.5 and the suffix "M", together 1500000. Text
    // that does not start with a number makes stod throw, which main reports like the errors
    // thrown here.
    double d = std::stod(s, &nEnd);
    std::string sSuffix = s.substr(nEnd);
    if (sSuffix == "k" || sSuffix == "K")
        d *= 1000;
    else if (sSuffix == "M" || sSuffix == "m")
        d *= 1000000;
    else if (!sSuffix.empty())
        throw std::invalid_argument("bad count " + s);
    // Checked after the suffix is applied. A fraction that remains is cut off by the cast, so
    // "2.7" is 2.
    if (d < 1 || d > 10000000)
        throw std::invalid_argument("count out of range: " + s);
    return static_cast<int>(d);
}

std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    std::stringstream ss(s);
    // Empty items are skipped: "10k,,100k" gives two.
    for (std::string sItem; std::getline(ss, sItem, ',');)
        if (!sItem.empty())
            items.push_back(sItem);
    return items;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool bLarge = false;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        // Moves i on to the value, so the loop does not take it for an option. Each branch may
        // therefore call it once at most.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(sArg + " needs a value");
            return argv[++i];
        };
        if (sArg == "--sizes") {
            // Repeating --sizes adds to the list, while a second --paths replaces the first.
            for (const std::string& s : SplitList(next()))
                options.sizes.push_back(ParseCount(s));
        } else if (sArg == "--large") {
            bLarge = true;
        } else if (sArg == "--reps") {
            options.nReps = std::max(1, std::stoi(next()));
        } else if (sArg == "--paths") {
            options.paths = SplitList(next());
        } else if (sArg == "--seed") {
            options.nSeed = std::stoull(next());
        } else if (sArg == "--dir") {
            options.sDir = next();
        } else if (sArg == "--write-json") {
            options.sWriteJson = next();
        } else if (sArg == "--whole-process") {
            const std::string sCount = next();
            // "0" is taken before ParseCount, which refuses anything below 1.
            options.nWholeTasks = sCount == "0" ? 0 : ParseCount(sCount);
        } else if (sArg == "--host-dir") {
            options.sHostDir = next();
        } else if (sArg == "--tasks") {
            options.nWriteTasks = ParseCount(next());
        } else if (sArg == "--help" || sArg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            throw std::invalid_argument("unknown option " + sArg);
        }
    }
    // The defaults come after the loop, so that sizes given by the user replace them. --large then
    // adds a million at the end unless it is listed: with nothing else the sizes are 10000, 100000
    // and 1000000.
    if (options.sizes.empty())
        options.sizes = {10000, 100000};
    if (bLarge && std::find(options.sizes.begin(), options.sizes.end(), 1000000) == options.sizes.end())
        options.sizes.push_back(1000000);
    return options;
}

std::string FirstLine(const char* szFile, const char* szPrefix)
{
    std::ifstream in(szFile);
    for (std::string sLine; std::getline(in, sLine);)
        if (sLine.rfind(szPrefix, 0) == 0) {
            // Gives what follows the colon and its blanks, such as "16384 kB" from "MemTotal:
            // 16384 kB". A file that cannot be read or has no such line gives "?".
            std::size_t nColon = sLine.find(':');
            std::size_t nStart = sLine.find_first_not_of(" \t", nColon + 1);
            return nStart == std::string::npos ? "" : sLine.substr(nStart);
        }
    return "?";
}

void PrintMachine()
{
    char szDate[64];
    std::time_t tNow = std::time(nullptr);
    std::strftime(szDate, sizeof szDate, "%Y-%m-%d %H:%M", std::localtime(&tNow));
    // Printed because the dates in the .gan are local ones, so the output depends on the time
    // zone.
    const char* szTZ = std::getenv("TZ");
    std::cout << "# compare_bench " << szDate << "\n\n"
              << "machine: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, "
              << FirstLine("/proc/cpuinfo", "model name") << ", " << FirstLine("/proc/meminfo", "MemTotal")
              << " memory; TZ " << (szTZ ? std::string("\"") + szTZ + "\"" : std::string("unset")) << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
    // Outside the try block, as the rest of main needs it. Bad arguments end with 2 and the usage
    // text, a failure later on with 1.
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "compare_bench: " << e.what() << "\n" << kUsage;
        return 2;
    }
    // As taskhost runs the plug-ins: a UTF-8 system, set before anything is loaded.
    ::setenv(platform::CODEPAGE_ENVIRONMENT_VARIABLE, "65001", 1);
    // The inputs of the large sizes are beyond the host's default input limit (a .mm of a
    // million tasks is about 1.4 GB); the limit is a guard for users, not part of what is timed.
    HostOptions().nMaxInputSize = kNoInputLimit;
    try {
        // Ends here, before any folder is made or the parsers are set up.
        if (!options.sWriteJson.empty()) {
            TaskListGeneratorOptions gen;
            gen.nTasks = options.nWriteTasks;
            gen.nSeed = options.nSeed;
            WriteAll(options.sWriteJson, GenerateTaskList(gen));
            std::cout << "wrote " << options.sWriteJson << " (" << gen.nTasks << " tasks)\n";
            return 0;
        }
        // Called in the parent, so the children inherit libxml2 already set up and no run is
        // charged for it.
        xmlInitParser();
        std::string sDir = options.sDir;
        bool bRemove = false;
        if (sDir.empty()) {
            std::string sTemplate = (fs::temp_directory_path() / "compare_bench.XXXXXX").string();
            // mkdtemp writes the final name over the X characters, so it needs the string's own
            // writable buffer.
            if (!::mkdtemp(sTemplate.data()))
                throw std::runtime_error("cannot make a temporary folder");
            sDir = sTemplate;
            // Only the folder made here is removed at the end, not one the user named.
            bRemove = true;
        } else {
            fs::create_directories(sDir);
        }

        PrintMachine();
        std::cout << "times: fastest of " << options.nReps
                  << " runs, each in a forked child (the first the out-of-memory killer ends); peak: resident "
                     "memory the run added (VmHWM), over the file read (import) or the file written (export)\n";
        std::vector<std::pair<int, std::map<std::string, Measured>>> all;
        // --paths "whole process" alone runs no size's table.
        const bool bOnlyWhole = !options.paths.empty() &&
                                std::all_of(options.paths.begin(), options.paths.end(), [](const std::string& s) {
                                    return std::string("whole process").find(s) != std::string::npos;
                                });
        for (int nTasks : options.sizes)
            if (!bOnlyWhole)
                all.emplace_back(nTasks, RunSize(options, nTasks, sDir));
        if (!g_bPeakResetWorks)
            std::cout << "\nnote: the peak could not be reset in the children; peaks include what the parent had\n";

        // Scaling from each size to the next.
        for (std::size_t i = 1; i < all.size(); ++i) {
            const auto& [nFrom, from] = all[i - 1];
            const auto& [nTo, to] = all[i];
            std::cout << "\n## Scaling " << TaskCount(nFrom) << " -> " << TaskCount(nTo) << " tasks ("
                      << Ratio(static_cast<double>(nTo) / nFrom) << " the tasks)\n\n"
                      << "| path | ours | first anchor |\n|---|---|---|\n";
            for (const auto& [sPath, m] : to) {
                auto it = from.find(sPath);
                if (it == from.end())
                    continue;
                const Measured& f = it->second;
                // From 10k to 100k the tasks grow 10.0x. A path that goes from 0.05 s to 0.6 s
                // shows 12.0x and so grows faster than its input.
                std::cout << "| " << sPath << " | "
                          << (m.ours.bOk && f.ours.bOk ? Ratio(m.ours.dSeconds / f.ours.dSeconds) : "-") << " | ";
                if (!m.anchors.empty() && !f.anchors.empty() && m.anchors[0].second.bOk && f.anchors[0].second.bOk)
                    std::cout << Ratio(m.anchors[0].second.dSeconds / f.anchors[0].second.dSeconds);
                std::cout << " |\n";
            }
        }
        if (options.nWholeTasks > 0 && Selected(options, "whole process")) {
            WholeProcessOptions whole;
            whole.nTasks = options.nWholeTasks;
            whole.nReps = options.nReps;
            whole.nSeed = options.nSeed;
            whole.sDir = sDir;
            // The link /proc/self/exe is resolved to the program's real place, so the folder does
            // not depend on the working directory.
            whole.sProgramDir = !options.sHostDir.empty() ? options.sHostDir
                                                          : fs::canonical("/proc/self/exe").parent_path().string();
            RunWholeProcess(whole);
        }
        // Comes after the whole-process runs, which are given the same folder.
        if (bRemove)
            fs::remove_all(sDir);
    } catch (const std::exception& e) {
        std::cerr << "compare_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
