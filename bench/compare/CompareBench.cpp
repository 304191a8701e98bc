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
#include <vector>

#include <libxml/parser.h>
#include <pugixml.hpp>
#include <rapidjson/filewritestream.h>
#include <rapidjson/prettywriter.h>
#include <simdjson.h>

#include "CodePage.h"
#include "HostTaskTree.h"
#include "IsoDate.h"
#include "TaskConversion.h"
#include "TaskListFile.h"
#include "TaskListGenerator.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------
// Runs in forked children

struct Sample {
    bool bOk = false;
    double dSeconds = 0;
    // Resident memory above what the child had when the run started.
    long long nPeakBytes = 0;
    char szError[240] = {};
};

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

bool g_bPeakResetWorks = true;

// A run that needs more memory than the machine has is the one the kernel's out-of-memory
// killer ends, not another process (an address-space limit would refuse the large virtual
// reservations that parsers make and never touch).
void VolunteerForTheOutOfMemoryKiller()
{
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
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::cout.flush();
    std::fflush(nullptr);
    // The files the runs before wrote reach the disk first: their dirty pages would otherwise
    // count as memory in use and be written back during this run.
    ::sync();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        Sample s;
        // Freed pages of the parent would otherwise be reused without showing in the peak.
        ::malloc_trim(0);
        VolunteerForTheOutOfMemoryKiller();
        const long long nBase = StatusKiB("VmRSS:");
        // "5" resets the high-water mark to the current resident size.
        bool bReset = false;
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            bReset = std::fputs("5", f) >= 0;
            bReset = std::fclose(f) == 0 && bReset;
        }
        try {
            const auto t0 = std::chrono::steady_clock::now();
            work();
            s.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            s.bOk = true;
        } catch (const std::exception& e) {
            std::snprintf(s.szError, sizeof s.szError, "%s", e.what());
        } catch (...) {
            std::snprintf(s.szError, sizeof s.szError, "unknown exception");
        }
        s.nPeakBytes = (StatusKiB("VmHWM:") - nBase) * 1024;
        if (!bReset)
            s.nPeakBytes = -s.nPeakBytes - 1;
        ssize_t n = ::write(fds[1], &s, sizeof s);
        ::_exit(n == static_cast<ssize_t>(sizeof s) ? 0 : 1);
    }
    ::close(fds[1]);
    Sample s;
    std::size_t nRead = 0;
    while (nRead < sizeof s) {
        ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&s) + nRead, sizeof s - nRead);
        if (n <= 0)
            break;
        nRead += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    if (nRead != sizeof s) {
        s = Sample();
        if (WIFSIGNALED(nStatus))
            std::snprintf(s.szError, sizeof s.szError, "ended by signal %d%s", WTERMSIG(nStatus),
                          WTERMSIG(nStatus) == SIGKILL ? " (out of memory?)" : "");
        else
            std::snprintf(s.szError, sizeof s.szError, "ended without a result");
    }
    if (s.nPeakBytes < 0) {
        g_bPeakResetWorks = false;
        s.nPeakBytes = -s.nPeakBytes - 1;
    }
    return s;
}

// The fastest of the repetitions and the highest peak.
Sample RunRepeated(const std::function<void()>& work, int nReps)
{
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
    if (!out.flush())
        throw std::runtime_error("cannot write " + sPath);
}

long long FileSize(const std::string& sPath)
{
    std::error_code ec;
    auto n = fs::file_size(sPath, ec);
    return ec ? 0 : static_cast<long long>(n);
}

// ---------------------------------------------------------------------------------------------
// The anchors' documents, built from the same tree through the same interface the converters
// read: the elements and attributes our exporters write today, in the same order.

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
    localtime_r(&t, &tm);
    char sz[48];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return sz;
}

