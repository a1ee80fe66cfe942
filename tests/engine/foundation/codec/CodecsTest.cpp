/*
 * Checks the Base64 and hex codecs against fixed tables and seeded random data. Bytes and Text
 * convert with explicit lengths, so zero bytes survive and results can be compared as strings.
 * Several outputs start as "stale", which makes a codec that appends or leaves old content fail.
 * Malformed input has fixed answers too: Base64 drops a bad group of four, while hex counts a bad
 * digit as zero.
 */
#include "engine/foundation/codec/Codecs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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
} // namespace

TEST(Base64, Rfc4648VectorsBothWays)
{
    const struct
    {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases)
    {
        String encoded("stale");
        Base64Encode(encoded, Bytes(c.plain));
        EXPECT_STREQ(encoded.GetText(), c.encoded);
        EXPECT_STREQ(Base64EncodeArray(Bytes(c.plain)).GetText(), c.encoded);

        ByteArray decoded = Bytes("stale");
        Base64Decode(decoded, String(c.encoded));
        EXPECT_EQ(Text(decoded), c.plain);
    }
}

TEST(Base64, RoundTripOfEveryByteValueAndLength)
{
    std::mt19937 random(3);
    for (int n = 0; n < 200; ++n)
    {
        std::string plain;
        for (int i = 0; i < n; ++i)
            plain += static_cast<char>(random());
        String encoded;
        Base64EncodeBytes(encoded, plain.data(), n);
        // Every started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4
        // = 8, and 0 bytes give 0.
        EXPECT_EQ(encoded.GetLength(), (n + 2) / 3 * 4);
        ByteArray decoded;
        Base64Decode(decoded, encoded);
        EXPECT_EQ(Text(decoded), plain) << "length " << n;
    }
}

TEST(Base64, DecodingSkipsInvalidGroups)
{
    // Groups sit at fixed offsets of four, with no search for the next good character. In the line
    // break case the groups are "Zm9v", then the break with "YmF", which is dropped, then a lone
    // "y", so only "foo" is left.
    const struct
    {
        const char* text;
        const char* plain;
        const char* why;
    } cases[] = {
        {"Zm9v!m9vYmFy", "foobar", "a stray character costs its group only"},
        {"Zm9v\nYmFy", "foo", "a line break shifts every later group"},
        {"Zm9vYm", "foo", "4k+2 characters decode k groups"},
        {"Zm9vYmF", "foo", "a group cut short by the end is invalid"},
        {"Zg==Zm9v", "ffoo", "a group after padding is still decoded"},
        {"=m9vZm9v", "foo", "'=' may not be first"},
        {"Z=9vZm9v", "foo", "'=' may not be second"},
        {"Zm=vZm9v", "foo", "a third '=' needs a fourth"},
        {"Zm9=", "fo", "a fourth '=' gives two bytes"},
        {"Zm\x80vZm9v", "foo", "bytes outside the alphabet are invalid"},
    };
    for (const auto& c : cases)
    {
        ByteArray decoded;
        Base64Decode(decoded, String(c.text));
        EXPECT_EQ(Text(decoded), c.plain) << c.why;
    }
}

TEST(Base64, DecodeQuadCounts)
{
    const struct
    {
        const char* group;
        int count;
    } cases[] = {{"Zm9v", 3}, {"Zm9=", 2}, {"Zg==", 1}, {"Zg=x", 0}, {"====", 0}, {"Z\0==", 0}};
    for (const auto& c : cases)
    {
        std::uint8_t out[3];
        // Four characters are read whatever they are, so the group with a zero byte inside is
        // still complete; only the failure message stops at that byte.
        EXPECT_EQ(Base64DecodeQuad(c.group, out), c.count) << c.group;
    }
}

TEST(Hex, BytesToHexIsLowerCasePairs)
{
    String text("stale");
    BytesToHex(text, ByteArray());
    EXPECT_STREQ(text.GetText(), "");
    BytesToHex(text, Bytes(std::string("\x00\xff\x0a\xA5", 4)));
    EXPECT_STREQ(text.GetText(), "00ff0aa5");
}

TEST(Hex, BytesToHexStringConsumesTheArray)
{
    ByteArray bytes = Bytes(std::string("\x00\xff\x0a\xA5", 4));
    EXPECT_STREQ(BytesToHexString(std::move(bytes)).GetText(), "00ff0aa5");
    // std::move by itself empties nothing, so these two checks show that the function took the
    // contents and released the storage.
    EXPECT_EQ(bytes.GetQuantity(), 0);
    EXPECT_EQ(bytes.GetData(), nullptr);
    EXPECT_STREQ(BytesToHexString(ByteArray()).GetText(), "");
}

TEST(Hex, HexToBytesTakesPairsAndCountsOtherCharactersAsZero)
{
    // The first digit of a pair is the high half: "Fz" is f0 because z counts as 0. An odd last
    // digit is also a high half, so "abc" ends in c0.
    const struct
    {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"0aFz", std::string("\x0a\xf0", 2)},
        {"abc", std::string("\xab\xc0", 2)},
        {"00ff0aa5", std::string("\x00\xff\x0a\xa5", 4)},
        {"g1", std::string("\x01", 1)},
    };
    for (const auto& c : cases)
    {
        ByteArray bytes = Bytes("stale");
        HexToBytes(bytes, String(c.text));
        EXPECT_EQ(Text(bytes), c.bytes) << c.text;
    }
}
