// One task list with every field set, through a GanttProject file and a mind map and back with
// the built host and plug-ins: per field, whether it comes back ("kept") or why the format
// cannot carry it. The README's list of what each format keeps is this table.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using nlohmann::json;

// Every field of the task-list file, set away from its default; times of day that are not
// midnight, ids that are not the ones an import gives, a done task below 100 percent, and a
// dependency on another task of the list.
const char kEveryField[] = R"({
  "projectName": "Garden shed",
  "tasks": [
    {"title": "Plan", "id": 10, "comments": "Measure <b>twice</b>\nthen cut", "status": "Open",
     "fileReference": "C:\\My Files\\plan.doc", "color": "#ff8000", "priority": 7, "percentDone": 40,
     "timeEstimate": {"amount": 2.5, "units": 68}, "timeSpent": {"amount": 1.25, "units": 72},
     "lastModified": "2009-02-07T12:00:00+00:00", "startDate": "2009-02-02T09:30:00+00:00",
     "dueDate": "2009-02-06T17:00:00+00:00", "creationDate": "2009-01-01T08:00:00+00:00", "position": 3,
     "flagged": true, "createdBy": "Zoe", "allocatedTo": ["Anna", "Jorg"], "allocatedBy": "Bea",
     "category": "Wood", "risk": 4, "externalId": "X-1", "cost": 12.5,
     "recurrence": {"regularity": 2, "specific1": 4294967295, "specific2": 7, "recalcFromDue": true},
     "version": "1.2", "attributes": {"Size": "L"},
     "subtasks": [
       {"title": "Buy wood", "id": 20, "percentDone": 60, "startDate": "2009-02-03T00:00:00+00:00",
        "doneDate": "2009-02-05T15:00:00+00:00", "priority": 2, "allocatedTo": ["Anna"]}
     ]},
    {"title": "Paint", "id": 30, "dependency": "10", "dueDate": "2009-02-13T00:00:00+00:00", "priority": 5}
  ]
})";

struct FieldRow {
    const char* szField;
    const char* szGan;  // "kept", or why a GanttProject file cannot carry the field
    const char* szMm;   // the same for a mind map
};

const char kKept[] = "kept";

const FieldRow kTable[] = {
    {"projectName", kKept, kKept},
    {"title", kKept, kKept},
    {"id", "the host gives imported tasks ids of its own", "the host gives imported tasks ids of its own"},
    {"comments", kKept, kKept},
    {"status", "GanttProject has no such field", kKept},
    {"fileReference", kKept, kKept},
    {"color", kKept, kKept},
    {"priority", "three levels: 0 to 3, 4 to 6, 7 and up come back as 2, 5 and 8; a done task as -1", kKept},
    {"percentDone", "a done task is 100 percent", kKept},
    {"timeEstimate", "GanttProject has no such field", kKept},
    {"timeSpent", "GanttProject has no such field", kKept},
    {"lastModified", "GanttProject has no such field", kKept},
    {"doneDate", "days only, without the time of day", kKept},
    {"startDate", "days only, without the time of day", kKept},
    {"dueDate", "days only, without the time of day", kKept},
    {"creationDate", "GanttProject has no such field", kKept},
    {"position", "GanttProject has no such field (the order of the tasks is kept)", kKept},
    {"flagged", "GanttProject has no such field", kKept},
    {"createdBy", "GanttProject has no such field", kKept},
    {"allocatedTo", kKept, kKept},
    {"allocatedBy", "the task-tree interface does not give it to an exporter",
     "the task-tree interface does not give it to an exporter"},
    {"category", "the task-tree interface does not give it to an exporter",
     "the task-tree interface does not give it to an exporter"},
    {"risk", "GanttProject has no such field", kKept},
    {"externalId", "it becomes the task's id in the file", kKept},
    {"cost", "not written", kKept},
    {"dependency", kKept, kKept},
    {"recurrence", "GanttProject has no such field", kKept},
    {"version", "GanttProject has no such field", kKept},
    {"attributes", "an importer cannot set named attributes", "an importer cannot set named attributes"},
    {"subtasks", kKept, kKept},
};

