// The race-data text: a run survives encoding and decoding whole, the text
// is always the same for the same run, and every malformed or forged text
// gives null and leaves no object behind.

#include "game/physics/record/RaceDataText.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/StreamBytes.h"
#include "game/physics/record/DecompressionCount.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Fm3::Pointer;
using Fm3::String;

namespace
{

// A run's stream names these three types, and loading makes each object through the factory
// registered under its name, so Decode depends on them.
void InstallFactories()
{
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
}

// Gives the uncompressed stream of an object and what it links to. The tests compare whole runs
// through it and take the stated length of hand-built blocks from its size.
std::string StreamOf(Fm3::Object* root)
{
    return StreamTesting::StreamBytes({root});
}

// Returns an empty string when the library reports an error. The block size runs from 1 to 9 and
// shows in the fourth byte of the result, "BZh1" to "BZh9".
std::string Compress(const std::string& bytes, int blockSize)
{
    // One percent more than the input plus 600 bytes is the room bzip2 asks for to be sure the
    // result fits: 1000 bytes get 1610.
    std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
    // Goes in as the room in the buffer and comes back as the number of bytes written, to which
    // the result is cut.
    unsigned int length = static_cast<unsigned int>(out.size());
    const int result = BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(bytes.data()),
                                                static_cast<unsigned int>(bytes.size()), blockSize, 0, 30);
    return result == BZ_OK ? std::string(out.data(), length) : std::string();
}

// Writes the lowest byte first whatever the machine's own order: 9 becomes 09 00 00 00, and 10000,
// which is 0x2710, becomes 10 27 00 00.
std::string Word(std::uint32_t value)
{
    std::string word(4, '\0');
    for (int i = 0; i < 4; ++i)
        word[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return word;
}

// Undoes Word by going from the highest byte down: 10 27 00 00 gives 0, 0, 0x27 and then 0x2710.
// Four bytes must exist from the given place on, so the caller checks the block's size first.
std::uint32_t WordAt(const std::string& block, std::size_t at)
{
    std::uint32_t value = 0;
    // The cast has to come before the widening: where char is signed, a byte 0xFF would become
    // 0xFFFFFFFF and overwrite the bytes already gathered.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(block[at + static_cast<std::size_t>(i)]);
    return value;
}

String TextOf(const std::string& block)
{
    String text;
    Fm3::Base64EncodeBytes(text, block.data(), static_cast<int>(block.size()));
    return text;
}

std::string BlockOf(const String& text)
{
    Fm3::ByteArray block;
    Fm3::Base64Decode(block, text);
    return std::string(reinterpret_cast<const char*>(block.GetArray()),
                       static_cast<std::size_t>(block.GetQuantity()));
}

// A finished run of a few thousand steps: a player with a name beyond
// ASCII, snowfall, a qualifying race, keys pressed and released in an
// irregular rhythm, three checkpoints.
Pointer<RaceData> SampleRun(int steps)
{
    Pointer<PlayerData> player(new PlayerData);
    player->mName = u"Åsa Ström";
    player->mEdition = String("de");
    player->mGender = true;
    player->mSuitStyle = 3;
    player->mSuitHue = 1.25f;
    player->mDetailHue = 4.5f;
    player->mSkiStyle = 2;
    player->mGrip = 30;
    player->mCarve = 50;
    player->mSpeed = 20;
    Pointer<RaceData> race(new RaceData(player, 7, 4, 1, 1234, 81000));
    // The fixed seed gives the same run for the same number of steps. The arithmetic is unsigned,
    // so its overflow wraps in a defined way.
    std::uint32_t noise = 12345;
    bool down[6] = {};
    for (int step = 0; step < steps; ++step)
    {
        noise = noise * 1103515245u + 12345u;
        // About one step in seven brings an event: some 570 in 4000 steps, well above the 400 the
        // round-trip test asks for.
        if ((noise >> 16) % 7 == 0)
        {
            const int key = static_cast<int>((noise >> 8) % 6);
            // Flipping the state before recording it makes the events of a key alternate,
            // beginning with a press.
            down[key] = !down[key];
            race->mpKeyEvents->AddKeyEvent(step, static_cast<unsigned char>(key), down[key]);
        }
    }
    race->mStatus = RaceData::Finished;
    race->mDistance = 1450;
    // 4000 steps give the 40003 that the round-trip test expects, with checkpoints at 12000, 24000
    // and 40003.
    race->mFinalTime = steps * 10 + 3;
    race->mCheckpointTimes.Append(steps * 3);
    race->mCheckpointTimes.Append(steps * 6);
    race->mCheckpointTimes.Append(steps * 10 + 3);
    race->mTopSpeed = 31337;
    return race;
}

using DecompressionCount::Decompressions;

class RaceDataTextTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallFactories(); }
};

} // namespace

