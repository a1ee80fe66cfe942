/*
 * Tests a writer that appends bytes, blocks and 32-bit integers to a char array owned by the
 * caller, behind whatever it already holds. Results are compared as counted strings, since the
 * output contains NUL bytes.
 */
#include "engine/foundation/core/ByteArrayWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using Fm3::Array;
using Fm3::ByteArrayWriter;

namespace
{
std::string Written(const Array<char>& bytes)
{
    return std::string(bytes.GetArray(), static_cast<std::size_t>(bytes.GetQuantity()));
}
} // namespace

TEST(ByteArrayWriter, Int32IsWrittenLeastSignificantByteFirst)
{
    // Negative values go out in two's complement: -2 is 0xFFFFFFFE, so its low byte FE comes first
    // and three FF follow.
    const struct
    {
        std::int32_t value;
        std::string bytes;
    } cases[] = {
        {0x01020304, std::string("\x04\x03\x02\x01", 4)},
        {0, std::string(4, '\0')},
        {-2, std::string("\xFE\xFF\xFF\xFF", 4)},
        {INT32_MIN, std::string("\x00\x00\x00\x80", 4)},
    };
    for (const auto& c : cases)
    {
        Array<char> target;
        ByteArrayWriter writer(target);
        writer.WriteInt32(c.value);
        EXPECT_EQ(Written(target), c.bytes) << c.value;
    }
}

TEST(ByteArrayWriter, BlocksAppendInOrderAfterWhatIsThere)
{
    Array<char> target;
    target.Append('>');
    ByteArrayWriter writer(target);
    EXPECT_EQ(writer.WriteBlock("ab\0c", 4), 4);
    writer.WriteByte(0xFF);
    writer.WriteInt32(7);
    // A zero or negative count or a null source writes nothing and returns 0. The target therefore
    // stays at 1 + 4 + 1 + 4 = 10 bytes, the offset used for the large block below.
    EXPECT_EQ(writer.WriteBlock("zz", 0), 0);
    EXPECT_EQ(writer.WriteBlock(nullptr, 3), 0);
    EXPECT_EQ(writer.WriteBlock("zz", -1), 0);
    EXPECT_EQ(Written(target), std::string(">ab\0c\xFF\x07\0\0\0", 10));

    // A large block grows the array as often as needed.
    const std::string big(100000, 'x');
    EXPECT_EQ(writer.WriteBlock(big.data(), static_cast<int>(big.size())), 100000);
    EXPECT_EQ(target.GetQuantity(), 100010);
    EXPECT_EQ(Written(target).substr(10), big);
}
