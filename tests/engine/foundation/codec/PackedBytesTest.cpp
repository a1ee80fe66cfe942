/*
 * Checks packets made of the mark '1', the data's length in four bytes, low byte first, and one
 * bzip2 stream. Packing is verified by taking packets apart and running libbz2 directly, so an
 * error shared by PackBytes and UnpackBytes cannot hide. Unpacking is tested on good packets and
 * on ones built by Packet, whose stated length need not match the stream. A refused packet must
 * leave the output empty, and the length accepted depends on the packet's size.
 */
#include "engine/foundation/codec/PackedBytes.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{
ByteArray Bytes(const std::string& s)
{
    ByteArray bytes;
    bytes.Assign(s.data(), static_cast<int>(s.size()));
    return bytes;
}

std::string Text(const ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()), bytes.GetQuantity());
}

std::uint32_t StoredLength(const std::string& packed)
{
    const auto* p = reinterpret_cast<const unsigned char*>(packed.data());
    // Unsigned bytes keep values from 0x80 up from turning negative, and the top byte is widened
    // before the shift so that it cannot reach an int's sign bit. Bytes 88 13 00 00 give 136 + 19
    // * 256 = 5000.
    return p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<std::uint32_t>(p[4]) << 24);
}

// Decompresses the packet's stream with libbz2 directly.
std::string Inflate(const std::string& packed, unsigned int room)
{
    // One byte more than expected, so a stream holding one byte too many still decompresses and
    // then fails the caller's comparison.
    std::vector<char> out(room + 1);
    unsigned int length = room + 1;
    const int result = BZ2_bzBuffToBuffDecompress(out.data(), &length, const_cast<char*>(packed.data() + 5),
                                                  static_cast<unsigned int>(packed.size() - 5), 0, 0);
    EXPECT_EQ(result, BZ_OK);
    return std::string(out.data(), length);
}

std::string Sample(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s;
    // About a quarter of the bytes are random and the rest are a, b or c, so the data compresses
    // but is not one plain run.
    for (std::size_t i = 0; i < n; ++i)
        s += static_cast<char>(random() % 4 == 0 ? random() : 'a' + random() % 3);
    return s;
}

std::string Packet(char mark, std::uint32_t stated, const std::string& stream)
{
    std::string p(1, mark);
    for (int i = 0; i < 4; ++i)
        p += static_cast<char>(stated >> (8 * i));
    return p + stream;
}
} // namespace

TEST(PackBytes, HeaderAndOneBzip2StreamOfTheData)
{
    for (std::size_t n : {1u, 100u, 5000u, 1000000u})
    {
        const std::string data = Sample(n, static_cast<unsigned>(n));
        ByteArray packed;
        PackBytes(packed, Bytes(data));
        const std::string p = Text(packed);
        // Five header bytes and the stream's first four must be there before the checks below
        // index into them.
        ASSERT_GT(p.size(), 9u);
        EXPECT_EQ(p[0], '1');
        EXPECT_EQ(StoredLength(p), n);
        EXPECT_EQ(p.substr(5, 4), "BZh9") << "block size 9";
        EXPECT_EQ(Inflate(p, static_cast<unsigned>(n)), data);
    }
}

TEST(PackBytes, EmptyInputIsAValidPacket)
{
    ByteArray packed;
    PackBytes(packed, ByteArray());
    const std::string p = Text(packed);

    char stream[64];
    unsigned int length = sizeof(stream);
    // Gives libbz2 a real address for the empty input, as it rejects a null source even when the
    // length is 0.
    char nothing = 0;
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(stream, &length, &nothing, 0, 9, 0, 30), BZ_OK);
    EXPECT_EQ(p, std::string("1\0\0\0\0", 5) + std::string(stream, length));

    ByteArray unpacked = Bytes("stale");
    EXPECT_TRUE(UnpackBytes(unpacked, packed.GetArray(), packed.GetQuantity()));
    EXPECT_EQ(unpacked.GetQuantity(), 0);
}