TEST_F(RaceDataTextTest, ARunComesBackWholeFromItsText)
{
    const Pointer<RaceData> run = SampleRun(4000);
    ASSERT_GT(run->mpKeyEvents->GetKeyRecordCount(), 400);
    String text;
    ASSERT_TRUE(RaceDataText::Encode(text, run));

    const Pointer<RaceData> decoded = RaceDataText::Decode(text);
    ASSERT_TRUE(decoded);
    ASSERT_NE(decoded.Get(), run.Get());
    ASSERT_TRUE(decoded->mpPlayerData);
    EXPECT_EQ(decoded->mpPlayerData->mName, run->mpPlayerData->mName);
    EXPECT_EQ(decoded->mTrackId, 7);
    EXPECT_EQ(decoded->mWeatherId, 4);
    EXPECT_EQ(decoded->mRaceType, 1);
    EXPECT_EQ(decoded->mFinalTime, 40003);
    ASSERT_TRUE(decoded->mpKeyEvents);
    EXPECT_EQ(decoded->mpKeyEvents->GetKeyRecordCount(), run->mpKeyEvents->GetKeyRecordCount());
    EXPECT_EQ(decoded->mCheckpointTimes.GetQuantity(), 3);
    // Everything stored, compared through the stored bytes.
    EXPECT_EQ(StreamOf(decoded), StreamOf(run));

    // The block: stream length, the word 9, a bzip2 stream of block size 9.
    const std::string block = BlockOf(text);
    ASSERT_GT(block.size(), 12u);
    EXPECT_EQ(WordAt(block, 0), StreamOf(run).size());
    // StatedLength works on the text itself and must find the same number as the first word of the
    // decoded block.
    std::uint32_t stated = 0;
    EXPECT_TRUE(RaceDataText::StatedLength(text, stated));
    EXPECT_EQ(stated, StreamOf(run).size());
    EXPECT_EQ(WordAt(block, 4), 9u);
    // The two words fill bytes 0 to 7, so the bzip2 signature begins at byte 8.
    EXPECT_EQ(block.substr(8, 4), "BZh9");
    // Plain Base64 in one line.
    const std::string plain(text.GetText(), static_cast<std::size_t>(text.GetLength()));
    // The set has no line break or space in it, so a text wrapped into lines would fail here.
    EXPECT_EQ(plain.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);

    // The same run gives the same text.
    String again;
    ASSERT_TRUE(RaceDataText::Encode(again, run));
    EXPECT_TRUE(again == text);
}

TEST_F(RaceDataTextTest, AnEncodeFailureLeavesTheTextAsItWas)
{
    // Starts with some content, so that a text cleared by the failed call can be told from one
    // left alone.
    String text("kept");
    EXPECT_FALSE(RaceDataText::Encode(text, nullptr));
    EXPECT_TRUE(text == String("kept"));
}

TEST_F(RaceDataTextTest, AStreamOfAnotherBlockSizeIsAccepted)
{
    const Pointer<RaceData> run = SampleRun(500);
    const std::string stream = StreamOf(run);
    const std::string compressed = Compress(stream, 1);
    ASSERT_EQ(compressed.substr(0, 4), "BZh1");
    // The word stays 9 while the stream says "BZh1": the decoder insists on the word, as the case
    // "word 8" below shows, but does not hold it against the stream's own block size.
    const Pointer<RaceData> decoded =
        RaceDataText::Decode(TextOf(Word(static_cast<std::uint32_t>(stream.size())) + Word(9) + compressed));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(StreamOf(decoded), stream);
}

