/*
 * Checks a list of name and value strings in which each pair takes two neighbouring indices, the
 * name at the even one and its value right after it. Names are matched without regard to case, and
 * FirstPair followed by repeated NextPair calls walks the pairs in the order they were first set.
 */
#include "engine/runtime/app/ParameterList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// The result of FirstPair decides whether the loop body runs at all, so an empty list gives an
// empty vector.
std::vector<std::pair<std::string, std::string>> AllPairs(ParameterList& list)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    String name;
    String value;
    for (bool more = list.FirstPair(name, value); more; more = list.NextPair(name, value))
        pairs.emplace_back(name.GetText(), value.GetText());
    return pairs;
}

} // namespace

TEST(ParameterList, NamesMatchWithoutCaseAndKeepTheirFirstSpelling)
{
    ParameterList list;
    list.Set("edition", "gold");
    list.Set("language", "de");
    list.Set("Edition", "silver");

    EXPECT_STREQ(list.GetValue("EDITION").GetText(), "silver");
    EXPECT_TRUE(list.Has("LANGUAGE"));
    // The edition pair takes indices 0 and 1, and setting it again added nothing, so language
    // stays at 2.
    EXPECT_EQ(list.FindKey("Language", 0), 2);
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(AllPairs(list), (Pairs{{"edition", "silver"}, {"language", "de"}}));
}

TEST(ParameterList, FindKeyComparesNamesOnlyNotValues)
{
    ParameterList list;
    list.Set("a", "b");
    list.Set("b", "x");
    // "b" as a value at index 1 must not be taken for the name at index 2.
    EXPECT_EQ(list.FindKey("b", 0), 2);
    EXPECT_EQ(list.FindKey("x", 0), -1);
    // The search begins at index 2, past the name at index 0, and does not wrap round.
    EXPECT_EQ(list.FindKey("a", 2), -1);
}

TEST(ParameterList, AbsentNameGivesEmptyValue)
{
    ParameterList list;
    list.Set("game", "ski");
    // A name must match in full: neither a shorter nor a longer text finds game.
    EXPECT_FALSE(list.Has("gam"));
    EXPECT_EQ(list.GetValue("games").GetLength(), 0);
    EXPECT_EQ(list.FindKey("", 0), -1);
}

TEST(ParameterList, PairIterationStopsAfterTheLastPair)
{
    ParameterList list;
    String name("unchanged");
    String value("unchanged");
    EXPECT_FALSE(list.FirstPair(name, value));
    EXPECT_FALSE(list.NextPair(name, value));
    EXPECT_STREQ(name.GetText(), "unchanged");

    list.Set("a", "1");
    list.Set("b", "2");
    EXPECT_TRUE(list.FirstPair(name, value));
    EXPECT_STREQ(name.GetText(), "a");
    EXPECT_TRUE(list.NextPair(name, value));
    EXPECT_STREQ(value.GetText(), "2");
    EXPECT_FALSE(list.NextPair(name, value));
    EXPECT_FALSE(list.NextPair(name, value));

    // FirstPair starts over.
    EXPECT_TRUE(list.FirstPair(name, value));
    EXPECT_STREQ(name.GetText(), "a");
}