TEST(PackBytes, PackStringPacksTheCharacters)
{
    ByteArray fromString, fromBytes;
    PackString(fromString, String("hardware: cpu=x86 ram=4096"));
    PackBytes(fromBytes, Bytes("hardware: cpu=x86 ram=4096"));
    EXPECT_EQ(Text(fromString), Text(fromBytes));
}

TEST(UnpackBytes, RoundTripIncludingHighlyCompressibleData)
{
    // The mebibyte of zeros packs very small and lies exactly on the limit for small packets, so
    // that limit is inclusive.
    for (const std::string& data : {Sample(3000, 1), std::string(1 << 20, '\0'), std::string("x")})
    {
        ByteArray packed, unpacked;
        PackBytes(packed, Bytes(data));
        ASSERT_TRUE(UnpackBytes(unpacked, packed.GetArray(), packed.GetQuantity())) << data.size();
        EXPECT_EQ(Text(unpacked), data);
        // A terminator follows the data in the storage.
        ASSERT_GT(unpacked.GetMaxQuantity(), unpacked.GetQuantity());
        EXPECT_EQ(unpacked.GetArray()[unpacked.GetQuantity()], 0);
    }
}

TEST(UnpackBytes, RefusesBadPacketsAndLeavesNothing)
{
    ByteArray good;
    PackBytes(good, Bytes(Sample(2000, 5)));
    const std::string p = Text(good);
    const std::string stream = p.substr(5);
    std::string corrupt = p;
    // The middle byte lies in the stream, so mark and stated length stay valid and only
    // decompression can notice.
    corrupt[corrupt.size() / 2] ^= 0x55;

    // Each packet aims at one reason for refusal. The 64 MiB case carries a 1 MiB body starting
    // with "BZh", so neither the ratio limit nor the stream's start is what turns it down.
    const struct
    {
        std::string packet;
        const char* why;
    } cases[] = {
        {p.substr(0, 7), "7 bytes are too few"},
        {Packet('2', 2000, stream), "wrong format mark"},
        {Packet('1', 2000, "BZx" + stream.substr(3)), "stream not starting BZh"},
        {Packet('1', 1999, stream), "more data than the stated length"},
        {Packet('1', 2001, stream), "less data than the stated length"},
        {Packet('1', 0, stream), "data where none is stated"},
        {Packet('1', 0xFFFFFFFFu, stream), "stated length beyond every limit"},
        {Packet('1', (64u << 20) + 1, std::string(1 << 20, 'B').replace(0, 3, "BZh")), "above 64 MiB"},
        {Packet('1', (1u << 20) + 1, stream), "above the ratio limit of a small packet"},
        {corrupt, "corrupted stream"},
    };
    for (const auto& c : cases)
    {
        ByteArray out = Bytes("stale");
        EXPECT_FALSE(UnpackBytes(out, c.packet.data(), static_cast<int>(c.packet.size()))) << c.why;
        EXPECT_EQ(out.GetQuantity(), 0) << c.why;
    }
    ByteArray out;
    EXPECT_FALSE(UnpackBytes(out, nullptr, 100));
}

TEST(UnpackBytes, LimitGrowsWithThePacketUpTo64MiB)
{
    // The limit is 100 times the packet size, held between 1 MiB and 64 MiB: 8 bytes are raised to
    // 1 MiB, 20000 give 2,000,000, and 671088 give 67,108,800, just 64 bytes below the cap.
    const struct
    {
        int packed;
        std::uint32_t limit;
    } cases[] = {{0, 1u << 20}, {8, 1u << 20}, {20000, 2000000}, {671088, 67108800}, {1 << 20, 64u << 20}};
    for (const auto& c : cases)
        EXPECT_EQ(GetUnpackLimit(c.packed), c.limit) << c.packed;
}
