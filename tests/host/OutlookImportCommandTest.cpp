// taskhost import outlooktasks run as a person runs it, against the server library that a
// registry file names, with its profile in a scratch configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "HostRun.h"
#include "OkAtOnceDriver.h"
#include "TestPaths.h"

namespace {

using testpaths::ReadFile;
using testpaths::WriteFile;

using testhost::RunResult;

// Runs taskhost in dir with the registry and the configuration folder inside dir.
RunResult RunOutlookImport(const testpaths::ScratchDir& dir, const std::string& sArgs)
{
    return testhost::RunHost(dir, "import outlooktasks " + sArgs,
                             "TZ=UTC TASKCONV_SERVER_REGISTRY=servers.ini TASKHOST_CONFIG_DIR=config");
}

TEST(TaskHostOutlookImport, ImportsTheFolderOfTheRegisteredServerAndRemovesOnRequest)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("servers.ini"),
              "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    WriteFile(dir.File("folder.json"), R"({"tasks": [
        {"entryId": "E1", "subject": "write report", "importance": 2, "dueDate": "2024-07-01"},
        {"entryId": "E2", "subject": "Buy milk", "owner": "Anna", "categories": "Home"}]})");

    RunResult r = RunOutlookImport(dir, "--yes --from folder.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    // The relative registry is named with the file it stands for, and nothing else is said.
    EXPECT_EQ(r.sErr, "taskhost: the server registry servers.ini (TASKCONV_SERVER_REGISTRY) is " +
                          dir.File("servers.ini") + "\n");
    nlohmann::json doc = nlohmann::json::parse(r.sOut);
    ASSERT_EQ(doc["tasks"].size(), 2u);
    EXPECT_EQ(doc["tasks"][0]["title"], "Buy milk");
    EXPECT_EQ(doc["tasks"][0]["allocatedTo"], nlohmann::json::array({"Anna"}));
    EXPECT_EQ(doc["tasks"][1]["title"], "write report");
    EXPECT_EQ(doc["tasks"][1]["priority"], 10);
    EXPECT_EQ(doc["tasks"][1]["dueDate"], "2024-07-01T00:00:00+00:00");
    EXPECT_EQ(doc["tasks"][1]["externalId"], "E1");
    EXPECT_EQ(ReadFile(dir.File("config/taskhost.ini")), "[Importers\\Outlook]\nRemoveOutlookTasks=0\n");
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("folder.json")))["tasks"].size(), 2u);

    // --remove is stored and the imported tasks leave the folder.
    r = RunOutlookImport(dir, "--yes --remove --from folder.json -o tasks.json");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_EQ(r.sOut, "wrote tasks.json (2 tasks)\nremoved 2 tasks from folder.json\n");
    EXPECT_EQ(ReadFile(dir.File("config/taskhost.ini")), "[Importers\\Outlook]\nRemoveOutlookTasks=1\n");
    EXPECT_TRUE(nlohmann::json::parse(ReadFile(dir.File("folder.json")))["tasks"].empty());

    // With no server registered the list is empty and the import succeeds with no task.
    WriteFile(dir.File("servers.ini"), "");
    r = RunOutlookImport(dir, "--yes --keep");
    ASSERT_EQ(r.nExit, 0) << r.sErr;
    EXPECT_TRUE(nlohmann::json::parse(r.sOut)["tasks"].empty());
}

TEST(TaskHostOutlookImport, AFailingFolderIsShownAndTheImportFails)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("servers.ini"),
              "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    WriteFile(dir.File("broken.json"), R"({"tasks": 5})");
    RunResult r = RunOutlookImport(dir, "--yes --from broken.json -o tasks.json");
    EXPECT_EQ(r.nExit, 1);
    // Shown once: the import on OK does not ask the folder that failed again.
    const std::string sShown = "taskhost: Error: broken.json: ";
    ASSERT_NE(r.sErr.find(sShown), std::string::npos) << r.sErr;
    EXPECT_EQ(r.sErr.find(sShown, r.sErr.find(sShown) + 1), std::string::npos) << r.sErr;
    EXPECT_NE(r.sErr.find("taskhost: error: outlooktasks could not import its tasks"), std::string::npos) << r.sErr;
    EXPECT_FALSE(std::filesystem::exists(dir.File("tasks.json")));
}

TEST(TaskHostOutlookImport, WithoutATerminalOrYesTheDialogIsRefused)
{
    testpaths::ScratchDir dir;
    WriteFile(dir.File("servers.ini"),
              "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    WriteFile(dir.File("folder.json"), R"({"tasks": [{"entryId": "E1", "subject": "write report"}]})");
    RunResult r = RunOutlookImport(dir, "--remove --from folder.json -o tasks.json");
    EXPECT_EQ(r.nExit, 2);
    EXPECT_EQ(r.sOut, "");
    EXPECT_NE(r.sErr.find(
                  "taskhost: error: outlooktasks needs a terminal for its task selection dialog; use --yes to take all "
                  "tasks"),
              std::string::npos)
        << r.sErr;
    EXPECT_FALSE(std::filesystem::exists(dir.File("tasks.json")));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.File("folder.json")))["tasks"].size(), 1u);
}

}  // namespace

// A message box's text is the plug-in's and the server's, and a source is the person's: shown
// with their control characters as '?', like every outside text the host prints.
TEST(TaskHostOutlookImport, MessageBoxTextsAndSourcesAreShownWithoutControlCharacters)
{
    std::ostringstream err;
    WriteMessageBox(err, "cannot reach \x1b[2Jhost\nsecond line\x07", "Error");
    EXPECT_EQ(err.str(), "taskhost: Error: cannot reach ?[2Jhost\n  second line?\n");

    testpaths::ScratchDir dir;
    WriteFile(dir.File("servers.ini"),
              "[Outlook.Application]\nlibrary = " + (testpaths::BinDir() / "outlookserver.so").string() + "\n");
    RunResult r = RunOutlookImport(dir, "--yes --from " + testhost::Quote("bad\x1b[31m.json"));
    EXPECT_NE(r.nExit, 0);
    EXPECT_NE(r.sErr.find("bad?[31m.json"), std::string::npos) << r.sErr;
    EXPECT_EQ(r.sErr.find('\x1b'), std::string::npos) << r.sErr;
}
