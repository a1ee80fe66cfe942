/*
 * Checks the stream's CRC against a slow bit-by-bit reference. Whole buffers, buffers cut in two
 * with the state carried across, and short pieces followed by zeros must end in the value the
 * reference gives for the same bytes. A state is begun once, updated in byte order and ended once.
 */
#include "engine/foundation/stream/StreamCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

// The CRC bit by bit, as the polynomial defines it.
std::uint32_t BitwiseCrc(const unsigned char* bytes, int count)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i)
    {
        c ^= bytes[i];
        // Low bit first: a set bit is shifted out and mixes in the polynomial, a clear one is only
        // shifted out.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(StreamCrc, CheckValueOfTheStandardText)
{
    EXPECT_EQ(Fm3::StreamCrc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Fm3::StreamCrc("", 0), 0u);
}

TEST(StreamCrc, AnyLengthAndAnySplitGiveTheBitwiseResult)
{
    std::vector<unsigned char> data(300);
    std::uint32_t seed = 12345;
    for (unsigned char& b : data)
    {
        seed = seed * 1103515245u + 12345u;
        // Bits from the middle of the state are used, as the lowest bits of such a generator
        // repeat after a few steps.
        b = static_cast<unsigned char>(seed >> 16);
    }
    for (int length = 0; length <= 70; ++length)
    {
        const std::uint32_t expected = BitwiseCrc(data.data() + 3, length);
        ASSERT_EQ(Fm3::StreamCrc(data.data() + 3, length), expected) << length;
        // Split 0 makes the first piece empty, and a length divisible by 5 also gets an empty
        // second piece, so an update with no bytes must keep the state.
        for (int split = 0; split <= length; split += 5)
        {
            std::uint32_t state = Fm3::StreamCrcBegin();
            state = Fm3::StreamCrcUpdate(state, data.data() + 3, split);
            state = Fm3::StreamCrcUpdate(state, data.data() + 3 + split, length - split);
            ASSERT_EQ(Fm3::StreamCrcEnd(state), expected) << length << " split at " << split;
        }
    }
    EXPECT_EQ(Fm3::StreamCrc(data.data(), 300), BitwiseCrc(data.data(), 300));
}

TEST(StreamCrc, PieceFollowedByZerosInOneStepGivesTheBitwiseResult)
{
    std::vector<unsigned char> data(40, 0);
    for (int i = 0; i < 20; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(37 * i + 11);
    const std::uint32_t state = Fm3::StreamCrcUpdate(Fm3::StreamCrcBegin(), "Type", 4);
    // The piece is copied from the 40 bytes of data, so ShortLimit may be at most 41 here.
    for (int count = 4; count < Fm3::StreamCrcParts::ShortLimit; ++count)
    {
        for (int zeros = 0; count + zeros <= Fm3::StreamCrcParts::TableCount; ++zeros)
        {
            std::vector<unsigned char> whole = {'T', 'y', 'p', 'e'};
            whole.insert(whole.end(), data.begin(), data.begin() + count);
            whole.insert(whole.end(), static_cast<std::size_t>(zeros), 0);
            EXPECT_EQ(
                Fm3::StreamCrcEnd(Fm3::StreamCrcParts::UpdateThenZeros(state, data.data(), count, zeros)),
                BitwiseCrc(whole.data(), static_cast<int>(whole.size())))
                << count << " bytes, " << zeros << " zeros";
        }
    }
}

} // namespace
