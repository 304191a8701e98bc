// The compact parts a task is made of: texts, people, attributes and the blocks of tasks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "HostTaskTree.h"

namespace {

TEST(TaskText, HoldsEveryLengthAroundTheInlineLimitAndSurvivesCopiesAndMoves)
{
    // Lengths on both sides of what fits inside the pointer, and one with a 0 inside.
    const std::vector<std::string> texts = {
        "", "a", "123456", "1234567", "12345678", std::string(300, 'x'), std::string("a\0b", 3)};
    for (const std::string& s : texts) {
        CTaskText text(s);
        EXPECT_EQ(text.View(), s);
        EXPECT_EQ(text.size(), s.size());
        EXPECT_EQ(text.empty(), s.empty());
        EXPECT_EQ(text.c_str()[s.size()], '\0') << s;

        CTaskText copy = text;
        EXPECT_EQ(copy, text);
        EXPECT_EQ(copy.View(), s);
        CTaskText moved = std::move(copy);
        EXPECT_EQ(moved.View(), s);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty

        // From longer to shorter and back, and from a part of its own text.
        for (const std::string& other : texts) {
            CTaskText t(s);
            t = std::string_view(other);
            EXPECT_EQ(t.View(), other);
        }
        CTaskText self(s);
        self = self.View().substr(s.size() / 2);
        EXPECT_EQ(self.View(), std::string_view(s).substr(s.size() / 2));
    }
}

TEST(TaskPeople, KeepsNamesInOrderThroughGrowthCopiesAndComparison)
{
    CTaskPeople people;
    EXPECT_TRUE(people.empty());
    EXPECT_EQ(people.begin(), people.end());
    const std::vector<std::string> names = {"Anna", "", "J\xF6rg", std::string(40, 'p'), "Anna"};
    for (const std::string& s : names)
        people.push_back(s);
    ASSERT_EQ(people.size(), names.size());
    std::vector<std::string> walked;
    for (std::string_view s : people)
        walked.emplace_back(s);
    EXPECT_EQ(walked, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(people[i], names[i]);
        EXPECT_EQ(people[i].data()[names[i].size()], '\0');
    }

    CTaskPeople assigned;
    assigned = names;
    EXPECT_EQ(assigned, people);
    CTaskPeople copy = people;
    EXPECT_EQ(copy, people);
    copy.push_back("x");
    EXPECT_FALSE(copy == people);
    // A name of the list itself added again.
    copy.push_back(copy[0]);
    EXPECT_EQ(copy[copy.size() - 1], "Anna");
    assigned = std::vector<std::string>();
    EXPECT_TRUE(assigned.empty());
    EXPECT_FALSE(assigned == people);
}

TEST(TaskAttributes, KeepNamesInTheMapsOrderWhetherSetOneByOneOrAllAtOnce)
{
    const std::map<std::string, std::string> map = {{"Phase", "Design"},
                                                    {"Cost centre", "CC-1"},
                                                    {"", "no name"},
                                                    {"\xE9t\xE9", ""},
                                                    {"Z", std::string(50, 'z')}};
    CTaskAttributes all;
    all = map;
    CTaskAttributes one;
    // Out of order, and each name set twice: the second value counts.
    for (auto it = map.rbegin(); it != map.rend(); ++it)
        one.Set(it->first, "first");
    for (const auto& [sName, sValue] : map)
        one.Set(sName, sValue);
    EXPECT_EQ(one, all);
    ASSERT_EQ(all.size(), map.size());
    auto it = map.begin();
    for (const auto& [sName, sValue] : all) {
        EXPECT_EQ(sName, it->first);
        EXPECT_EQ(sValue, it->second);
        EXPECT_STREQ(all.Find(sName), it->second.c_str());
        ++it;
    }
    EXPECT_EQ(all.Find("phase"), nullptr);
    EXPECT_EQ(CTaskAttributes().Find(""), nullptr);
    CTaskAttributes copy = all;
    copy.Set("Phase", "Build");
    EXPECT_STREQ(copy.Find("Phase"), "Build");
    EXPECT_STREQ(all.Find("Phase"), "Design");
    all = std::map<std::string, std::string>();
    EXPECT_TRUE(all.empty());
}

TEST(HostTaskTree, TasksKeepTheirPlaceAndValuesAcrossManyBlocks)
{
    CHostTaskTree tree;
    TaskHandle hFirst = tree.NewTask("first", 0);
    const char* szFirstTitle = tree.GetTaskTitle(hFirst);
    tree.AddTaskAllocatedTo(hFirst, "Anna");
    const char* szFirstPerson = tree.GetTaskAllocatedTo(hFirst, 0);
    for (int i = 0; i < 1000; ++i) {
        TaskHandle h = tree.NewTask(("task " + std::to_string(i)).c_str(), i % 2 ? hFirst : 0);
        ASSERT_NE(h, 0u);
        tree.SetTaskComments(h, std::string(static_cast<std::size_t>(i % 20), 'c').c_str());
    }
    // What the plug-ins were given stays where it was as the tree grows.
    EXPECT_EQ(tree.GetTaskTitle(hFirst), szFirstTitle);
    EXPECT_EQ(tree.GetTaskAllocatedTo(hFirst, 0), szFirstPerson);
    EXPECT_STREQ(szFirstPerson, "Anna");
    EXPECT_EQ(tree.TaskCount(), 1001u);
    EXPECT_STREQ(tree.GetTaskTitle(1001), "task 999");
    EXPECT_STREQ(tree.GetTaskComments(1001), std::string(19, 'c').c_str());
    EXPECT_STREQ(tree.GetTaskTitle(tree.GetFirstTask(hFirst)), "task 1");

    // Attributes exist only where set, and compare by value.
    EXPECT_TRUE(tree.Find(2)->attributes.empty());
    tree.Find(2)->attributes.Set("a", "1");
    EXPECT_STREQ(tree.GetTaskAttribute(2, "a"), "1");
    CHostTask copy = *tree.Find(2);
    EXPECT_EQ(copy, *tree.Find(2));
    copy.attributes.Set("a", "2");
    EXPECT_FALSE(copy == *tree.Find(2));

    tree.Clear();
    EXPECT_EQ(tree.TaskCount(), 0u);
    EXPECT_EQ(tree.Find(1), nullptr);
    EXPECT_EQ(tree.NewTask("again", 0), 1u);
}

}  // namespace
