// A recording tree's tasks as one line each, so a test can state what an import produced in a
// form that reads like the project file: nesting by indentation, then the values that came in.
#pragma once

#include <ctime>
#include <map>
#include <string>

#include "RecordingTaskTree.h"

// "yyyy-mm-dd" of a time value in local time, with " hh:mm" added when it is not midnight.
inline std::string LocalDay(time32_t t)
{
    std::time_t tt = t;
    std::tm tmLocal{};
    localtime_r(&tt, &tmLocal);
    char buf[32];
    std::strftime(buf, sizeof buf, tmLocal.tm_hour || tmLocal.tm_min ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &tmLocal);
    return buf;
}

// One line per task in creation order:
//   <two spaces per level>title #externalId start..due (or start..done!) percent% pN
//   [<-#predecessor's externalId] {people} notes="..." link="..."
// where parts without a value are left out. A dependency names its task by the host's id; one
// that names no task of the tree is shown as its text, <-text.
inline std::string DescribeTree(const CRecordingTaskTree& tree)
{
    std::map<std::string, TaskHandle> byHostID;
    for (TaskHandle h : tree.AllTasks())
        byHostID.emplace(std::to_string(tree.Task(h).id), h);
    std::string s;
    for (TaskHandle h : tree.AllTasks()) {
        const RecordedTask& t = tree.Task(h);
        int nDepth = 0;
        for (TaskHandle p = t.hParent; p; p = tree.Task(p).hParent)
            ++nDepth;
        std::string sLine(2 * nDepth, ' ');
        sLine += (t.title ? *t.title : "(null)") + " #" + (t.externalId ? *t.externalId : "");
        if (t.startDate || t.dueDate || t.doneDate) {
            sLine += " " + (t.startDate ? LocalDay(t.startDate) : std::string()) + "..";
            if (t.doneDate)
                sLine += LocalDay(t.doneDate) + "!";
            else if (t.dueDate)
                sLine += LocalDay(t.dueDate);
        }
        sLine += " " + std::to_string(t.percentDone) + "% p" + std::to_string(t.priority);
        if (!t.dependency.empty()) {
            auto it = byHostID.find(t.dependency);
            const RecordedTask* pNamed = it == byHostID.end() ? nullptr : &tree.Task(it->second);
            sLine += " <-" + (pNamed ? "#" + pNamed->externalId.value_or("") : t.dependency);
        }
        if (!t.allocatedTo.empty()) {
            sLine += " {";
            for (std::size_t i = 0; i < t.allocatedTo.size(); ++i)
                sLine += (i ? ", " : "") + t.allocatedTo[i];
            sLine += "}";
        }
        if (t.comments && !t.comments->empty())
            sLine += " notes=" + CRecordingTaskTree::Quote(t.comments->c_str());
        if (t.fileRef && !t.fileRef->empty())
            sLine += " link=" + CRecordingTaskTree::Quote(t.fileRef->c_str());
        s += sLine + "\n";
    }
    return s;
}
