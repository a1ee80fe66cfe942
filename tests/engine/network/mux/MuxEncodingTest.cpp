/*
 * Checks the byte-level parts of the mux protocol one at a time: text encodings, settings
 * validation, the RSA step that protects a session key, and the assembly and layout of frames.
 * Most tests compare a result with literals, using Hex to build input and HexText to make output
 * readable. The RSA tests encrypt with a MuxTcpConnection and let the loopback server decrypt the
 * block, so the two sides check each other. Those tests depend on order: settings have to be
 * installed before the transport is constructed, because it takes its key from them at that point.
 */
#include "MuxTestSupport.h"

#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxFrameReader.h"

#include "tools/servers/LoopbackMuxServer.h"

#include <set>

using namespace Fm3;
using namespace MuxTest;

namespace
{

// Input is built with the decoder under test, so a failure in the HexDecode tests also puts the
// other tests that use this helper in doubt.
ByteArray Hex(const char* text)
{
    ByteArray bytes;
    MuxConnection::HexDecode(bytes, text);
    return bytes;
}

// Writes two lower-case digits per byte, so leading zeros stay visible: the byte 3 gives "03".
// This is what lets the odd-length tests see where a zero was added.
std::string HexText(const ByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < bytes.GetQuantity(); ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

struct SixBitCase
{
    const char* bytes;
    const char* text;
};

TEST(MuxEncodingTest, SixBitEncodeGroupsBitsWithItsOwnAlphabetAndNoPadding)
{
    // The bits are taken from the top in groups of six. 001083 splits into 0, 1, 2, 3 and gives
    // "0123"; 28a2cb gives 10, 10, 11, 11 and so "AABB". A last short group is filled with zero
    // bits on the right: ff is 63 and then binary 110000, which is 48, hence "-m".
    const SixBitCase cases[] = {
        {"001083", "0123"}, {"ffff", "--y"},       {"ff", "-m"},          {"", ""},
        {"fbef", "..y"},    {"28a2cb", "AABB"},   {"0010830010", "0123010"}, {"fc", "-0"},
    };
    for (const SixBitCase& c : cases)
    {
        // The string starts with one character to show that the encoder appends to its output and
        // does not replace it.
        String out("x");
        const ByteArray bytes = Hex(c.bytes);
        SixBitEncode(out, bytes, 0, bytes.GetQuantity());
        EXPECT_STREQ(out.GetText(), (std::string("x") + c.text).c_str()) << c.bytes;
    }
    // A range inside the bytes.
    String part;
    // The last two arguments are a start index and a byte count, so 1 and 3 select 00 10 83 and
    // skip the ff on either side.
    SixBitEncode(part, Hex("ff001083ff"), 1, 3);
    EXPECT_STREQ(part.GetText(), "0123");
}

TEST(MuxEncodingTest, HexDecodeReadsBothCasesAndCountsOtherCharactersAsZero)
{
    EXPECT_EQ(HexText(Hex("0aFf9B")), "0aff9b");
    EXPECT_EQ(HexText(Hex("AbCdEf")), HexText(Hex("aBcDeF")));
    // A foreign character takes up a digit position with the value zero and is not skipped: "zz"
    // gives 00 and "1g" gives 10.
    EXPECT_EQ(HexText(Hex("zz1g")), "0010");
}

TEST(MuxEncodingTest, HexDecodeReadsAnOddCountOfDigitsWithALeadingZero)
{
    // The first digit forms a byte of its own, so "10001" becomes 01 00 01 and the number keeps
    // its value. Pairing from the left would shift each digit.
    EXPECT_EQ(HexText(Hex("10001")), "010001");
    EXPECT_EQ(HexText(Hex("3")), "03");
    EXPECT_EQ(HexText(Hex("123")), "0123");
    EXPECT_EQ(HexText(Hex("fFf")), "0fff");
    EXPECT_EQ(HexText(Hex("")), "");
}

struct SettingsCase
{
    const char* name;
    const char* preamble;   // null: the server's
    const char* exponent;   // null: the server's
    bool modulusBroken;     // one digit of the modulus not hexadecimal
    bool complete;
    const char* line;       // the error line expected, null for none
};

TEST(MuxSettingsTest, TextsThatAreNotHexadecimalAreRefusedByName)
{
    LoopbackMuxServer keys;
    const std::string modulus = keys.GetModulusHex();
    // Each refused text breaks one rule only. The preamble with a blank still has 18 characters,
    // so its length cannot be the reason for the refusal.
    const SettingsCase cases[] = {
        {"exponent of five digits", nullptr, "10001", false, true, nullptr},
        {"exponent of one digit", nullptr, "3", false, true, nullptr},
        {"exponent with a foreign digit", nullptr, "1000g", false, false,
         "MuxSettings: the exponent is not a hexadecimal number of 1 to 256 digits"},
        {"empty exponent", nullptr, "", false, false,
         "MuxSettings: the exponent is not a hexadecimal number of 1 to 256 digits"},
        {"preamble with a blank", "4d555854 5535431ff", nullptr, false, false,
         "MuxSettings: the preamble is not a hexadecimal number of 18 digits"},
        {"modulus with a foreign digit", nullptr, nullptr, true, false,
         "MuxSettings: the modulus is not a hexadecimal number of 256 digits"},
    };
    // The log level is shared with other tests, so it is saved here and put back at the end. The
    // loop uses EXPECT and not ASSERT, so a failing case still reaches that restore.
    const int level = NetworkLogCategory.GetLevel();
    NetworkLogCategory.SetLevel(3);
    for (const SettingsCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case means the comparison below sees this case's lines alone, and
        // must find exactly one line or none.
        CapturedLog log;
        MuxSettings settings;
        settings.preamble = c.preamble ? c.preamble : keys.GetPreambleHex().c_str();
        settings.rsaExponent = c.exponent ? c.exponent : keys.GetExponentHex().c_str();
        // Replacing the first digit keeps the length at 256, so only the check of the digits can
        // refuse the modulus.
        settings.rsaModulus = (c.modulusBroken ? "x" + modulus.substr(1) : modulus).c_str();
        EXPECT_EQ(settings.IsComplete(), c.complete);
        if (c.line)
            EXPECT_EQ(log.lines, std::vector<std::string>{std::string("|network|") + c.line});
        else
            EXPECT_TRUE(log.lines.empty()) << log.All();
    }
    NetworkLogCategory.SetLevel(level);
}

TEST(MuxEncodingTest, OpenNumberIsAFifteenBitDrawScaledBelowTwoToTheThirtyOne)
{
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
    {
        const int r = MuxConnection::MakeOpenNumber();
        ASSERT_GE(r, 0);
        // A multiple of 2^31 / 32767 up to the float's rounding.
        const double draw = static_cast<double>(r) / 2147483648.0 * 32767.0;
        // Undoing the scale must land on a whole number. Neighbouring draws lie about 65538 apart,
        // so a tolerance of 0.01 allows an error of some 655 in r, well above the rounding of a
        // float near 2^31.
        EXPECT_NEAR(draw, static_cast<double>(static_cast<long long>(draw + 0.5)), 0.01) << r;
        seen.insert(r);
    }
    // Some repeats among 200 random draws are legitimate, so the test asks for more than 150
    // different values and not for 200.
    EXPECT_GT(seen.size(), 150u);
}

class MuxRsaTest : public MuxFixture
{
protected:
    // A transport made after the settings, which holds the server's key.
    MuxTcpConnection connection;
};

// The block before encryption is one zero byte, the 24 key bytes, then 103 zeros. The key bytes
// all differ, so a shifted or reversed key would be noticed.
TEST_F(MuxRsaTest, SessionKeyIsOneBlockThatTheServerKeyFindsLeftAligned)
{
    MuxTcpConnection keyed;
    ByteArray key(24, 0);
    key.SetQuantity(24);
    for (int i = 0; i < 24; ++i)
        key[i] = static_cast<std::uint8_t>(0xa0 + i);
    ByteArray block;
    ASSERT_TRUE(keyed.RsaEncrypt(block, key));
    ASSERT_EQ(block.GetQuantity(), 128);
    String text;
    SixBitEncode(text, block, 0, block.GetQuantity());
    // 128 bytes are 1024 bits. 170 groups of six cover 1020 of them, and the last four bits need
    // one more character.
    EXPECT_EQ(text.GetLength(), 171);

    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(server.DecryptBlock(block.GetArray(), plain));
    EXPECT_EQ(plain[0], 0);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(plain[1 + i], 0xa0 + i);
    for (int i = 25; i < 128; ++i)
        ASSERT_EQ(plain[i], 0) << i;
}

TEST_F(MuxRsaTest, InputsOfWholeChunksEndWithAnAllZeroBlock)
{
    MuxTcpConnection keyed;
    for (int length : {127, 128, 254})
    {
        ByteArray in(length, 0);
        in.SetQuantity(length);
        for (int i = 0; i < length; ++i)
            in[i] = static_cast<std::uint8_t>(i * 7 + 1);
        ByteArray out;
        ASSERT_TRUE(keyed.RsaEncrypt(out, in));
        // A block carries 127 input bytes behind a zero byte, which keeps the number below a
        // 1024-bit modulus. The division always adds one block: 127 bytes give 2 blocks, 128 also
        // give 2, and 254 give 3.
        const int blocks = length / 127 + 1;
        ASSERT_EQ(out.GetQuantity(), blocks * 128) << length;
        for (int b = 0; b < blocks; ++b)
        {
            const int chunk = length - b * 127 < 127 ? length - b * 127 : 127;
            bool zero = true;
            for (int i = 0; i < 128; ++i)
                zero = zero && out[b * 128 + i] == 0;
            // A block without input is the number zero, and zero raised to the exponent stays
            // zero. The encrypted block can therefore be checked directly, without the server's
            // key.
            if (chunk == 0)
            {
                EXPECT_TRUE(zero) << length << " block " << b;
                continue;
            }
            std::vector<std::uint8_t> plain;
            ASSERT_TRUE(server.DecryptBlock(out.GetArray() + b * 128, plain));
            EXPECT_EQ(plain[0], 0);
            for (int i = 0; i < 127; ++i)
                ASSERT_EQ(plain[1 + i], i < chunk ? in[b * 127 + i] : 0) << length << " block " << b << " byte " << i;
        }
    }
}

TEST_F(MuxRsaTest, ExponentOfAnOddCountOfDigitsEncryptsAsItsEvenForm)
{
    ByteArray key(24, 0);
    key.SetQuantity(24);
    for (int i = 0; i < 24; ++i)
        key[i] = static_cast<std::uint8_t>(0x31 + i);
    const std::string modulus = server.GetModulusHex();
    // Each call installs its settings first and then builds a new transport, since an existing one
    // would not show the effect of the new exponent.
    auto encrypt = [&](const char* exponent, ByteArray& block) {
        MuxSettings settings;
        settings.preamble = server.GetPreambleHex().c_str();
        settings.rsaExponent = exponent;
        settings.rsaModulus = modulus.c_str();
        MuxSettings::Install(settings);
        MuxTcpConnection keyed;
        return keyed.RsaEncrypt(block, key);
    };
    // "3" is not the server's exponent, so the server could not decrypt that block. Comparing the
    // two blocks works for both exponents, as this encryption adds nothing random.
    for (const char* odd : {"10001", "3"})
    {
        const std::string even = std::string("0") + odd;
        ByteArray oddBlock;
        ByteArray evenBlock;
        ASSERT_TRUE(encrypt(odd, oddBlock)) << odd;
        ASSERT_TRUE(encrypt(even.c_str(), evenBlock)) << even;
        EXPECT_EQ(HexText(oddBlock), HexText(evenBlock)) << odd;
    }
    // With the server's own exponent written "10001" the server reads the key.
    ByteArray block;
    ASSERT_TRUE(encrypt("10001", block));
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(server.DecryptBlock(block.GetArray(), plain));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(plain[1 + i], 0x31 + i);
}

TEST_F(MuxRsaTest, NoKeyGivesNoBlock)
{
    // Empty settings replace those of the fixture before the transport is made, so it has no key.
    // The encryption must report failure and leave the output empty.
    MuxSettings::Install(MuxSettings{});
    MuxTcpConnection unkeyed;
    ByteArray out;
    EXPECT_FALSE(unkeyed.RsaEncrypt(out, Bytes("key")));
    EXPECT_EQ(out.GetQuantity(), 0);
}

// ------------------------------------------------------------ frame assembly

TEST(MuxFrameReaderTest, AssemblesFramesFromAnyPieces)
{
    MuxFrameReader reader;
    ByteArray frame;
    // Three frames in a row: type 0 with a two-byte length, low byte first, and the payload "abc";
    // type 5, which is a single byte; and type 1 with a four-byte number, again low byte first,
    // here 9.
    const std::uint8_t data[] = {0, 3, 0, 'a', 'b', 'c', 5, 1, 9, 0, 0, 0};
    // The data header split after its first two bytes.
    reader.Append(data, 2);
    EXPECT_EQ(reader.Next(frame), MuxFrameReader::Incomplete);
    reader.Append(data + 2, 2);
    // The header is now whole, but only one of the three payload bytes has arrived.
    EXPECT_EQ(reader.Next(frame), MuxFrameReader::Incomplete);
    reader.Append(data + 4, 8);
    ASSERT_EQ(reader.Next(frame), MuxFrameReader::Complete);
    // The length is given explicitly because the text contains zero bytes, at which a plain
    // literal would end.
    EXPECT_EQ(Text(frame), std::string("\0\3\0abc", 6));
    ASSERT_EQ(reader.Next(frame), MuxFrameReader::Complete);
    EXPECT_EQ(frame.GetQuantity(), 1);
    EXPECT_EQ(frame[0], 5);
    ASSERT_EQ(reader.Next(frame), MuxFrameReader::Complete);
    EXPECT_EQ(frame.GetQuantity(), 5);
    EXPECT_EQ(MuxFrame::ReadU32(frame.GetArray() + 1), 9u);
    EXPECT_EQ(reader.Next(frame), MuxFrameReader::Incomplete);
    EXPECT_EQ(reader.GetBuffered(), 0);

    const std::uint8_t unknown[] = {7, 1, 2};
    reader.Append(unknown, 3);
    EXPECT_EQ(reader.Next(frame), MuxFrameReader::UnknownType);
    EXPECT_EQ(reader.GetUnknownType(), 7);
    reader.Clear();
    EXPECT_EQ(reader.GetBuffered(), 0);
}

// The byte order is the opposite of the one in the frame fields, which have the low byte first.
TEST(MuxFrameTest, IvIsFourZeroBytesAndThePacketNumberBigEndian)
{
    std::uint8_t iv[8];
    MuxFrame::MakeIv(iv, 0x01020304u);
    const std::uint8_t expected[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(iv, expected, 8), 0);
}

// The length field has 16 bits, so 65535 is the largest payload; with the three header bytes the
// frame has 65538. One byte more is refused, and the frame left over from the first call must be
// emptied.
TEST(MuxFrameTest, PayloadsAboveTheLengthFieldAreRefused)
{
    ByteArray frame;
    ByteArray payload(65536, 0);
    payload.SetQuantity(65535);
    EXPECT_TRUE(MuxFrame::MakeData(frame, payload));
    EXPECT_EQ(frame.GetQuantity(), 65538);
    EXPECT_EQ(MuxFrame::ReadU16(frame.GetArray() + 1), 65535);
    payload.SetQuantity(65536);
    EXPECT_FALSE(MuxFrame::MakeData(frame, payload));
    EXPECT_EQ(frame.GetQuantity(), 0);
}

} // namespace
