// The shared element names: one text per spelling, lookups that enter nothing, and a table that
// goes with the last element, also while other threads build and tear down trees.
#include "XmlNameTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XmlDocument.h"
#include "XmlElement.h"

namespace {

TEST(XmlNameTableTest, SpellingsAreKeptAndLookupsEnterNothing)
{
    CXmlElement root(nullptr, "root");
    CXmlElement* pFirst = root.AddItem("Task", "1");
    CXmlElement* pSecond = root.AddItem("task", "2");
    CXmlElement* pThird = root.AddItem("Task", "3");
    // One chain, each member with its own spelling; equal spellings share one text.
    EXPECT_EQ(pFirst->GetSibling(), pSecond);
    EXPECT_EQ(pFirst->Name(), "Task");
    EXPECT_EQ(pSecond->Name(), "task");
    EXPECT_EQ(&pFirst->Name(), &pThird->Name());

    const std::size_t nNames = CXmlNameTable::GetNameCount();
    struct CCase {
        const char* szName;
        bool bFound;
    };
    for (const CCase& c : {CCase{"TASK", true}, CCase{"tAsK", true}, CCase{"task", true}, CCase{"Tasks", false},
                           CCase{"", false}, CCase{"never-seen", false}}) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(root.GetItem(c.szName), c.bFound ? pFirst : nullptr);
        EXPECT_EQ(pSecond->NameMatches(c.szName), c.bFound ? TRUE : FALSE);
        EXPECT_EQ(root.FindItem(c.szName, "3", TRUE), c.bFound ? pThird : nullptr);
    }
    EXPECT_EQ(CXmlNameTable::GetNameCount(), nNames);
}

TEST(XmlNameTableTest, TheTableGoesWithTheLastElementPooledOrNot)
{
    if (CXmlNameTable::GetUserCount() != 0)
        GTEST_SKIP() << "elements of another test are alive";
    {
        CXmlDocument doc("plan");
        CXmlElement* pTask = doc.Root()->AddItem("task");
        pTask->AddItem("id", "1", XIT_ATTRIBUTE);
        // The pool's last element gone, the embedded root still needs its name.
        ASSERT_TRUE(doc.Root()->RemoveItem(pTask));
        delete pTask;
        EXPECT_EQ(CXmlElement::GetPoolUsedCount(), 0u);
        EXPECT_EQ(doc.Root()->Name(), "plan");
        EXPECT_GT(CXmlNameTable::GetNameCount(), 0u);
    }
    EXPECT_EQ(CXmlNameTable::GetUserCount(), 0u);
    EXPECT_EQ(CXmlNameTable::GetNameCount(), 0u);

    // Only elements that stand alone hold the table: an item taken out of its tree holds it for
    // itself and its own items once that tree is gone, and gives it to the tree it joins.
    CXmlElement* pKept = nullptr;
    {
        CXmlDocument doc("plan");
        pKept = doc.Root()->AddItem("task");
        pKept->AddItem("id", "1", XIT_ATTRIBUTE);
        EXPECT_EQ(CXmlNameTable::GetUserCount(), 1u);
        ASSERT_TRUE(doc.Root()->RemoveItem(pKept));
        EXPECT_EQ(CXmlNameTable::GetUserCount(), 2u);
    }
    EXPECT_EQ(pKept->Name(), "task");
    EXPECT_EQ(pKept->GetItem("ID")->Name(), "id");
    {
        CXmlElement other(nullptr, "other");
        EXPECT_EQ(other.AddItem(pKept), pKept);
        EXPECT_EQ(CXmlNameTable::GetUserCount(), 1u);
        EXPECT_EQ(other.GetItem("TASK")->GetItemValue("Id"), "1");
    }
    EXPECT_EQ(CXmlNameTable::GetUserCount(), 0u);
    EXPECT_EQ(CXmlNameTable::GetNameCount(), 0u);

    // A table made again after that works as the first.
    CXmlElement again(nullptr, "Again");
    EXPECT_EQ(again.Name(), "Again");
    EXPECT_TRUE(again.NameMatches("AGAIN"));
}

TEST(XmlNameTableTest, ManyDistinctNamesFillSeveralSegments)
{
    // Far more names than the first segment and the first slot table hold.
    auto pRoot = std::make_unique<CXmlElement>(nullptr, "r");
    constexpr int kNames = 20000;
    for (int i = 0; i < kNames; ++i)
        pRoot->AddItem(("Name" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < kNames; i += 997) {
        const std::string sUpper = "NAME" + std::to_string(i);
        const CXmlElement* pXI = pRoot->GetItem(sUpper.c_str());
        ASSERT_NE(pXI, nullptr) << sUpper;
        EXPECT_EQ(pXI->Name(), "Name" + std::to_string(i));
        EXPECT_EQ(pXI->GetValue(), std::to_string(i));
    }
    EXPECT_EQ(pRoot->GetItem("Name20000"), nullptr);
}

TEST(XmlNameTableTest, ThreadsBuildAndTearDownTreesTogether)
{
    // Each thread enters shared and own names while the others read, free and make the table
    // again; the sanitizer build shows a name read after it was freed.
    auto work = [](int nThread) {
        for (int nRound = 0; nRound < 30; ++nRound) {
            CXmlElement root(nullptr, "root");
            for (int i = 0; i < 300; ++i) {
                CXmlElement* pTask = root.AddItem("task");
                pTask->AddItem("ID", i, XIT_ATTRIBUTE);
                pTask->AddItem(("own" + std::to_string(nThread) + "_" + std::to_string(i % 50)).c_str(), "x");
            }
            const CXmlElement* pTask = root.GetItem("TASK");
            const std::string sOwn = "OWN" + std::to_string(nThread) + "_0";
            const std::string sOther = "own" + std::to_string((nThread + 1) % 6) + "_0";
            if (!pTask || pTask->GetItemValueI("id") != 0 || !pTask->GetItem(sOwn.c_str()) ||
                pTask->GetItem(sOther.c_str()))
                return false;
        }
        return true;
    };
    std::vector<int> aOk(6, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < 6; ++n)
        threads.emplace_back([&aOk, &work, n] { aOk[n] = work(n) ? 1 : 0; });
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(aOk[n], 1) << "thread " << n;
}

}  // namespace
