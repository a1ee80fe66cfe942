#include "engine/crypto/FileScrambler.h"

#include "engine/foundation/codec/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// The keystream of a path: what scrambling zero bytes gives.
std::vector<std::uint8_t> Keystream(const String& path, int length)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
    ScrambleData(path, bytes.data(), length);
    return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace

TEST(ScrambleData, LengthZeroChangesNothing)
{
    std::uint8_t bytes[4] = {1, 2, 3, 4};
    ScrambleData("a.txt", bytes, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(ScrambleData, EachWordOfTheGeneratorCoversFourBytesLowByteFirst)
{
    // The seed of "a": 5381 * 33 + 'a'.
    RandomGenerator generator(5381u * 33u + 'a');
    const std::uint32_t first = generator.NextUInt32();
    const std::uint32_t second = generator.NextUInt32();

    // Five bytes (one past the fifth is a guard that must stay).
    std::vector<std::uint8_t> bytes(6, 0);
    ScrambleData("a", bytes.data(), 5);
    EXPECT_EQ(bytes[0], first & 0xFF);
    EXPECT_EQ(bytes[1], (first >> 8) & 0xFF);
    EXPECT_EQ(bytes[2], (first >> 16) & 0xFF);
    EXPECT_EQ(bytes[3], first >> 24);
    EXPECT_EQ(bytes[4], second & 0xFF);
    EXPECT_EQ(bytes[5], 0);
}

TEST(ScrambleData, KeyIsThePathInLowerCaseWithSlashes)
{
    const std::vector<std::uint8_t> plain = Keystream("gui/fonts/a.png", 64);
    EXPECT_EQ(Keystream("Gui\\Fonts\\A.PNG", 64), plain);
    EXPECT_EQ(Keystream("GUI/FONTS\\a.png", 64), plain);
    EXPECT_NE(Keystream("gui/fonts/b.png", 64), plain);
    EXPECT_NE(Keystream("gui/fonts/a.png ", 64), plain);
    // Only A-Z are lowered: a byte above 0x7F keeps its own key.
    EXPECT_NE(Keystream("gui/\xC4.png", 16), Keystream("gui/\xE4.png", 16));
}

TEST(ScrambleData, ScramblingTwiceRestoresTheBytes)
{
    for (int length : {1, 3, 4, 7, 1000})
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        for (int i = 0; i < length; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 1);
        const std::vector<std::uint8_t> original = bytes;
        ScrambleData("scene/track/track.fmof", bytes.data(), length);
        EXPECT_NE(bytes, original) << length;
        ScrambleData("Scene\\Track\\Track.FMOF", bytes.data(), length);
        EXPECT_EQ(bytes, original) << length;
    }
}

// Installed files written by earlier releases must still open: the
// scrambled bytes of fixed paths are fixed.
TEST(ScrambleData, GoldenScrambledBytes)
{
    struct Case
    {
        const char* path;
        const char* scrambled;
    } cases[] = {
        {"textures\\alphaspot.png", "5ed6856f58d08285d50f3d"},
        {"Gui\\Schriften\\\xC4rger.xml", "e93c474c7fa3065b6f6e82"},
    };
    for (const Case& c : cases)
    {
        const std::string text = "Frost Magic";
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ScrambleData(c.path, bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_EQ(Hex(bytes), c.scrambled) << c.path;
    }
}

// Pieces of any lengths, one after the other, give what the whole gives:
// words split across pieces, pieces within a word, empty pieces.
TEST(FileScrambler, PiecesScrambleAsTheWhole)
{
    const String path("data/maps/m.map");
    const std::vector<std::uint8_t> whole = Keystream(path, 64);
    const std::vector<std::vector<std::size_t>> splits = {
        {64}, {1, 63}, {3, 1, 60}, {2, 2, 2, 58}, {0, 5, 0, 7, 52}, {4, 4, 56}, {1, 1, 1, 1, 1, 59}, {63, 1}};
    for (const std::vector<std::size_t>& split : splits)
    {
        std::vector<std::uint8_t> bytes(64, 0);
        FileScrambler scrambler(path);
        std::size_t at = 0;
        for (const std::size_t length : split)
        {
            scrambler.Apply(bytes.data() + at, length);
            at += length;
        }
        EXPECT_EQ(Hex(bytes), Hex(whole)) << split.size() << " pieces, the first " << split.front();
    }
}
