// A bzip2 stream that states its length costs no more than that length:
// streams of every shape decompress when the length is theirs, and a small
// stated length over a block of many symbols is refused before the block is
// decoded.

#include "engine/foundation/codec/CappedBzip2.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

std::string CappedCompress(const std::string& data, int level)
{
    unsigned int capacity = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::string out(capacity, '\0');
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &capacity, const_cast<char*>(data.data()),
                                       static_cast<unsigned int>(data.size()), level, 0, 30),
              BZ_OK);
    out.resize(capacity);
    return out;
}

const std::uint8_t* CappedBytes(const std::string& text)
{
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The whole data back when stated as long as it is.
bool CappedRoundTrips(const std::string& stream, const std::string& data, std::uint32_t stated)
{
    std::vector<char> out(stated > 0 ? stated : 1);
    if (!CappedBzip2::Decompress(CappedBytes(stream), stream.size(), out.data(), stated))
        return false;
    return std::string(out.data(), stated) == data;
}

std::string CappedRandom(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(random());
    return s;
}

// The worst ratio of symbols to bytes the format writes: runs of four equal
// bytes, each written as five symbols.
std::string CappedRunsOfFour(std::size_t runs)
{
    std::string s;
    for (std::size_t i = 0; i < runs; ++i)
        s += std::string(4, static_cast<char>('a' + i % 2));
    return s;
}

} // namespace

TEST(CappedBzip2, StreamsOfEveryShapeDecompressAtTheirOwnLengthOnly)
{
    struct Case
    {
        const char* what;
        std::string data;
        int level;
    };
    const Case cases[] = {
        {"nothing", "", 9},
        {"one byte", "x", 9},
        {"text", "a run of the valley, gate after gate, to the finish line", 9},
        {"random bytes", CappedRandom(20000, 3), 9},
        {"one long run", std::string(300000, 'q'), 9},
        {"runs of four", CappedRunsOfFour(5000), 9},
        {"three blocks", CappedRandom(250000, 5), 1},
        {"runs of four over two blocks", CappedRunsOfFour(30000), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string stream = CappedCompress(c.data, c.level);
        const auto n = static_cast<std::uint32_t>(c.data.size());
        EXPECT_TRUE(CappedBzip2::FitsLength(CappedBytes(stream), stream.size(), n));
        EXPECT_TRUE(CappedRoundTrips(stream, c.data, n));
        // A byte after the stream's end changes nothing.
        EXPECT_TRUE(CappedRoundTrips(stream + "Z", c.data, n));
        if (n > 0)
        {
            EXPECT_FALSE(CappedRoundTrips(stream, c.data.substr(0, n - 1), n - 1));
        }
        EXPECT_FALSE(CappedRoundTrips(stream, c.data + '\0', n + 1));
        // Cut inside the stream's final CRC: its tables fit no more.
        for (std::size_t cut = 1; cut <= 4; ++cut)
            EXPECT_FALSE(CappedBzip2::FitsLength(CappedBytes(stream), stream.size() - cut, n)) << cut;
        // Cut short or damaged: refused, whatever the stated length.
        EXPECT_FALSE(CappedRoundTrips(stream.substr(0, stream.size() - 1), c.data, n));
        EXPECT_FALSE(CappedRoundTrips(stream.substr(0, stream.size() / 2), c.data, n));
        std::string damaged = stream;
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x21);
        EXPECT_FALSE(CappedRoundTrips(damaged, c.data, n));
    }
    // No stream at all.
    char out[4];
    for (const std::string& other : {std::string(), std::string("BZh"), std::string("BZh0\x17rE8P\x90"),
                                     std::string("BZx9\x17rE8P\x90\0\0\0\0", 14)})
        EXPECT_FALSE(CappedBzip2::Decompress(CappedBytes(other), other.size(), out, 0)) << other;
}

// The symbols a stream's blocks hold bound what a stated length lets
// through: the worst honest stream fits its length, a quarter less than it
// needs is refused, and each block may hold one symbol more than its bytes
// need (a run the block ends in).
TEST(CappedBzip2, TheStatedLengthBoundsTheSymbolsOfTheBlocks)
{
    const std::string runs = CappedRunsOfFour(20000);
    const std::string stream = CappedCompress(runs, 9);
    const auto n = static_cast<std::uint32_t>(runs.size());
    EXPECT_TRUE(CappedBzip2::FitsLength(CappedBytes(stream), stream.size(), n));
    EXPECT_FALSE(CappedBzip2::FitsLength(CappedBytes(stream), stream.size(), n - n / 4));

    // 150,000 symbols in two blocks: 119,998 bytes allow 149,998 symbols,
    // and one for each block; a byte less allows one symbol too few.
    const std::string twoBlocks = CappedCompress(CappedRunsOfFour(30000), 1);
    EXPECT_TRUE(CappedBzip2::FitsLength(CappedBytes(twoBlocks), twoBlocks.size(), 119998));
    EXPECT_FALSE(CappedBzip2::FitsLength(CappedBytes(twoBlocks), twoBlocks.size(), 119997));

    // A block of some 900,000 symbols, 45 MB of one byte, in a stream of a
    // few dozen bytes: a stated length of one byte lets nothing of it be
    // decoded (the library gives the block's first byte only once it has
    // decoded all of it).
    const std::string flood = CappedCompress(std::string(45000000, 'a'), 9);
    ASSERT_LT(flood.size(), 200u);
    EXPECT_FALSE(CappedBzip2::FitsLength(CappedBytes(flood), flood.size(), 1));
    EXPECT_TRUE(CappedBzip2::FitsLength(CappedBytes(flood), flood.size(), 45000000));
    char out[1] = {'-'};
    EXPECT_FALSE(CappedBzip2::Decompress(CappedBytes(flood), flood.size(), out, 1));
    EXPECT_EQ(out[0], '-');
}
