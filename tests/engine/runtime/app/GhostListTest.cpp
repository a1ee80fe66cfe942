/*
 * Checks how comma-separated text becomes rows of five fields: a whole number, a name, a whole
 * number, a float and a whole number. The tests go through Parse, which runs the parser on a list
 * and copies the resulting entries into a vector for size and index checks.
 */
#include "engine/runtime/app/GhostList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

using Fm3::Array;
using Fm3::GhostListEntry;

namespace
{

// Starts from an empty list unless the caller passes one; entries already in that list come back
// ahead of the parsed rows.
std::vector<GhostListEntry> Parse(const std::u16string& text, Array<GhostListEntry> list = Array<GhostListEntry>())
{
    Fm3::ParseGhostList(text, list);
    std::vector<GhostListEntry> rows;
    for (int i = 0; i < list.GetQuantity(); ++i)
        rows.push_back(list[i]);
    return rows;
}

} // namespace

TEST(ParseGhostList, ReadsRowsOfFiveFieldsAndLeavesOutAnIncompleteLastRow)
{
    // Twelve fields make two full rows; the remaining 10 and Cleo fall short of five fields and
    // give no row.
    const std::vector<GhostListEntry> rows = Parse(u"12,Anna,3,45.5,6,7,B\u00e9la,-8,0.25,9,10,Cleo");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, 12);
    EXPECT_EQ(rows[0].name, u"Anna");
    EXPECT_EQ(rows[0].second, 3);
    EXPECT_FLOAT_EQ(rows[0].value, 45.5f);
    EXPECT_EQ(rows[0].third, 6);
    EXPECT_EQ(rows[1].first, 7);
    EXPECT_EQ(rows[1].name, u"B\u00e9la");
    EXPECT_EQ(rows[1].second, -8);
    EXPECT_FLOAT_EQ(rows[1].value, 0.25f);
    EXPECT_EQ(rows[1].third, 9);

    EXPECT_TRUE(Parse(u"").empty());
    EXPECT_TRUE(Parse(u"1,a,2,3").empty());
    EXPECT_EQ(Parse(u"1,a,2,3,4,").size(), 1u);
}

TEST(ParseGhostList, ReadsNumbersAsDecimalTextAndTheRestAsZero)
{
    const struct
    {
        const char16_t* field;
        int whole;
        float value;
    } cases[] = {
        {u"3.9", 3, 3.9f},         {u"-3.9", -3, -3.9f},    {u"", 0, 0.0f},       {u"x1", 0, 0.0f},
        {u"7kg", 7, 7.0f},         {u" 5", 5, 5.0f},        {u"1e3", 1000, 1000.0f}, {u"1e20", INT_MAX, 1e20f},
        {u"-1e20", INT_MIN, -1e20f}, {u"nan", 0, 0.0f},     {u"\u0661", 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        const std::u16string field = c.field;
        // One text fills the three whole fields and the float, so 3.9 must give 3 in the former
        // and 3.9 in the latter.
        const std::vector<GhostListEntry> rows = Parse(field + u",n," + field + u"," + field + u"," + field);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].first, c.whole);
        EXPECT_EQ(rows[0].second, c.whole);
        EXPECT_EQ(rows[0].third, c.whole);
        // NaN is unequal even to itself, so the table's 0.0f is not compared here.
        if (std::u16string(c.field) == u"nan")
        {
            EXPECT_TRUE(std::isnan(rows[0].value));
        }
        else
        {
            EXPECT_FLOAT_EQ(rows[0].value, c.value);
        }
    }
}

TEST(ParseGhostList, AppendsToTheListAndKeepsQuotedCommasInNames)
{
    Array<GhostListEntry> list;
    GhostListEntry kept;
    kept.name = u"kept";
    list.Append(kept);
    // If the quoted comma split the name, the later fields would shift and third would be 3
    // instead of 4.
    const std::vector<GhostListEntry> rows = Parse(u"1,\"Smith, J.\",2,3,4", list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"kept");
    EXPECT_EQ(rows[1].name, u"Smith, J.");
    EXPECT_EQ(rows[1].third, 4);
}
