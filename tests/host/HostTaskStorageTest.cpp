// The compact parts a task is made of: texts, people, attributes and the blocks of tasks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "HostTaskTree.h"
#include "IdSet.h"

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

TEST(IdSet, AgreesWithASetWhereverTheIdsLie)
{
    // Dense ids, ids far above them (first in the table, then reached by the bits as the set
    // grows), the top id, repeats of each, in an order that mixes them.
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 1; i <= 3000; ++i)
        order.push_back(i * 7u % 3001u + 1);
    const std::uint32_t kFar[] = {70000, 100000, 200001, 250000, 1u << 31, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (std::size_t i = 0; i < std::size(kFar); ++i)
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(i * 400), kFar[i]);
    for (std::uint32_t i = 3002; i <= 6000; ++i)
        order.push_back(i);
    order.push_back(250000);  // already in, by now within the bits' reach
    order.push_back(250001);
    order.push_back(100000);

    CIdSet ids;
    std::set<std::uint32_t> model;
    for (std::uint32_t nID : order) {
        ASSERT_EQ(ids.Insert(nID), model.insert(nID).second) << nID;
        ASSERT_EQ(ids.size(), model.size());
    }
    for (std::uint32_t nID : {0u, 1u, 3001u, 3002u, 6000u, 6001u, 69999u, 70000u, 200000u, 200001u, 250001u,
                              0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        EXPECT_EQ(ids.Contains(nID), model.count(nID) == 1) << nID;
    for (std::uint32_t nID : model)
        ASSERT_TRUE(ids.Contains(nID)) << nID;
    std::vector<std::uint32_t> listed = ids.Ids();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, std::vector<std::uint32_t>(model.begin(), model.end()));

    ids.clear();
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(ids.Contains(1));
    EXPECT_FALSE(ids.Contains(0xFFFFFFFFu));
    EXPECT_TRUE(ids.Insert(0xFFFFFFFFu));
    EXPECT_TRUE(ids.Insert(1));
    EXPECT_EQ(ids.Ids().size(), 2u);
}

}  // namespace