TEST_F(RaceDataTextTest, EveryMalformedTextGivesNullAndLeavesNothingBehind)
{
    const Pointer<RaceData> run = SampleRun(2000);
    const std::string stream = StreamOf(run);
    const std::uint32_t n = static_cast<std::uint32_t>(stream.size());
    const std::string bz = Compress(stream, 9);
    ASSERT_FALSE(bz.empty());
    // Joins a length, a word and data that need not agree, so a case can falsify one of them and
    // keep the others right.
    auto block = [](std::uint32_t length, std::uint32_t word, const std::string& data)
    { return Word(length) + Word(word) + data; };
    String good;
    ASSERT_TRUE(RaceDataText::Encode(good, run));
    // The unharmed text has to decode first; otherwise the nulls below would say nothing about the
    // damage.
    ASSERT_TRUE(RaceDataText::Decode(good));

    std::string damaged = bz;
    // XOR with a value other than zero is sure to change the byte, so exactly one byte differs
    // from the good stream.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);

    // The stream without its trailing zero bytes, which the stated length
    // still counts: padded with zeros to that length it would load whole.
    std::string unpadded = stream;
    while (!unpadded.empty() && unpadded.back() == '\0')
        unpadded.pop_back();
    // If the stream did not end in zeros, nothing would be taken away and the case would hold a
    // genuine run.
    ASSERT_LT(unpadded.size(), stream.size());

    // A player's record in place of a run.
    const std::string player = StreamOf(run->mpPlayerData);

    // A genuine run whose stream is longer than the cap: its stated length
    // is true, and it is refused all the same.
    const Pointer<RaceData> huge = SampleRun(10);
    // Each time takes 4 bytes, and cap / 4 + 1 of them exceed the cap even when the division
    // rounds down.
    const int times = static_cast<int>(RaceDataText::MaxStreamLength / 4) + 1;
    for (int i = 0; i < times; ++i)
        huge->mCheckpointTimes.Append(0);
    const std::string hugeStream = StreamOf(huge);
    ASSERT_GT(hugeStream.size(), RaceDataText::MaxStreamLength);

    // Whether the text gets as far as decompression: the head is checked
    // and the stated length capped before it.
    struct DecodeCase
    {
        const char* what;
        bool decompressed;
        // A function, so that a text is built when its case runs. The lambdas refer to the test's
        // local strings, which live until the loop is over.
        std::function<String()> text;
    };
    const DecodeCase cases[] = {
        {"empty text", false, [&] { return String(); }},
        {"not Base64", false, [&] { return String("!!!!****"); }},
        {"11 bytes", false, [&] { return TextOf(block(n, 9, "BZh")); }},
        // Passes the head checks; its stream is cut short.
        {"12 bytes", true, [&] { return TextOf(block(n, 9, "BZh9")); }},
        {"word 8", false, [&] { return TextOf(block(n, 8, bz)); }},
        {"no BZh", false, [&] { return TextOf(block(n, 9, "BZx" + bz.substr(3))); }},
        {"stream cut in half", true, [&] { return TextOf(block(n, 9, bz.substr(0, bz.size() / 2))); }},
        {"stream without its last byte", true,
         [&] { return TextOf(block(n, 9, bz.substr(0, bz.size() - 1))); }},
        {"damaged stream", true, [&] { return TextOf(block(n, 9, damaged)); }},
        {"length just above the cap", false,
         [&] { return TextOf(block(RaceDataText::MaxStreamLength + 1, 9, bz)); }},
        {"largest length", false, [&] { return TextOf(block(0xFFFFFFFFu, 9, bz)); }},
        {"genuine stream above the cap", false,
         [&] {
             // Length and data agree, so the cap is what has to stop this one, before any
             // decompression.
             return TextOf(block(static_cast<std::uint32_t>(hugeStream.size()), 9, Compress(hugeStream, 9)));
         }},
        {"length one more than the stream holds", true, [&] { return TextOf(block(n + 1, 9, bz)); }},
        {"length one less than the stream holds", true, [&] { return TextOf(block(n - 1, 9, bz)); }},
        {"length 0", true, [&] { return TextOf(block(0, 9, bz)); }},
        {"length counting zero bytes the stream lacks", true,
         [&] { return TextOf(block(n, 9, Compress(unpadded, 9))); }},
        {"stream that does not load", true,
         [&]
         {
             // Nine bytes reach past the 4-byte attribute count at the end and into the last
             // record. The stated length is that of the shortened stream, so it matches and the
             // load is what has to fail.
             const std::string cut = stream.substr(0, stream.size() - 9);
             return TextOf(block(static_cast<std::uint32_t>(cut.size()), 9, Compress(cut, 9)));
         }},
        {"first object no RaceData", true,
         [&] { return TextOf(block(static_cast<std::uint32_t>(player.size()), 9, Compress(player, 9))); }},
        {"text cut inside a Base64 group", true,
         [&]
         {
             // Base64 stands in groups of four characters, so two fewer leave the last group
             // incomplete. The start of the text is whole, which is why decompression is still
             // begun.
             const std::string whole(good.GetText(), static_cast<std::size_t>(good.GetLength()));
             return String(whole.substr(0, whole.size() - 2).c_str());
         }},
    };
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const String text = c.text();
        // Counted after the text is built and with the sample runs alive, so a difference can come
        // only from Decode.
        const int live = Fm3::Object::GetLiveObjectCount();
        const int decompressions = Decompressions();
        const Pointer<RaceData> decoded = RaceDataText::Decode(text);
        EXPECT_FALSE(decoded);
        EXPECT_EQ(Fm3::Object::GetLiveObjectCount(), live);
        // The counter runs on through the whole program, so the difference is what tells about
        // this call.
        EXPECT_EQ(Decompressions() - decompressions, c.decompressed ? 1 : 0);
        // The head alone tells which texts get that far.
        std::uint32_t stated = 0;
        const bool headRead = RaceDataText::StatedLength(text, stated);
        // A head that cannot be read or a length above the cap must mean no decompression, while a
        // wrong length within the cap, 0 included, must still get that far.
        EXPECT_EQ(headRead && stated <= RaceDataText::MaxStreamLength, c.decompressed);
    }
}
