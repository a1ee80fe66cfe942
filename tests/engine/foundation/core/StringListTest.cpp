/*
 * Tests a list that stores printf-style formatted strings and joins them in the order they were
 * added. Join replaces the target's old text, even when the list is empty, while JoinInto appends
 * to it. GetString gives null on an empty list and otherwise clamps a too large index.
 */
#include "engine/foundation/core/StringList.h"

#include <gtest/gtest.h>

#include <string>

using Fm3::String;
using Fm3::StringList;

TEST(StringList, AppendFormatAndJoin)
{
    StringList list;
    String joined("stale");
    list.Join(joined);
    EXPECT_EQ(joined.GetLength(), 0);
    EXPECT_EQ(list.GetString(0), nullptr);

    // A text this long must come back whole, so formatting may not cut at a fixed buffer size.
    const std::string longText(5000, 'x');
    list.AppendFormat("%s=%d;", "a", 1);
    list.AppendFormat("%s", longText.c_str());
    // An empty result still takes an entry, hence the quantity of 4.
    list.AppendFormat("%s", "");
    list.AppendFormat("%08X\n", 0xBEEFu);
    ASSERT_EQ(list.GetQuantity(), 4);
    EXPECT_STREQ(list.GetString(0), "a=1;");
    EXPECT_EQ(std::string(list.GetString(1)), longText);
    EXPECT_STREQ(list.GetString(2), "");
    EXPECT_STREQ(list.GetString(9), "0000BEEF\n"); // clamped to the last

    list.Join(joined);
    EXPECT_EQ(std::string(joined.GetText()), "a=1;" + longText + "0000BEEF\n");

    String target("head:");
    list.JoinInto(target);
    EXPECT_EQ(std::string(target.GetText()), "head:a=1;" + longText + "0000BEEF\n");
}

// Many strings: the list grows, keeps every string in order and frees them
// all (the sanitizer reports a leak otherwise).
TEST(StringList, GrowsAndKeepsOrder)
{
    StringList list;
    std::string expected;
    for (int i = 0; i < 3000; ++i)
    {
        list.AppendFormat("%d,", i);
        expected += std::to_string(i) + ",";
    }
    ASSERT_EQ(list.GetQuantity(), 3000);
    String joined;
    list.Join(joined);
    EXPECT_EQ(std::string(joined.GetText()), expected);
}
