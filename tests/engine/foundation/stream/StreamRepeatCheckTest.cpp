/*
 * Checks Fm3::HasRepeatOrZero, which tells whether a list holds a 0 or the same value twice,
 * against a slow set-based model. Generators build large lists with no repeat, either scattered or
 * crowded together, and one entry is then overwritten to plant a repeat or a 0. Each case runs
 * twice over the same two working lists.
 */
#include "engine/foundation/stream/StreamRepeatCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{

// The answer as plainly as it can be given.
bool ModelRepeatOrZero(const std::vector<std::uint32_t>& values)
{
    std::unordered_set<std::uint32_t> seen;
    for (const std::uint32_t v : values)
    {
        if (v == 0 || !seen.insert(v).second)
            return true;
    }
    return false;
}

// Distinct values spread like checksums.
std::vector<std::uint32_t> Spread(std::size_t count)
{
    std::vector<std::uint32_t> values(count);
    // Multiplying by an odd number and XOR are both one-to-one modulo 2^32, so different indices
    // cannot give equal values.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<std::uint32_t>(i + 1) * 0x01000193u ^ 0x5BD1E995u;
    return values;
}

// Distinct values that all fall in one place of the first table (the
// products with its multiplier are neighbours).
std::vector<std::uint32_t> SamePlace(std::size_t count)
{
    // Newton's iteration for the inverse modulo 2^32. An odd number is its own inverse modulo 8,
    // so the start has 3 right bits and the steps double them: 6, 12, 24, 48, past the 32 needed.
    std::uint32_t inverse = 0x9E3779B1u;
    for (int k = 0; k < 5; ++k)
        inverse *= 2u - 0x9E3779B1u * inverse;
    std::vector<std::uint32_t> values(count);
    // Times the multiplier, value i gives back 0x40000000 + i; 5000 values end at 0x40001387, so
    // their upper 16 bits agree.
    for (std::size_t i = 0; i < count; ++i)
        values[i] = (0x40000000u + static_cast<std::uint32_t>(i)) * inverse;
    return values;
}

// Takes the list by value, so the caller's list stays free of the planted value; at must be below
// its size.
std::vector<std::uint32_t> With(std::vector<std::uint32_t> values, std::size_t at, std::uint32_t value)
{
    values[at] = value;
    return values;
}

TEST(StreamRepeatCheck, AnswersAsTheModelDoes)
{
    const std::vector<std::uint32_t> many = Spread(100000);
    const std::vector<std::uint32_t> crowded = SamePlace(5000);
    struct Case
    {
        std::string name;
        std::vector<std::uint32_t> values;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no values", {}, false},
        {"one value", {7}, false},
        {"one 0", {0}, true},
        {"0 first", {0, 5, 9}, true},
        {"0 in the middle", {5, 0, 9}, true},
        {"0 last", {5, 9, 0}, true},
        {"all different", {1, 2, 3, 0xFFFFFFFFu, 0x80000000u}, false},
        {"repeat adjacent", {4, 8, 8, 15}, true},
        {"repeat far apart", {16, 23, 42, 99, 1000, 7, 16}, true},
        {"repeat at both ends", {0xFFFFFFFFu, 1, 2, 3, 0xFFFFFFFFu}, true},
        {"many, none repeated", many, false},
        {"many, first repeated last", With(many, many.size() - 1, many.front()), true},
        {"many, repeat in the middle", With(many, 50001, many[50000]), true},
        {"many, one 0 near the end", With(many, many.size() - 2, 0), true},
        {"one place, none repeated", crowded, false},
        {"one place, one repeated", With(crowded, 4999, crowded[17]), true},
        {"one place, the first comer repeated", With(crowded, 4999, crowded[0]), true},
    };
    // The working lists are kept from one case to the next, as a stream
    // keeps them from one save to the next.
    std::vector<std::uint32_t> table;
    std::vector<std::uint32_t> places;
    // The second pass runs the short cases on lists already used by the long ones.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const Case& c : cases)
        {
            // Stops the test if a case's expected answer is itself wrong.
            ASSERT_EQ(ModelRepeatOrZero(c.values), c.expected) << c.name;
            EXPECT_EQ(Fm3::HasRepeatOrZero(c.values, table, places), c.expected) << c.name << " pass " << pass;
        }
    }
}

} // namespace
