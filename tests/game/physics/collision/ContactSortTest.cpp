/*
 * Checks the contact sort, which puts contacts in order from the deepest to the shallowest.
 * Contacts are built from plain lists of depths with each id set to the start position, so the ids
 * left after a sort spell out the permutation, even among equal depths. Short lists are held
 * against std::stable_sort and longer ones against fixed id sequences. Generated lists are sorted
 * twice, alone and between guard contacts, and the two results must match. Passing a budget to the
 * sort, instead of letting it find its own, steers a list onto the heap sort path.
 */
#include "game/physics/collision/ContactSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Contacts with the given depths; each id is its recording position.
std::vector<Contact> MakeContacts(const std::vector<float>& depths)
{
    std::vector<Contact> contacts(depths.size());
    for (std::size_t i = 0; i < depths.size(); ++i)
    {
        contacts[i].depth = depths[i];
        contacts[i].id = static_cast<int>(i);
    }
    return contacts;
}

// Comparing ids rather than depths is what makes a changed order of ties visible: two sorts of
// {0.1, 0.1} give the same depths but may give ids 0, 1 or 1, 0.
std::vector<int> Ids(const std::vector<Contact>& contacts)
{
    std::vector<int> ids;
    for (const Contact& c : contacts)
        ids.push_back(c.id);
    return ids;
}