// The tasks of a list in tree order, each without its subtasks but with its number of them.
void Flatten(const json& tasks, std::vector<json>& out)
{
    for (const json& task : tasks) {
        json own = task;
        own.erase("subtasks");
        own["subtasks"] = task.contains("subtasks") ? task["subtasks"].size() : 0;
        out.push_back(own);
        if (task.contains("subtasks"))
            Flatten(task["subtasks"], out);
    }
}

json Field(const json& task, const std::string& sName) { return task.contains(sName) ? task[sName] : json(); }

// A dependency by meaning: the position of the task whose id it names, or its text.
json DependencyTarget(const std::vector<json>& tasks, const json& dependency)
{
    if (dependency.is_null())
        return dependency;
    for (std::size_t i = 0; i < tasks.size(); ++i)
        if (std::to_string(tasks[i]["id"].get<long long>()) == dependency.get<std::string>())
            return i;
    return dependency;
}

bool FieldKept(const json& before, const json& after, const std::string& sField)
{
    if (sField == "projectName")
        return Field(before, sField) == Field(after, sField);
    std::vector<json> in, out;
    Flatten(before["tasks"], in);
    Flatten(after["tasks"], out);
    if (in.size() != out.size())
        return false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (sField == "dependency") {
            if (DependencyTarget(in, Field(in[i], sField)) != DependencyTarget(out, Field(out[i], sField)))
                return false;
        } else if (Field(in[i], sField) != Field(out[i], sField)) {
            return false;
        }
    }
    return true;
}

// The table as the README shows it.
std::string TableText()
{
    std::string s = "| field | `.gan` | `.mm` |\n|---|---|---|\n";
    for (const FieldRow& row : kTable)
        s += std::string("| `") + row.szField + "` | " + row.szGan + " | " + row.szMm + " |\n";
    return s;
}

TEST(FormatRoundTripTable, EveryFieldIsKeptOrHasItsReason)
{
    if (!std::filesystem::exists(testpaths::BinDir() / "taskhost"))
        GTEST_SKIP() << "taskhost not built";
    testpaths::ScratchDir dir;
    testpaths::WriteFile(dir.File("every.json"), kEveryField);
    const json before = json::parse(kEveryField);

    // The table names every field the list has, and no other.
    std::vector<json> tasks;
    Flatten(before["tasks"], tasks);
    std::map<std::string, bool> fields{{"projectName", true}};
    for (const json& task : tasks)
        for (const auto& item : task.items())
            fields[item.key()] = true;
    std::map<std::string, bool> rows;
    for (const FieldRow& row : kTable)
        rows[row.szField] = true;
    EXPECT_EQ(rows, fields);

    for (const char* szFormat : {"gan", "mm"}) {
        const std::string sFile = std::string("every.") + szFormat;
        const std::string sBack = std::string("back-") + szFormat + ".json";
        testhost::RunResult r = testhost::RunHost(dir, "convert every.json " + sFile, "TZ=UTC");
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        r = testhost::RunHost(dir, "convert " + sFile + " " + sBack, "TZ=UTC");
        ASSERT_EQ(r.nExit, 0) << r.sErr;
        const json after = json::parse(testpaths::ReadFile(dir.File(sBack)));
        for (const FieldRow& row : kTable) {
            const std::string sClaim = std::string(szFormat) == "gan" ? row.szGan : row.szMm;
            EXPECT_EQ(FieldKept(before, after, row.szField), sClaim == kKept)
                << "." << szFormat << " " << row.szField << ": the table says \"" << sClaim << "\"\n"
                << after.dump(1);
        }
    }
}

TEST(FormatRoundTripTable, TheReadmeShowsTheTable)
{
    const std::string sReadme =
        testpaths::ReadFile(std::filesystem::path(TASKCONV_SOURCE_DIR) / "host" / "README.md");
    const std::string sBegin = "<!-- round-trip table: tests/host/FormatRoundTripTableTest.cpp -->\n";
    const std::string sEnd = "<!-- end of the round-trip table -->";
    const std::size_t nBegin = sReadme.find(sBegin);
    ASSERT_NE(nBegin, std::string::npos) << "host/README.md has no round-trip table";
    const std::size_t nFrom = nBegin + sBegin.size();
    const std::size_t nEnd = sReadme.find(sEnd, nFrom);
    ASSERT_NE(nEnd, std::string::npos);
    EXPECT_EQ(sReadme.substr(nFrom, nEnd - nFrom), TableText()) << "the table as it should read:\n" << TableText();
}

}  // namespace
