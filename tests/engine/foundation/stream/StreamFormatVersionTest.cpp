/*
 * Pins down how a stream's version header is parsed, which versions count as valid and how they
 * are ordered, then how a StreamLink hands back the ids of a record. The version tests are tables
 * of inputs with expected results. The link tests add ids, read them back through the record's own
 * read position, and go on past the end, where the last id repeats. The last test starts from a
 * list of ids owned by the caller, which must survive both additions to the record and its
 * destruction.
 */
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/foundation/stream/StreamLink.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Fm3::StreamFormatVersion;

TEST(StreamFormatVersion, ParseHeaders)
{
    // The prefix has 24 characters, so a full header is 28 with its four version characters, and
    // the NUL is the 29th byte.
    const std::string prefix = "Frost Magic Object File ";
    struct Case
    {
        std::string bytes; // passed with its terminator
        int major;
        int minor;
    } cases[] = {
        {prefix + "1.05", 1, 5},
        {prefix + "1.03", 1, 3},
        {prefix + "1x03", 1, 3}, // the point is not examined
        {prefix + "2.00", 2, 0},
        {prefix + "1.05X", -1, -1}, // a 29th character instead of the NUL
        {prefix + "1.0", -1, -1},   // 27 characters
        {"Frost Magic Object Fyle 1.05", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases)
    {
        const StreamFormatVersion v = StreamFormatVersion::Parse(c.bytes.c_str());
        EXPECT_EQ(v.GetMajor(), c.major) << c.bytes;
        EXPECT_EQ(v.GetMinor(), c.minor) << c.bytes;
    }
    EXPECT_EQ(StreamFormatVersion::Parse(nullptr).GetMajor(), -1);

    // A header that runs on without a terminator is not read beyond its 29th byte.
    const char unterminated[29] = {'F', 'r', 'o', 's', 't', ' ', 'M', 'a', 'g', 'i', 'c', ' ', 'O', 'b', 'j',
                                   'e', 'c', 't', ' ', 'F', 'i', 'l', 'e', ' ', '1', '.', '0', '5', 'Z'};
    // The array has no NUL at all: the Z in its last place must be enough to reject the header, as
    // a read of one more byte would leave the array.
    EXPECT_FALSE(StreamFormatVersion::Parse(unterminated).IsValid());
}

TEST(StreamFormatVersion, ValidityAndOrder)
{
    struct Validity
    {
        int major, minor;
        bool valid;
    } validity[] = {{1, 5, true},    {99, 99, true},  {1, 0, true},   {0, 5, false},
                    {100, 0, false}, {1, 100, false}, {1, -1, false}, {-1, -1, false}};
    // The cases mark the edges: major runs from 1 to 99 and minor from 0 to 99, so 1.0 is valid
    // while 0.5 and 1.100 are not.
    for (const Validity& c : validity)
        EXPECT_EQ(StreamFormatVersion(c.major, c.minor).IsValid(), c.valid) << c.major << "." << c.minor;

    struct Order
    {
        StreamFormatVersion a, b;
        bool older;
    } order[] = {
        {{1, 3}, {1, 5}, true},  {{1, 5}, {1, 5}, false}, {{2, 0}, {1, 99}, false},
        {{1, 99}, {2, 0}, true}, {{1, 1}, {1, 2}, true},
    };
    // Major decides before minor: 2.0 is not older than 1.99 although 0 is less than 99. Equal
    // versions are not older than each other.
    for (const Order& c : order)
        EXPECT_EQ(c.a.IsOlderThan(c.b), c.older) << c.a.GetMajor() << "." << c.a.GetMinor();
}

TEST(StreamLink, IdsComeBackInOrderThenTheLastRepeats)
{
    Fm3::StreamLink empty(nullptr);
    // With no last id to repeat, a record without ids gives 0 on each call.
    EXPECT_EQ(empty.GetNextId(), 0u);
    EXPECT_EQ(empty.GetNextId(), 0u);

    Fm3::StreamLink record(nullptr);
    record.AddId(7);
    // Zero is stored like other ids and does not end the list, so a caller cannot take a returned
    // 0 as the end.
    record.AddId(0);
    record.AddId(9);
    EXPECT_EQ(record.GetNextId(), 7u);
    EXPECT_EQ(record.GetNextId(), 0u);
    EXPECT_EQ(record.GetNextId(), 9u);
    EXPECT_EQ(record.GetNextId(), 9u);
}

TEST(StreamLink, ManyIdsPastTheRecordsOwnComeBackInOrder)
{
    Fm3::StreamLink record(nullptr);
    // Multiples of 3 keep an id distinct from its position, so returning an index by mistake would
    // show. The last one, 3000, is what repeats.
    for (std::uint32_t id = 1; id <= 1000; ++id)
        record.AddId(id * 3);
    ASSERT_EQ(record.GetIdCount(), 1000);
    for (std::uint32_t id = 1; id <= 1000; ++id)
        ASSERT_EQ(record.GetNextId(), id * 3);
    EXPECT_EQ(record.GetNextId(), 3000u);
}

TEST(StreamLink, RecordOverSharedIdsReadsThemAndMovesThemWhenOneIsAdded)
{
    // Counts of none, within and past the record's own room; ids added to
    // each (one, then enough to grow the moved block again) while the
    // shared list stays as it was.
    for (const int count : {0, 1, 8, 9, 40})
    {
        std::vector<std::uint32_t> shared(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            shared[static_cast<std::size_t>(i)] = 100u + static_cast<std::uint32_t>(i);
        const std::vector<std::uint32_t> before = shared;
        {
            Fm3::StreamLink record(nullptr, shared.data(), count);
            ASSERT_EQ(record.GetIdCount(), count);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(record.GetNextId(), 100u + static_cast<std::uint32_t>(i)) << count;
            // One read past the end: 139 again for a count of 40, and 0 when the shared list is
            // empty.
            EXPECT_EQ(record.GetNextId(), count > 0 ? 100u + static_cast<std::uint32_t>(count - 1) : 0u);
            for (std::uint32_t added = 0; added < 50; ++added)
                record.AddId(7000 + added);
            ASSERT_EQ(record.GetIdCount(), count + 50) << count;
            // Read by index, as the loop above has already moved the position used by GetNextId to
            // the end.
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(record.GetIdAt(i), 100u + static_cast<std::uint32_t>(i)) << count;
            for (int i = 0; i < 50; ++i)
                EXPECT_EQ(record.GetIdAt(count + i), 7000u + static_cast<std::uint32_t>(i)) << count;
        }
        // Compared after the record's scope has closed, so that a write made by its destructor
        // would show as well.
        EXPECT_EQ(shared, before) << count;
    }
}
