// A task list through the built reference host and the plug-in: .json -> .mm -> .json.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using nlohmann::json;

const char kTaskList[] = R"({
  "projectName": "Gartenhaus \u00fc \u20ac",
  "tasks": [
    {
      "title": "Plan \u65c5",
      "id": 7,
      "comments": "First line\r\n\r\n  indented <b>&amp;</b>\ttab\nlast ",
      "status": "Open",
      "fileReference": "C:\\plans\\shed.txt",
      "color": "#ff8000",
      "priority": 3,
      "percentDone": 40,
      "timeEstimate": {"amount": 2.5, "units": 3},
      "timeSpent": {"amount": 1.25, "units": 2},
      "lastModified": "2009-02-07T12:00:00Z",
      "doneDate": "2009-02-08T00:00:00Z",
      "startDate": "2009-02-02T00:00:00Z",
      "dueDate": "2009-02-10T00:00:00Z",
      "creationDate": "2009-01-01T00:00:00Z",
      "position": 2,
      "flagged": true,
      "createdBy": "Anna",
      "allocatedTo": ["Anna"],
      "category": "Wood",
      "risk": 4,
      "externalId": "EXT-9",
      "cost": 99.95,
      "dependency": "3",
      "recurrence": {"regularity": 2, "specific1": 4294967295, "specific2": 7, "recalcFromDue": true},
      "version": "1.2",
      "subtasks": [{"title": "Buy wood", "priority": 10, "percentDone": 30}]
    },
    {"title": "Paint", "priority": 7, "dependency": "7"}
  ]
})";

// What a mind map carries back: everything but the category; new ids, which the dependency on a
// task of the list follows; one that named no task of the list is left out rather than let it
// name one of the new ids.
const char kCarriedBack[] = R"({
  "projectName": "Gartenhaus \u00fc \u20ac",
  "tasks": [
    {
      "title": "Plan \u65c5",
      "id": 1,
      "comments": "First line\r\n\r\n  indented <b>&amp;</b>\ttab\nlast ",
      "status": "Open",
      "fileReference": "C:\\plans\\shed.txt",
      "color": "#ff8000",
      "priority": 3,
      "percentDone": 40,
      "timeEstimate": {"amount": 2.5, "units": 3},
      "timeSpent": {"amount": 1.25, "units": 2},
      "lastModified": "2009-02-07T12:00:00+00:00",
      "doneDate": "2009-02-08T00:00:00+00:00",
      "startDate": "2009-02-02T00:00:00+00:00",
      "dueDate": "2009-02-10T00:00:00+00:00",
      "creationDate": "2009-01-01T00:00:00+00:00",
      "position": 2,
      "flagged": true,
      "createdBy": "Anna",
      "allocatedTo": ["Anna"],
      "risk": 4,
      "externalId": "EXT-9",
      "cost": 99.95,
      "recurrence": {"regularity": 2, "specific1": 4294967295, "specific2": 7, "recalcFromDue": true},
      "version": "1.2",
      "subtasks": [{"title": "Buy wood", "id": 2, "priority": 10, "percentDone": 30}]
    },
    {"title": "Paint", "id": 3, "priority": 7, "dependency": "1"}
  ]
})";

// Seconds since 1970 of "yyyy-mm-dd", "yyyy-mm-ddThh:mm:ss" with "Z" or "+hh:mm"; a bare date
// or a time without offset counts as UTC, the zone these tests run the host in.
long long UtcSeconds(const json& date)
{
    const std::string s = date.get<std::string>();
    std::tm tm{};
    int nOffsetH = 0, nOffsetM = 0;
    char cSign = '+';
    const int nRead = std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &cSign, &nOffsetH, &nOffsetM);
    EXPECT_GE(nRead, 3) << s;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    long long nOffset = nRead == 9 ? (nOffsetH * 3600LL + nOffsetM * 60LL) * (cSign == '-' ? -1 : 1) : 0;
    return static_cast<long long>(timegm(&tm)) - nOffset;
}

// Dates are written in local time: fix the zone so the expected text holds everywhere.
int RunHost(const testpaths::ScratchDir& dir, const std::string& sArgs)
{
    return testhost::RunHost(dir, sArgs, "TZ=UTC").nExit;
}

