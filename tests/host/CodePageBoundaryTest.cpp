// Texts cross between the file's UTF-8 and the plug-ins' ANSI code page in the task-list file.
#include <gtest/gtest.h>

#include <string>

#include "CodePage.h"
#include "TaskListFile.h"

namespace {

// Reads one JSON task list under two ANSI code pages and checks the bytes the tree then holds and
// the JSON written back from it. Each test sets its code page before it touches a tree, because
// the same text gives other bytes under another page. The setting outlives a test, so TearDown
// puts it back to 0.
class CodePageBoundary : public ::testing::Test {
protected:
    void TearDown() override { platform::SetACPForTesting(0); }
};

// Windows-1252 has every character here but the cup, so that one alone decides bLostCharacters. An
// attribute's name is non-ASCII too, so keys must be converted as well as values.
const char* const kFile = R"({"projectName": "Café", "tasks": [{"title": "Zoë ☕", "allocatedTo": ["Jürgen"],)"
                          R"( "attributes": {"Größe": "3 m²"}}]})";

TEST_F(CodePageBoundary, Utf8SystemKeepsEveryCharacter)
{
    platform::SetACPForTesting(65001);
    CHostTaskTree tree;
    EXPECT_FALSE(ReadTaskList(kFile, "cp.json", tree).bLostCharacters);
    EXPECT_STREQ(tree.GetProjectName(), "Café");
    EXPECT_STREQ(tree.GetTaskTitle(1), "Zoë ☕");
    EXPECT_STREQ(tree.GetTaskAttribute(1, "Größe"), "3 m²");

    CHostTaskTree back;
    ReadTaskList(WriteTaskList(tree), "cp.json", back);
    EXPECT_EQ(*back.Find(1), *tree.Find(1));
}

TEST_F(CodePageBoundary, Windows1252SystemGetsItsBytesAndQuestionMarksForTheRest)
{
    platform::SetACPForTesting(1252);
    CHostTaskTree tree;
    EXPECT_TRUE(ReadTaskList(kFile, "cp.json", tree).bLostCharacters);
    EXPECT_STREQ(tree.GetProjectName(), "Caf\xE9");
    // U+2615 has no place in windows-1252.
    EXPECT_STREQ(tree.GetTaskTitle(1), "Zo\xEB ?");
    EXPECT_STREQ(tree.GetTaskAllocatedTo(1, 0), "J\xFCrgen");
    // The literal is split because e is a hex digit: unsplit, the escape would run on as \xDFe.
    EXPECT_STREQ(tree.GetTaskAttribute(1, "Gr\xF6\xDF"
                                          "e"),
                 "3 m\xB2");

    // What a plug-in sets in 1252 is written as UTF-8.
    tree.SetTaskComments(1, "na\xEFve \x80");
    std::string sJson = WriteTaskList(tree);
    EXPECT_NE(sJson.find("\"comments\": \"naïve €\""), std::string::npos) << sJson;
    // The cup was lost on reading, so writing cannot bring it back.
    EXPECT_NE(sJson.find("\"title\": \"Zoë ?\""), std::string::npos) << sJson;
}

TEST_F(CodePageBoundary, BytesThatAreNoUtf8UnderCodePage65001StillMakeAValidFile)
{
    platform::SetACPForTesting(65001);
    CHostTaskTree tree;
    // 0xFF occurs in no valid UTF-8 sequence.
    TaskHandle h = tree.NewTask("bad \xFF byte", 0);
    ASSERT_NE(h, 0u);
    std::string sJson = WriteTaskList(tree);
    CHostTaskTree back;
    EXPECT_NO_THROW(ReadTaskList(sJson, "bad.json", back)) << sJson;
    EXPECT_EQ(back.TaskCount(), 1u);
}

}  // namespace
