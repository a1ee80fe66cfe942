/*
 * Tests a hash table and a hash set that chain colliding entries. A key is reduced to a word and
 * the word to a bucket; a new entry goes to the front of its chain, and iteration goes through the
 * buckets in rising order. Order is therefore predictable, and the tests pin it, also after
 * removals.
 */
#include "engine/foundation/core/HashTable.h"

#include <gtest/gtest.h>

#include <vector>

using Fm3::HashSet;
using Fm3::HashTable;
using Fm3::String;

TEST(HashTable, BucketFunction)
{
    // Both names have eight characters and share a bucket: the word of a String is its length, as
    // the iteration test also assumes, so texts of equal length collide.
    EXPECT_EQ(Fm3::HashBucket(Fm3::HashKeyWord(String("Fm3.Node")), 256), 241);
    EXPECT_EQ(Fm3::HashBucket(Fm3::HashKeyWord(String("Fm3.Bone")), 256), 241);
    EXPECT_EQ(Fm3::HashBucket(Fm3::HashKeyWord(reinterpret_cast<void*>(256 * 7)), 256), 0);
    EXPECT_EQ(Fm3::HashBucket(0, 128), 0);
}

TEST(HashTable, DuplicateInsertKeepsFirstValue)
{
    HashTable<String, int> t(256);
    EXPECT_TRUE(t.Insert("a", 1));
    // A second insert under the same key reports false and leaves the stored 1 alone; it is no way
    // to update a value.
    EXPECT_FALSE(t.Insert("a", 2));
    EXPECT_EQ(t.GetQuantity(), 1);
    ASSERT_NE(t.Find("a"), nullptr);
    EXPECT_EQ(*t.Find("a"), 1);
    EXPECT_EQ(t.Find("b"), nullptr);
    EXPECT_STREQ(t.GetKeyTypeName().GetText(), "String");
    EXPECT_STREQ(t.GetValueTypeName().GetText(), "int");
    String key("a");
    // The untyped lookup takes the address of a key and returns a bare pointer, so the caller must
    // know both types.
    EXPECT_EQ(*static_cast<int*>(t.FindValue(&key)), 1);
}

TEST(HashTable, IterationFollowsBucketsNewestFirst)
{
    HashTable<String, int> t(256);
    // x and y share the length-1 bucket; zz (length 2) lands in a lower bucket.
    ASSERT_LT(Fm3::HashBucket(2, 256), Fm3::HashBucket(1, 256));
    t.Insert("x", 1);
    t.Insert("y", 2);
    t.Insert("zz", 3);
    std::vector<std::string> order;
    String key;
    for (int* v = t.GetFirst(&key); v; v = t.GetNext(&key))
        order.push_back(key.GetText());
    // "zz" sits in the lower bucket and comes first; "y" precedes "x" because it was inserted
    // later into their common chain.
    EXPECT_EQ(order, (std::vector<std::string>{"zz", "y", "x"}));
}

TEST(HashTable, RemoveKeepsChainOrder)
{
    HashTable<int, int> t(1); // a single bucket: one chain
    for (int i = 0; i < 5; ++i)
        t.Insert(i, i * 10);  // chain order: 4 3 2 1 0
    EXPECT_TRUE(t.Remove(4)); // head
    EXPECT_TRUE(t.Remove(2)); // middle
    EXPECT_TRUE(t.Remove(0)); // last
    EXPECT_FALSE(t.Remove(7));
    // Removing head, middle and last entry each relinks the chain at a different place; 3 and 1
    // must still follow each other.
    std::vector<int> order;
    int key = 0;
    for (int* v = t.GetFirst(&key); v; v = t.GetNext(&key))
        order.push_back(key);
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    t.RemoveAll();
    EXPECT_EQ(t.GetQuantity(), 0);
    EXPECT_EQ(t.GetFirst(), nullptr);
}

TEST(HashSet, MembershipAndIteration)
{
    HashSet<void*> s(1024);
    int a = 0, b = 0;
    s.Insert(&a);
    s.Insert(&b);
    s.Insert(&a);
    EXPECT_EQ(s.GetQuantity(), 2);
    EXPECT_NE(s.Find(&a), nullptr);
    int count = 0;
    // GetNext is given no position, so the set keeps it itself, and two walks over one set cannot
    // be interleaved.
    for (void** k = s.GetFirst(); k; k = s.GetNext())
        ++count;
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(s.Remove(&a));
    EXPECT_FALSE(s.Remove(&a));
    EXPECT_EQ(s.Find(&a), nullptr);
    s.RemoveAll();
    EXPECT_EQ(s.GetFirst(), nullptr);
}