// Days since 1970-01-01 of a calendar date.
long long DayNumber(const std::tm& tm)
{
    const int y = tm.tm_year + 1900 - (tm.tm_mon < 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int m = tm.tm_mon + 1;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long long>(era) * 146097 + doe - 719468;
}

// Monday to Friday from the start's local date to the end's, both included.
int WorkingDays(const std::tm& start, std::time_t tEnd)
{
    std::tm end{};
    localtime_r(&tEnd, &end);
    const long long nDays = DayNumber(end) - DayNumber(start) + 1;
    int nCount = 0;
    for (long long d = 0; d < nDays; ++d) {
        int nWeekday = static_cast<int>((start.tm_wday + d) % 7);
        if (nWeekday != 0 && nWeekday != 6)
            ++nCount;
    }
    return nCount;
}

std::string GanttLink(const std::string& sPath)
{
    if (sPath.empty())
        return sPath;
    std::string s = sPath.find(":\\") == 1 ? "file://" : "";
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

int MapGanttPriority(int n) { return n <= 3 ? 0 : n <= 6 ? 1 : 2; }

// Depth-first pre-order over the tree: fn(hTask, nDepth) for each task, parents before children.
template <typename Fn>
void WalkTree(const ITaskTree& tree, Fn fn)
{
    std::vector<TaskHandle> stack{tree.GetFirstTask(0)};
    while (!stack.empty()) {
        TaskHandle& hNext = stack.back();
        if (!hNext) {
            stack.pop_back();
            continue;
        }
        const TaskHandle h = hNext;
        hNext = tree.GetNextTask(h);
        fn(h, static_cast<int>(stack.size()) - 1);
        stack.push_back(tree.GetFirstTask(h));
    }
}

void BuildGanttDocument(const CHostTaskTree& tree, pugi::xml_document& doc)
{
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node project = doc.append_child("project");

    std::unordered_map<std::string, int> resourceIDs;
    std::vector<const std::string*> resourceNames;
    WalkTree(tree, [&](TaskHandle h, int) {
        for (int i = tree.GetTaskAllocatedToCount(h) - 1; i >= 0; --i) {
            auto [it, bNew] =
                resourceIDs.try_emplace(Text(tree.GetTaskAllocatedTo(h, i)), static_cast<int>(resourceIDs.size()));
            if (bNew)
                resourceNames.push_back(&it->first);
        }
    });
    pugi::xml_node resources = project.append_child("resources");
    for (const std::string* pName : resourceNames) {
        pugi::xml_node r = resources.append_child("resource");
        r.append_attribute("name") = pName->c_str();
        r.append_attribute("id") = resourceIDs[*pName];
        r.append_attribute("function") = "Default:0";
    }

    pugi::xml_node tasks = project.append_child("tasks");
    pugi::xml_node allocations = project.append_child("allocations");
    std::vector<pugi::xml_node> parents{tasks};
    WalkTree(tree, [&](TaskHandle h, int nDepth) {
        parents.resize(static_cast<std::size_t>(nDepth) + 1);
        pugi::xml_node task = parents.back().append_child("task");
        parents.push_back(task);
        const unsigned nID = tree.GetTaskID(h);
        task.append_attribute("id") = nID;
        task.append_attribute("name") = Text(tree.GetTaskTitle(h));
        if (const char* szColor = tree.GetTaskAttribute(h, "TEXTWEBCOLOR"); szColor && *szColor)
            task.append_attribute("color") = szColor;
        const std::time_t tStart = tree.GetTaskStartDate(h);
        const std::time_t tDue = tree.GetTaskDueDate(h, FALSE);
        const std::time_t tDone = tree.GetTaskDoneDate(h);
        if (tStart && (tDue || tDone)) {
            std::tm tm{};
            task.append_attribute("start") = LocalDate(tStart, tm).c_str();
            const std::time_t tEnd = tDone > tStart ? tDone : tDue > tStart ? tDue : 0;
            if (tEnd)
                task.append_attribute("duration") = WorkingDays(tm, tEnd);
        }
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
        for (int i = tree.GetTaskAllocatedToCount(h) - 1; i >= 0; --i) {
            pugi::xml_node a = allocations.append_child("allocation");
            a.append_attribute("task-id") = nID;
            a.append_attribute("resource-id") = resourceIDs[Text(tree.GetTaskAllocatedTo(h, i))];
            a.append_attribute("responsible") = "true";
            a.append_attribute("load") = "100.0";
            a.append_attribute("function") = "Default:0";
        }
    });

    pugi::xml_node columns = project.append_child("taskdisplaycolumns");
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
        const char* szEq = std::strchr(szPair, '=');
        week.append_attribute(std::string(szPair, szEq).c_str()) = szEq + 1;
    }
}

void AddMindMapAttribute(pugi::xml_node node, const char* szName, const char* szValue)
{
    pugi::xml_node a = node.append_child("attribute");
    a.append_attribute("NAME") = szName;
    a.append_attribute("VALUE") = szValue;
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
        parents.resize(static_cast<std::size_t>(nDepth) + 1);
        pugi::xml_node node = parents.back().append_child("node");
        parents.push_back(node);
        node.append_attribute("TEXT") = Text(tree.GetTaskTitle(h));
        node.append_attribute("MODIFIED") = static_cast<long long>(tree.GetTaskLastModified(h)) * 1000;
        const int nPriority = tree.GetTaskPriority(h, FALSE);
        if (tree.GetTaskDoneDate(h))
            node.append_child("icon").append_attribute("BUILTIN") = "button_ok";
        if (nPriority != 0)
            node.append_child("icon").append_attribute("BUILTIN") = ("full-" + std::to_string(nPriority)).c_str();
        const std::string sComments = Text(tree.GetTaskComments(h));
        if (!sComments.empty()) {
            pugi::xml_node note = node.append_child("richcontent");
            note.append_attribute("TYPE") = "NOTE";
            pugi::xml_node html = note.append_child("html");
            html.append_child("head");
            pugi::xml_node body = html.append_child("body");
            std::size_t nStart = 0;
            while (nStart <= sComments.size()) {
                std::size_t nEnd = std::min(sComments.find('\n', nStart), sComments.size());
                body.append_child("p").text() = (" " + sComments.substr(nStart, nEnd - nStart) + " ").c_str();
                nStart = nEnd + 1;
            }
            AddMindMapAttribute(node, "Comments", sComments.c_str());
        }
        int nUnits = 0;
        auto number = [&](const char* szName, long long n) {
            AddMindMapAttribute(node, szName, std::to_string(n).c_str());
        };
        auto fixed = [&](const char* szName, double d) {
            AddMindMapAttribute(node, szName, FormatFixed8(d).c_str());
        };
        AddMindMapAttribute(node, "TaskStatus", Text(tree.GetTaskStatus(h)));
        AddMindMapAttribute(node, "TaskFileReferencePath", Text(tree.GetTaskFileReferencePath(h)));
        fixed("TaskColor", static_cast<double>(tree.GetTaskColor(h)));
        number("TaskPercentDone", tree.GetTaskPercentDone(h, FALSE));
        fixed("TaskTimeEstimate", tree.GetTaskTimeEstimate(h, nUnits, FALSE));
        fixed("TaskTimeSpent", tree.GetTaskTimeSpent(h, nUnits, FALSE));
        number("TaskDueDate", tree.GetTaskDueDate(h, FALSE));
        number("TaskStartDate", tree.GetTaskStartDate(h));
        number("TaskPosition", tree.GetTaskPosition(h));
        number("TaskFlag", tree.IsTaskFlagged(h));
        AddMindMapAttribute(node, "TaskCreatedBy", Text(tree.GetTaskCreatedBy(h)));
        number("TaskCreationDate", tree.GetTaskCreationDate(h));
        number("TaskRisk", tree.GetTaskRisk(h, FALSE));
        AddMindMapAttribute(node, "TaskExternalID", Text(tree.GetTaskExternalID(h)));
        fixed("TaskCost", tree.GetTaskCost(h, FALSE));
        int nRegularity = 0;
        DWORD dw1 = 0, dw2 = 0;
        BOOL bRecalc = FALSE;
        tree.GetTaskRecurrence(h, nRegularity, dw1, dw2, bRecalc);
        number("nRegularity", nRegularity);
        number("dwSpecific1", static_cast<int>(dw1));
        number("dwSpecific2", static_cast<int>(dw2));
        number("bRecalcFromDue", bRecalc);
        AddMindMapAttribute(node, "TaskVersion", Text(tree.GetTaskVersion(h)));
        if (nDepth == 0) {
            node.append_attribute("POSITION") = bRight ? "right" : "left";
            bRight = !bRight;
        }
    });
}