TEST(FreeMindHost, TaskListThroughAMindMapAndBack)
{
    std::filesystem::path host = testpaths::BinDir() / "taskhost";
    std::filesystem::path plugin = testpaths::BinDir() / "mindmapconv.so";
    if (!std::filesystem::exists(host) || !std::filesystem::exists(plugin))
        GTEST_SKIP() << "taskhost or mindmapconv not built in " << testpaths::BinDir();

    testpaths::ScratchDir dir;
    testpaths::WriteFile(dir.File("in.json"), kTaskList);
    ASSERT_EQ(RunHost(dir, "convert '" + dir.File("in.json") + "' '" + dir.File("plan.mm") + "'"), 0);
    std::string sMap = testpaths::ReadFile(dir.File("plan.mm"));
    EXPECT_EQ(sMap.rfind("<map version=\"1.0.1\">", 0), 0u);
    ASSERT_EQ(RunHost(dir, "convert '" + dir.File("plan.mm") + "' '" + dir.File("out.json") + "'"), 0);
    EXPECT_EQ(json::parse(testpaths::ReadFile(dir.File("out.json"))), json::parse(kCarriedBack));

    // The same map read under a Western code page: the character it cannot hold becomes '?'.
    ASSERT_EQ(RunHost(dir, "--codepage 1252 import mindmapconv '" + dir.File("plan.mm") + "' -o '" +
                               dir.File("western.json") + "'"),
              0);
    json western = json::parse(testpaths::ReadFile(dir.File("western.json")));
    EXPECT_EQ(western["projectName"], "Gartenhaus \u00fc \u20ac");
    EXPECT_EQ(western["tasks"][0]["title"], "Plan ?");
}

// The tasks of a task list in file order (depth first), without their subtasks.
void Flatten(const json& tasks, std::vector<json>& out)
{
    for (const json& task : tasks) {
        json own = task;
        own.erase("subtasks");
        out.push_back(own);
        if (task.contains("subtasks"))
            Flatten(task["subtasks"], out);
    }
}

TEST(FreeMindHost, TheExampleListKeepsNotesColoursCreationAndDoneDates)
{
    std::filesystem::path host = testpaths::BinDir() / "taskhost";
    std::filesystem::path plugin = testpaths::BinDir() / "mindmapconv.so";
    if (!std::filesystem::exists(host) || !std::filesystem::exists(plugin))
        GTEST_SKIP() << "taskhost or mindmapconv not built in " << testpaths::BinDir();

    testpaths::ScratchDir dir;
    const std::filesystem::path example = std::filesystem::path(TASKCONV_EXAMPLES_DIR) / "plan.json";
    ASSERT_EQ(RunHost(dir, "convert " + testhost::Quote(example.string()) + " plan.mm"), 0);
    ASSERT_EQ(RunHost(dir, "convert plan.mm back.json"), 0);

    std::vector<json> before, after;
    Flatten(json::parse(testpaths::ReadFile(example))["tasks"], before);
    Flatten(json::parse(testpaths::ReadFile(dir.File("back.json")))["tasks"], after);
    ASSERT_EQ(after.size(), before.size());
    auto Field = [](const json& task, const char* szName) { return task.contains(szName) ? task[szName] : json(); };
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string sTitle = before[i]["title"];
        EXPECT_EQ(Field(after[i], "title"), before[i]["title"]);
        for (const char* szName : {"comments", "color", "priority"})
            EXPECT_EQ(Field(after[i], szName), Field(before[i], szName)) << sTitle << ": " << szName;
        // Dates are written in UTC here: compare the moments.
        for (const char* szName : {"creationDate", "doneDate", "lastModified", "startDate", "dueDate"}) {
            const json in = Field(before[i], szName), out = Field(after[i], szName);
            ASSERT_EQ(in.is_null(), out.is_null()) << sTitle << ": " << szName;
            if (!in.is_null()) {
                EXPECT_EQ(UtcSeconds(out), UtcSeconds(in)) << sTitle << ": " << szName;
            }
        }
    }
}

}  // namespace
