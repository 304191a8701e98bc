// The string-keyed hash map: the framework's hash, its iteration order, and plain map behaviour.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "StringHashMap.h"

using platform::CStringHashMap;
using platform::HashKey;
using platform::MAPPOS;

namespace {

std::vector<std::pair<std::string, int>> Entries(const CStringHashMap<int>& map)
{
    std::vector<std::pair<std::string, int>> v;
    MAPPOS pos = map.GetStartPosition();
    while (pos) {
        std::string sKey;
        int nValue = 0;
        map.GetNextAssoc(pos, sKey, nValue);
        v.emplace_back(sKey, nValue);
    }
    return v;
}

TEST(StringHashMap, HashKeyIsTimes33PlusSignedByte)
{
    struct Case {
        std::string sKey;
        std::uint32_t nHash;
    } const kCases[] = {
        {"", 0u},
        {"A", 65u},
        {"AB", 65u * 33u + 66u},
        {"Alice", 0x04D53D7Eu},
        // A byte above 0x7F counts as negative: 0xE9 is -23.
        {"\xE9", static_cast<std::uint32_t>(-23)},
        {"a\xE9", 97u * 33u - 23u},
        // Long keys wrap modulo 2^32.
        {"abcdefghijklmnop", 0x3A492B88u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(HashKey(c.sKey), c.nHash) << c.sKey;
}

TEST(StringHashMap, IteratesBucketsInOrderNewestFirstWithinABucket)
{
    // "A" (65) lies in bucket 14, "B" (66) in 15, "R" (82) in 14, "C" (67) in 16, "0" (48) in 14,
    // "D" (68) in 0; "AA" (65*33+65 = 2210) in 0.
    CStringHashMap<int> map;
    int n = 0;
    for (const char* sz : {"A", "B", "R", "C", "0", "D", "AA"})
        map[sz] = n++;
    const std::vector<std::pair<std::string, int>> kExpected = {{"AA", 6}, {"D", 5}, {"0", 4}, {"R", 2},
                                                                {"A", 0},  {"B", 1}, {"C", 3}};
    EXPECT_EQ(Entries(map), kExpected);
}

TEST(StringHashMap, ReplacingAValueKeepsItsPlaceAndRemovingUnlinks)
{
    CStringHashMap<int> map;
    map["A"] = 1;
    map["R"] = 2;
    map["0"] = 3;
    map.SetAt("R", 20);
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(Entries(map), (std::vector<std::pair<std::string, int>>{{"0", 3}, {"R", 20}, {"A", 1}}));

    EXPECT_TRUE(map.RemoveKey("R"));
    EXPECT_FALSE(map.RemoveKey("R"));
    EXPECT_EQ(Entries(map), (std::vector<std::pair<std::string, int>>{{"0", 3}, {"A", 1}}));
    EXPECT_TRUE(map.RemoveKey("0"));
    map["R"] = 4;
    EXPECT_EQ(Entries(map), (std::vector<std::pair<std::string, int>>{{"R", 4}, {"A", 1}}));

    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
}

TEST(StringHashMap, KeysCompareByteForByte)
{
    CStringHashMap<int> map;
    map["Ann"] = 1;
    map["ann"] = 2;
    map[""] = 3;
    int n = 0;
    EXPECT_TRUE(map.Lookup("Ann", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(map.Lookup("ann", n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(map.Lookup("", n));
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(map.Lookup("ANN", n));
    EXPECT_EQ(map.GetCount(), 3u);
}

TEST(StringHashMap, ManyKeysKeepTheOrderOfTheBuckets)
{
    // With thousands of keys every bucket holds a long chain; the order must still be bucket by
    // bucket, newest first, and every key must be found.
    CStringHashMap<int> map;
    std::vector<std::vector<std::string>> buckets(17);
    for (int i = 0; i < 5000; ++i) {
        std::string sKey = "person " + std::to_string(i);
        map[sKey] = i;
        buckets[HashKey(sKey) % 17].insert(buckets[HashKey(sKey) % 17].begin(), sKey);
    }
    std::vector<std::string> expected;
    for (const auto& b : buckets)
        expected.insert(expected.end(), b.begin(), b.end());
    std::vector<std::string> actual;
    for (const auto& e : Entries(map))
        actual.push_back(e.first);
    EXPECT_EQ(actual, expected);
    int n = -1;
    EXPECT_TRUE(map.Lookup("person 4321", n));
    EXPECT_EQ(n, 4321);
}

}  // namespace