// One element a line without indentation, as our files are laid out.
void SavePugi(const pugi::xml_document& doc, const std::string& sPath, bool bDeclaration)
{
    unsigned nFlags = pugi::format_indent | (bDeclaration ? 0u : pugi::format_no_declaration);
    if (!doc.save_file(sPath.c_str(), "", nFlags, pugi::encoding_utf8))
        throw std::runtime_error("pugixml could not save " + sPath);
}

// The task list as the host writes it (same fields, same omissions, same indentation).
template <typename Writer>
void WriteTaskJson(const CHostTaskTree& tree, TaskHandle h, Writer& w)
{
    const CHostTask& t = *tree.Find(h);
    auto key = [&w](const char* sz) { w.Key(sz, static_cast<rapidjson::SizeType>(std::strlen(sz))); };
    auto str = [&w](std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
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
};

struct PathSpec {
    std::string sName;
    bool bImport;
    std::string sInput;   // the file an import reads
    std::string sOutput;  // the file our export writes
    std::function<void()> ours;
    std::vector<Anchor> anchors;
};

struct Measured {
    Sample ours;
    long long nSize = 0;  // file read or output written by ours
    std::vector<std::pair<std::string, Sample>> anchors;
    std::vector<long long> anchorSizes;
};

struct Options {
    std::vector<int> sizes;
    int nReps = 3;
    std::string sDir;
    std::string sWriteJson;
    int nWriteTasks = 10000;
    std::uint64_t nSeed = TaskListGeneratorOptions().nSeed;
    std::vector<std::string> paths;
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
    std::snprintf(sz, sizeof sz, d < 10 ? "%.2fx" : "%.1fx", d);
    return sz;
}

std::string Megabytes(long long n)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.1f MB", static_cast<double>(n) / 1e6);
    return sz;
}