// A fixed little generator, so the lists are the same everywhere.
struct Lcg
{
    std::uint32_t state;
    std::uint32_t Next()
    {
        // The arithmetic wraps modulo 2^32, which is well defined for unsigned integers. The low
        // bits of such a generator repeat after short periods, so the lowest eight are dropped and
        // callers that take a remainder work on the better upper 24.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Lists of every shape a step can produce, and some it should not.
std::vector<float> Shaped(const std::string& shape, int n)
{
    std::vector<float> depths(static_cast<std::size_t>(n));
    // The seed depends on the length alone, so one shape and length gives the same list on each
    // call. That lets the runs with different budgets sort identical input.
    Lcg random{static_cast<std::uint32_t>(n) * 7919u + 17u};
    for (int i = 0; i < n; ++i)
    {
        float d = 0.0f;
        // For n = 5 the organ pipe is 0, 1, 3, 2, 1. The random depths run from -0.5 to just under
        // 0.5, so both signs occur. The extremes hold the same values as the guards of the bounds
        // test, so there the list can tie with its neighbours.
        if (shape == "ascending")
            d = static_cast<float>(i);
        else if (shape == "descending")
            d = static_cast<float>(n - i);
        else if (shape == "equal")
            d = 0.25f;
        else if (shape == "organ pipe")
            d = static_cast<float>(i < n / 2 ? i : n - i);
        else if (shape == "sawtooth")
            d = static_cast<float>(i % 5);
        else if (shape == "two values")
            d = (i % 2) ? 0.01f : -0.01f;
        else if (shape == "few values")
            d = 0.001f * static_cast<float>(random.Next() % 4);
        else if (shape == "random")
            d = static_cast<float>(random.Next() % 100000) * 1e-5f - 0.5f;
        else if (shape == "extremes")
            d = (i % 3 == 0) ? FLT_MAX : ((i % 3 == 1) ? -FLT_MAX : 0.0f);
        depths[static_cast<std::size_t>(i)] = d;
    }
    return depths;
}

// Equal neighbours pass, so this says nothing about the order of ties; the id comparisons cover
// that. Lists of none or one contact count as sorted because the loop never runs.
bool SortedDeepestFirst(const Contact* contacts, int n)
{
    for (int i = 1; i < n; ++i)
    {
        if (contacts[i].depth > contacts[i - 1].depth)
            return false;
    }
    return true;
}

} // namespace

// For lists this short the sort has to be stable, so a stable library sort with the same
// comparison is a full reference for it.
TEST(ContactSort, SixteenOrFewerKeepEqualDepthsInRecordingOrder)
{
    const std::vector<std::vector<float>> lists = {
        {},
        {0.5f},
        {0.1f, 0.1f},
        {0.1f, 0.2f, 0.1f, 0.2f, 0.1f},
        {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f},
        {0.0f, 0.1f, 0.0f, 0.2f, 0.1f, 0.0f, 0.3f, 0.2f, 0.1f, 0.0f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f, 0.4f},
        {-0.2f, -0.2f, 0.05f, -0.2f, 0.05f, 0.05f, -0.1f},
    };
    for (const std::vector<float>& depths : lists)
    {
        std::vector<Contact> contacts = MakeContacts(depths);
        // Copied before the sort runs, so both sorts start from the same recording order.
        std::vector<Contact> expected = contacts;
        // The strict comparison makes equal depths equivalent, and the stable sort then leaves
        // them as recorded. The depths {0.1, 0.2, 0.1, 0.2, 0.1} end with ids 1, 3, 0, 2, 4.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Contact& a, const Contact& b) { return a.depth > b.depth; });
        ContactSort::Sort(contacts.data(), static_cast<int>(contacts.size()));
        EXPECT_EQ(Ids(contacts), Ids(expected)) << depths.size() << " contacts";
    }
}

TEST(ContactSort, LongerListsEndDeepestFirstWithTheirEqualDepthsInAFixedOrder)
{
    // The orders of equal depths are the introsort's own; a change to the
    // sort changes them, and with them the order in which a replay solves.
    const struct
    {
        const char* name;
        std::vector<float> depths;
        int budget; // -1: the sort's own
        // The ids from front to back after the sort. In the first case contacts 18 and 19 share
        // the greatest depth and come out as 19, 18, so above the threshold ties need not keep
        // their recording order.
        std::vector<int> golden;
    } cases[] = {
        {"pairs ascending",
         {0.0f,   0.0f,   0.125f, 0.125f, 0.25f,  0.25f,  0.375f, 0.375f, 0.5f,   0.5f,
          0.625f, 0.625f, 0.75f,  0.75f,  0.875f, 0.875f, 1.0f,   1.0f,   1.125f, 1.125f},
         -1,
         {19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"all equal",
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
          0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
         -1,
         {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"runs of three descending",
         {0.6875f, 0.6875f, 0.6875f, 0.625f,  0.625f,  0.625f, 0.5625f, 0.5625f, 0.5625f, 0.5f,    0.5f,
          0.5f,    0.4375f, 0.4375f, 0.4375f, 0.375f,  0.375f, 0.375f,  0.3125f, 0.3125f, 0.3125f, 0.25f,
          0.25f,   0.25f,   0.1875f, 0.1875f, 0.1875f, 0.125f, 0.125f,  0.125f,  0.0625f, 0.0625f, 0.0625f},
         -1,
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 17, 16,
          15, 18, 19, 20, 21, 22, 23, 26, 25, 24, 27, 28, 29, 30, 31, 32}},
        {"organ pipe of runs",
         {0.0f,  0.0f,  0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f,  0.5f,  0.75f, 0.75f,
          0.75f, 0.75f, 1.0f, 1.0f, 1.0f,  1.0f,  1.0f,  1.0f,  1.0f, 1.0f, 0.75f, 0.75f, 0.75f, 0.75f,
          0.5f,  0.5f,  0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f, 0.0f, 0.0f, 0.0f,  0.0f},
         -1,
         {23, 22, 21, 20, 19, 18, 17, 16, 27, 26, 25, 24, 15, 14, 13, 12, 11, 10, 9, 8,
          28, 29, 30, 31, 32, 33, 34, 35, 7,  6,  5,  4,  36, 37, 38, 39, 3,  2,  1, 0}},
        {"three values",
         {0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f,
          0.5f},
         -1,
         {14, 2, 11, 5, 8, 16, 13, 10, 7, 4, 1, 9, 6, 12, 3, 15, 0}},
        {"four values scattered",
         {0.0f, 0.5f,  0.5f, 0.5f,  0.25f, 0.25f, 0.75f, 0.75f, 0.0f,  0.0f,  0.0f,  0.25f, 0.0f,
          0.0f, 0.0f,  0.5f, 0.25f, 0.75f, 0.75f, 0.5f,  0.0f,  0.75f, 0.5f,  0.75f, 0.75f, 0.75f,
          0.0f, 0.75f, 0.0f, 0.0f,  0.25f, 0.25f, 0.5f,  0.0f,  0.25f, 0.25f, 0.5f,  0.25f, 0.25f,
          0.0f, 0.75f, 0.5f, 0.0f,  0.0f,  0.25f, 0.0f,  0.5f,  0.75f, 0.0f,  0.5f,  0.75f, 0.25f,
          0.0f, 0.75f, 0.0f, 0.0f,  0.5f,  0.5f,  0.75f, 0.5f,  0.25f, 0.0f,  0.75f, 0.5f},
         -1,
         {23, 62, 24, 58, 21, 25, 6,  7,  53, 50, 27, 47, 18, 17, 40, 32, 36, 41, 46, 49, 56, 57,
          59, 63, 22, 1,  19, 2,  3,  15, 60, 4,  5,  51, 11, 44, 38, 37, 35, 34, 30, 31, 16, 0,
          20, 61, 26, 28, 29, 55, 54, 8,  52, 9,  10, 48, 33, 12, 45, 43, 42, 13, 14, 39}},
        {"heap sort from the start",
         {0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f,
          0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f,
          0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f},
         0,
         {23, 19, 11, 15, 27, 7,  3, 2,  18, 10, 6,  14, 26, 22, 29,
          13, 25, 5,  21, 9,  17, 1, 28, 12, 24, 20, 4,  8,  16, 0}},
        {"heap sort after one partition",
         {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f,
          0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f,
          1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.0f, 0.5f, 1.0f},
         1,
         {39, 24, 44, 14, 19, 34, 9,  29, 4,  13, 33, 43, 23, 8,  38, 3,  28, 18, 42, 37, 27, 32, 47, 12,
          2,  17, 22, 7,  31, 46, 41, 1,  11, 21, 6,  36, 16, 26, 10, 35, 0,  25, 45, 5,  15, 20, 40, 30}},
    };
    for (const auto& c : cases)
    {
        std::vector<Contact> contacts = MakeContacts(c.depths);
        const int n = static_cast<int>(contacts.size());
        // A list at or under the threshold would fall under the stable order of the short lists,
        // and its golden ids would say nothing about the longer path. The shortest list here has
        // 17 contacts.
        ASSERT_GT(n, ContactSort::Threshold) << c.name;
        // A budget of 0 leaves no partitioning and goes to heap sort at once, while 1 allows a
        // single partition first. Both would be hard to reach through the sort's own budget, which
        // is 8 for 17 contacts.
        if (c.budget < 0)
            ContactSort::Sort(contacts.data(), n);
        else
            ContactSort::Sort(contacts.data(), n, c.budget);
        // Checked apart from the golden ids, so that a failure shows whether the depths are out of
        // order or just the ties have moved.
        EXPECT_TRUE(SortedDeepestFirst(contacts.data(), n)) << c.name;
        EXPECT_EQ(Ids(contacts), c.golden) << c.name;
    }
}

TEST(ContactSort, TheDepthBudgetIsTwiceTheFloorOfLog2)
{
    const struct
    {
        int count;
        // For 31 the floor of log2 is 4, which gives 8; for 32 it is 5, which gives 10. Zero has
        // no logarithm and is expected to answer 0.
        int budget;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}, {16, 8}, {17, 8}, {31, 8}, {32, 10}, {200, 14}, {1024, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(ContactSort::GetDepthBudget(c.count), c.budget) << c.count;
}

TEST(ContactSort, NoListIsTouchedOutsideItsBounds)
{
    // Each list sits between guards that would lure a scan on (deeper than
    // anything in front, shallower than anything behind); the list itself is
    // also sorted in an array of exactly its size, where the sanitizer sees
    // any step outside.
    const char* shapes[] = {"ascending",  "descending", "equal",  "organ pipe", "sawtooth",
                            "two values", "few values", "random", "extremes"};
    // The sizes lie closely on both sides of sixteen, where the sort changes its method, and
    // include the empty list and the single contact.
    const int sizes[] = {0, 1, 2, 15, 16, 17, 18, 31, 33, 64, 200, 1000};
    constexpr int Guards = 8;
    for (const char* shape : shapes)
    {
        for (int n : sizes)
        {
            for (int budget : {-1, 0, 1})
            {
                const std::vector<float> depths = Shaped(shape, n);
                std::vector<Contact> exact = MakeContacts(depths);
                // Asks for spare capacity to be given back, so that a step past the last contact
                // also leaves the allocation.
                exact.shrink_to_fit();

                // The front guards take indices 0 to 7, the list starts at 8, and the rear guards
                // start at n + 8.
                std::vector<Contact> guarded(static_cast<std::size_t>(n + 2 * Guards));
                for (int i = 0; i < Guards; ++i)
                {
                    // A contact being moved forward past shallower ones would not be stopped by
                    // these depths, so a missing bounds check carries it into the guards.
                    guarded[static_cast<std::size_t>(i)].depth = -FLT_MAX;
                    // Guard ids are negative and distinct, -1 to -8 in front and -100 to -107
                    // behind. They can't be mistaken for list ids, which start at 0.
                    guarded[static_cast<std::size_t>(i)].id = -1 - i;
                    guarded[static_cast<std::size_t>(n + Guards + i)].depth = FLT_MAX;
                    guarded[static_cast<std::size_t>(n + Guards + i)].id = -100 - i;
                }
                std::copy(exact.begin(), exact.end(), guarded.begin() + Guards);

                if (budget < 0)
                {
                    ContactSort::Sort(exact.data(), n);
                    ContactSort::Sort(guarded.data() + Guards, n);
                }
                else
                {
                    ContactSort::Sort(exact.data(), n, budget);
                    ContactSort::Sort(guarded.data() + Guards, n, budget);
                }

                const std::string where =
                    std::string(shape) + " " + std::to_string(n) + " budget " + std::to_string(budget);
                for (int i = 0; i < Guards; ++i)
                {
                    EXPECT_EQ(guarded[static_cast<std::size_t>(i)].id, -1 - i) << where;
                    EXPECT_EQ(guarded[static_cast<std::size_t>(n + Guards + i)].id, -100 - i) << where;
                }
                EXPECT_TRUE(SortedDeepestFirst(exact.data(), n)) << where;
                // The same contacts must end in the same order whatever lies around them, ties
                // included.
                EXPECT_EQ(Ids(exact),
                          Ids(std::vector<Contact>(guarded.begin() + Guards, guarded.begin() + Guards + n)))
                    << where;
                // Sorted ids must read 0 to n - 1. A contact that was lost or written twice shows
                // up as a gap or a repeat, which the depth check alone could miss.
                std::vector<int> ids = Ids(exact);
                std::sort(ids.begin(), ids.end());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(ids[static_cast<std::size_t>(i)], i) << where << ": not a permutation";
            }
        }
    }
}
