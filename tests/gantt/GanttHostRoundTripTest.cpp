// The built taskhost converting a JSON task list to .gan and back, as a person runs it: the
// JSON that comes back shows which fields a GanttProject file carries.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "TestPaths.h"

namespace {

using testhost::RunHost;
using testhost::RunResult;

// Dates are local: the host runs under Berlin time.
const char kZone[] = "TZ=Europe/Berlin";

TEST(GanttHostRoundTrip, JsonToGanAndBack)
{
    if (!std::filesystem::exists(testpaths::BinDir() / "taskhost"))
        GTEST_SKIP() << "taskhost not built";
    testpaths::ScratchDir dir;
    testpaths::WriteFile(dir.File("in.json"), R"({"projectName": "Shed",
 "tasks": [
  {"title": "Plan", "id": 1, "comments": "Measure <b>twice</b> & cut", "color": "#ff8000", "priority": 7,
   "percentDone": 40, "startDate": "2009-02-02T09:00:00+01:00", "dueDate": "2009-02-06T17:00:00+01:00",
   "allocatedTo": ["Anna", "Jörg"], "fileReference": "C:\\My Files\\plan 50%+.doc",
   "status": "Open", "category": "Wood", "cost": 12.5, "risk": 3, "flagged": true, "externalId": "X-1",
   "dependency": "2", "createdBy": "Zoë", "timeEstimate": {"amount": 3, "units": 2}, "version": "1.0",
   "subtasks": [
     {"title": "Buy wood", "id": 2, "priority": 2, "percentDone": 100, "startDate": "2009-02-06",
      "doneDate": "2009-02-09T12:00:00+01:00", "allocatedTo": ["Anna"]}
   ]},
  {"title": "Größe ☕", "id": 5, "priority": 4, "startDate": "2009-03-27", "dueDate": "2009-03-30"}
 ]})");
    RunResult r = RunHost(dir, "convert in.json plan.gan", kZone);
    ASSERT_EQ(r.nExit, 0) << r.sOut << r.sErr;
    r = RunHost(dir, "convert plan.gan back.json", kZone);
    ASSERT_EQ(r.nExit, 0) << r.sOut << r.sErr;

    // Carried: project name, nesting, title, notes, colour, link, priority in three bands (and
    // done as -1), percent, dates as local midnight with the end on the same working day, people
    // in their order, the dependency, the GanttProject id as external id. Not carried: status, category, cost, risk, flag, creator, time estimate, version, the host's own
    // external id; new ids are the host's.
    const nlohmann::json expected = nlohmann::json::parse(R"({
  "projectName": "Shed",
  "tasks": [
    {"title": "Plan", "id": 1, "comments": "Measure <b>twice</b> & cut", "color": "#ff8000",
     "fileReference": "C:\\My Files\\plan 50%+.doc", "priority": 8, "percentDone": 40,
     "startDate": "2009-02-02T00:00:00+01:00", "dueDate": "2009-02-06T00:00:00+01:00",
     "allocatedTo": ["Anna", "Jörg"], "externalId": "1", "dependency": "2",
     "subtasks": [
       {"title": "Buy wood", "id": 2, "priority": -1, "percentDone": 100,
        "startDate": "2009-02-06T00:00:00+01:00", "doneDate": "2009-02-09T00:00:00+01:00",
        "allocatedTo": ["Anna"], "externalId": "2"}
     ]},
    {"title": "Größe ☕", "id": 3, "priority": 5, "startDate": "2009-03-27T00:00:00+01:00",
     "dueDate": "2009-03-30T00:00:00+02:00", "externalId": "5"}
  ]
})");
    const nlohmann::json actual = nlohmann::json::parse(testpaths::ReadFile(dir.File("back.json")));
    EXPECT_EQ(actual, expected) << actual.dump(2);

    // The .gan itself is what GanttProject reads: UTF-8 with the default week in day-types.
    const std::string sGan = testpaths::ReadFile(dir.File("plan.gan"));
    EXPECT_NE(sGan.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(sGan.find("name=\"Gr\xC3\xB6\xC3\x9F"
                        "e \xE2\x98\x95\""),
              std::string::npos);
}

// The tasks of a task list in file order (depth first), without their subtasks.
void Flatten(const nlohmann::json& tasks, std::vector<nlohmann::json>& out)
{
    for (const nlohmann::json& task : tasks) {
        nlohmann::json own = task;
        own.erase("subtasks");
        out.push_back(own);
        if (task.contains("subtasks"))
            Flatten(task["subtasks"], out);
    }
}

TEST(GanttHostRoundTrip, TheExampleListKeepsNotesColoursDoneDatesDependenciesAndPeople)
{
    if (!std::filesystem::exists(testpaths::BinDir() / "taskhost"))
        GTEST_SKIP() << "taskhost not built";
    testpaths::ScratchDir dir;
    const std::filesystem::path example = std::filesystem::path(TASKCONV_EXAMPLES_DIR) / "plan.json";
    RunResult r = RunHost(dir, "convert " + testhost::Quote(example.string()) + " plan.gan", kZone);
    ASSERT_EQ(r.nExit, 0) << r.sOut << r.sErr;
    r = RunHost(dir, "convert plan.gan back.json", kZone);
    ASSERT_EQ(r.nExit, 0) << r.sOut << r.sErr;

    std::vector<nlohmann::json> before, after;
    Flatten(nlohmann::json::parse(testpaths::ReadFile(example))["tasks"], before);
    Flatten(nlohmann::json::parse(testpaths::ReadFile(dir.File("back.json")))["tasks"], after);
    ASSERT_EQ(after.size(), before.size());
    auto Field = [](const nlohmann::json& task, const char* szName) {
        return task.contains(szName) ? task[szName] : nlohmann::json();
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string sTitle = before[i]["title"];
        EXPECT_EQ(Field(after[i], "title"), before[i]["title"]);
        for (const char* szName : {"comments", "color", "allocatedTo", "dependency"})
            EXPECT_EQ(Field(after[i], szName), Field(before[i], szName)) << sTitle << ": " << szName;
        // GanttProject holds days: the done date comes back as the same local day.
        const nlohmann::json done = Field(before[i], "doneDate");
        if (done.is_null())
            EXPECT_TRUE(Field(after[i], "doneDate").is_null()) << sTitle;
        else
            EXPECT_EQ(Field(after[i], "doneDate").get<std::string>().substr(0, 10),
                      done.get<std::string>().substr(0, 10))
                << sTitle;
    }
}

TEST(GanttHostRoundTrip, AFailedImportLeavesTheTaskListAsItWas)
{
    if (!std::filesystem::exists(testpaths::BinDir() / "taskhost"))
        GTEST_SKIP() << "taskhost not built";
    testpaths::ScratchDir dir;
    testpaths::WriteFile(dir.File("broken.gan"), "<project><tasks><task name=\"A\"></project>");
    testpaths::WriteFile(dir.File("keep.json"), "{\"tasks\": []}");
    EXPECT_NE(RunHost(dir, "convert broken.gan keep.json", kZone).nExit, 0);
    EXPECT_EQ(testpaths::ReadFile(dir.File("keep.json")), "{\"tasks\": []}");
}

}  // namespace