// "13.7x the file (637 MB)"
std::string PeakText(const Sample& s, double dSize, const char* szPer)
{
    if (!s.bOk)
        return "-";
    return Ratio(static_cast<double>(s.nPeakBytes) / dSize) + szPer + " (" + Megabytes(s.nPeakBytes) + ")";
}

std::string TaskCount(int n)
{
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
    LoadTaskListFile(sGenerated, tree, kNoInputLimit);
    const std::string sJson = sDir + "/tasks.json", sGan = sDir + "/tasks.gan", sMm = sDir + "/tasks.mm";
    SaveTaskListFile(tree, sJson);
    ExportWithPlugin("ganttconv", tree, sGan);
    ExportWithPlugin("mindmapconv", tree, sMm);
    const std::string sGanBytes = ReadAll(sGan), sMmBytes = ReadAll(sMm);
    const simdjson::padded_string paddedJson(ReadAll(sJson));
    // What the exports freed goes back to the system, so that the runs' children, which share
    // the parent's pages, have the machine's memory to themselves.
    ::malloc_trim(0);
    std::cout << "\n## " << TaskCount(nTasks) << " tasks: .json " << Megabytes(FileSize(sJson)) << ", .gan "
              << Megabytes(FileSize(sGan)) << ", .mm " << Megabytes(FileSize(sMm)) << " (prepared in "
              << Seconds(Sample{true, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()})
              << ")\n\n"
              << std::flush;

    auto pugiLoad = [](const std::string& sBytes) {
        return [&sBytes] {
            auto* pDoc = new pugi::xml_document;
            if (!pDoc->load_buffer(sBytes.data(), sBytes.size()))
                throw std::runtime_error("pugixml could not parse");
        };
    };
    auto libxmlRead = [](const std::string& sBytes) {
        return [&sBytes] {
            if (!xmlReadMemory(sBytes.data(), static_cast<int>(sBytes.size()), "input.xml", nullptr,
                               XML_PARSE_NONET | XML_PARSE_HUGE))
                throw std::runtime_error("libxml2 could not parse");
        };
    };
    auto importWith = [](const char* szPlugin, const std::string& sPath) {
        return [szPlugin, &sPath] { ImportWithPlugin(szPlugin, sPath, *new CHostTaskTree); };
    };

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
                           pugi::xml_document doc;
                           BuildGanttDocument(tree, doc);
                           SavePugi(doc, sPugiGan, true);
                       },
                       sPugiGan}}});
    specs.push_back({".mm export",
                     false,
                     "",
                     sOutMm,
                     [&] { ExportWithPlugin("mindmapconv", tree, sOutMm); },
                     {{"pugixml build + save_file",
                       [&] {
                           pugi::xml_document doc;
                           BuildMindMapDocument(tree, doc);
                           SavePugi(doc, sPugiMm, false);
                       },
                       sPugiMm}}});
    specs.push_back({"JSON read",
                     true,
                     sJson,
                     "",
                     [&] { LoadTaskListFile(sJson, *new CHostTaskTree, kNoInputLimit); },
                     {{"simdjson dom parse",
                       [&] {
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
    std::cout << "| path | ours | anchor | anchor time | time ratio | peak ours | peak anchor | peak ratio |\n"
              << "|---|---|---|---|---|---|---|---|\n";
    for (const PathSpec& spec : specs) {
        if (!Selected(options, spec.sName))
            continue;
        Measured& m = results[spec.sName];
        m.ours = RunRepeated(spec.ours, options.nReps);
        m.nSize = spec.bImport ? FileSize(spec.sInput) : FileSize(spec.sOutput);
        const double dSize = static_cast<double>(std::max(1LL, m.nSize));
        const char* szPer = spec.bImport ? " the file" : " the output";
        // A path whose own run failed is reported, its anchors still run.
        for (const Anchor& anchor : spec.anchors) {
            Sample s = RunRepeated(anchor.work, options.nReps);
            m.anchors.emplace_back(anchor.sName, s);
            m.anchorSizes.push_back(anchor.sOutput.empty() ? m.nSize : FileSize(anchor.sOutput));
        }
        for (std::size_t i = 0; i < m.anchors.size(); ++i) {
            const Sample& a = m.anchors[i].second;
            // An export's peak is measured against its own output, an import's against the input.
            const double dAnchorSize = static_cast<double>(std::max(1LL, m.anchorSizes[i]));
            std::cout << "| " << (i == 0 ? spec.sName : "") << " | " << (i == 0 ? Seconds(m.ours) : "") << " | "
                      << m.anchors[i].first;
            if (!spec.bImport)
                std::cout << " (" << Megabytes(m.anchorSizes[i]) << " vs " << Megabytes(m.nSize) << ")";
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
    return results;
}

const char kUsage[] =
    "usage: compare_bench [--sizes N,N,...] [--large] [--reps N] [--paths NAME,...] [--seed N] [--dir DIR]\n"
    "       compare_bench --write-json FILE [--tasks N] [--seed N]\n"
    "\n"
    "  --sizes    task counts to run, 10k and 100k by default (k and M suffixes allowed)\n"
    "  --large    run 1M tasks too (minutes, and several GB of memory)\n"
    "  --reps     runs of each path; the fastest counts (3)\n"
    "  --paths    only the paths whose name contains one of these (\".gan import,JSON\")\n"
    "  --dir      keep the generated and written files in DIR (default: a temporary folder, removed)\n"
    "  --write-json  write one generated task list and stop\n";

int ParseCount(const std::string& s)
{
    std::size_t nEnd = 0;
    double d = std::stod(s, &nEnd);
    std::string sSuffix = s.substr(nEnd);
    if (sSuffix == "k" || sSuffix == "K")
        d *= 1000;
    else if (sSuffix == "M" || sSuffix == "m")
        d *= 1000000;
    else if (!sSuffix.empty())
        throw std::invalid_argument("bad count " + s);
    if (d < 1 || d > 10000000)
        throw std::invalid_argument("count out of range: " + s);
    return static_cast<int>(d);
}

std::vector<std::string> SplitList(const std::string& s)
{
    std::vector<std::string> items;
    std::stringstream ss(s);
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
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(sArg + " needs a value");
            return argv[++i];
        };
        if (sArg == "--sizes") {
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
        } else if (sArg == "--tasks") {
            options.nWriteTasks = ParseCount(next());
        } else if (sArg == "--help" || sArg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            throw std::invalid_argument("unknown option " + sArg);
        }
    }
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
    const char* szTZ = std::getenv("TZ");
    std::cout << "# compare_bench " << szDate << "\n\n"
              << "machine: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, "
              << FirstLine("/proc/cpuinfo", "model name") << ", " << FirstLine("/proc/meminfo", "MemTotal")
              << " memory; TZ " << (szTZ ? std::string("\"") + szTZ + "\"" : std::string("unset")) << "\n";
}

}  // namespace

int main(int argc, char** argv)
{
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
        if (!options.sWriteJson.empty()) {
            TaskListGeneratorOptions gen;
            gen.nTasks = options.nWriteTasks;
            gen.nSeed = options.nSeed;
            WriteAll(options.sWriteJson, GenerateTaskList(gen));
            std::cout << "wrote " << options.sWriteJson << " (" << gen.nTasks << " tasks)\n";
            return 0;
        }
        xmlInitParser();
        std::string sDir = options.sDir;
        bool bRemove = false;
        if (sDir.empty()) {
            std::string sTemplate = (fs::temp_directory_path() / "compare_bench.XXXXXX").string();
            if (!::mkdtemp(sTemplate.data()))
                throw std::runtime_error("cannot make a temporary folder");
            sDir = sTemplate;
            bRemove = true;
        } else {
            fs::create_directories(sDir);
        }

        PrintMachine();
        std::cout << "times: fastest of " << options.nReps
                  << " runs, each in a forked child (the first the out-of-memory killer ends); peak: resident "
                     "memory the run added (VmHWM), over the file read (import) or the file written (export)\n";
        std::vector<std::pair<int, std::map<std::string, Measured>>> all;
        for (int nTasks : options.sizes)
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
                std::cout << "| " << sPath << " | "
                          << (m.ours.bOk && f.ours.bOk ? Ratio(m.ours.dSeconds / f.ours.dSeconds) : "-") << " | ";
                if (!m.anchors.empty() && !f.anchors.empty() && m.anchors[0].second.bOk && f.anchors[0].second.bOk)
                    std::cout << Ratio(m.anchors[0].second.dSeconds / f.anchors[0].second.dSeconds);
                std::cout << " |\n";
            }
        }
        if (bRemove)
            fs::remove_all(sDir);
    } catch (const std::exception& e) {
        std::cerr << "compare_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
