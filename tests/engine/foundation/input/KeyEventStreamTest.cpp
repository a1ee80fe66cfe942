#include "engine/foundation/LineCapture.h"
#include "engine/foundation/object/AttributeTestSupport.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using StreamTesting::Bytes;
using StreamTesting::Header;
using StreamTesting::SaveOrDie;

namespace
{

class KeyEventStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { AttributeTesting::InstallAttributeFactories(); }
};

Array<char> Text(const std::string& text)
{
    Array<char> characters(1, 1);
    for (char c : text)
        characters.Append(c);
    return characters;
}

std::string TextOf(const Array<char>& characters)
{
    return std::string(characters.GetArray() ? characters.GetArray() : "",
                       static_cast<std::size_t>(characters.GetQuantity()));
}

// A stream holding one top-level key event stream named "k" with the given
// class data (and no dynamic attributes).
std::string StreamOf(const std::string& classData)
{
    return Bytes{Header()}
        .I32(0)
        .I32(0)
        .Str("Top Level")
        .Str("Fm3.KeyEventStream")
        .U32(1)
        .Str("k")
        .Raw(classData)
        .I32(0)
        .data;
}

// The class data of a saved stream: after the 37-byte head, the top-level
// marker and Object's part of "Fm3.KeyEventStream" named "k", before the
// dynamic attribute count.
std::string ClassData(const std::string& saved)
{
    const std::size_t head = 37 + 13 + (4 + 18) + 4 + (4 + 1);
    return saved.substr(head, saved.size() - head - 4);
}

std::string Byte(unsigned char b)
{
    return std::string(1, static_cast<char>(b));
}

} // namespace

TEST_F(KeyEventStreamTest, RecordsAreDeltasBetweenSteps)
{
    KeyEventStream events;
    events.AddKeyEvent(5, 3, true);
    events.AddKeyEvent(5, 4, true);
    events.AddKeyEvent(12, 3, false);
    ASSERT_EQ(events.GetKeyRecordCount(), 3);
    const int expected[3][3] = {{5, 3, 1}, {0, 4, 1}, {7, 3, 0}};
    for (int i = 0; i < 3; ++i)
    {
        const KeyEventStream::KeyRecord& record = events.GetKeyRecord(i);
        EXPECT_EQ(record.delta, expected[i][0]);
        EXPECT_EQ(record.key, expected[i][1]);
        EXPECT_EQ(record.pressed, expected[i][2] != 0);
    }
}

TEST_F(KeyEventStreamTest, ReplayAnswersOnlyForTheStepOfTheNextRecord)
{
    Pointer<KeyEventStream> events(new KeyEventStream);
    events->SetName(String("k"));
    events->AddKeyEvent(5, 3, true);
    events->AddKeyEvent(5, 4, true);
    events->AddKeyEvent(12, 3, false);
    events->AddTextEvent(5, Text("ab"));
    events->AddTextEvent(9, Text("c"));

    // Replayed from a loaded copy, as ghosts and validation do.
    Stream stream;
    const std::string saved = SaveOrDie({events});
    ASSERT_TRUE(stream.Load(saved.data(), static_cast<int>(saved.size())) && stream.Link());
    auto* replay = static_cast<KeyEventStream*>(stream.GetObjectAt(0));
    ASSERT_TRUE(replay);

    unsigned char key = 0;
    bool pressed = false;
    Array<char> text(1, 1);
    // Asking for a later step first changes nothing.
    EXPECT_FALSE(replay->GetKeyEvent(6, key, pressed));
    EXPECT_FALSE(replay->GetTextEvent(6, text));

    std::string log;
    for (int step = 0; step <= 14; ++step)
    {
        while (replay->GetKeyEvent(step, key, pressed))
            log += std::to_string(step) + ":" + std::to_string(key) + (pressed ? "+ " : "- ");
        while (replay->GetTextEvent(step, text))
            log += std::to_string(step) + ":'" + TextOf(text) + "' ";
    }
    EXPECT_EQ(log, "5:3+ 5:4+ 5:'ab' 9:'c' 12:3- ");
}

TEST_F(KeyEventStreamTest, ASkippedStepBlocksLaterRecords)
{
    // Key 1 pressed at step 5 and released at step 8.
    const std::string bytes =
        StreamOf(Bytes{}.I32(2).I32(5).I32(3).Raw(Byte(1) + Byte(1)).Raw(Byte(1) + Byte(0)).I32(0).data);
    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    auto* events = static_cast<KeyEventStream*>(stream.GetObjectAt(0));
    ASSERT_TRUE(events);
    unsigned char key = 0;
    bool pressed = false;
    EXPECT_FALSE(events->GetKeyEvent(8, key, pressed));
    EXPECT_TRUE(events->GetKeyEvent(5, key, pressed));
    EXPECT_TRUE(pressed);
    // Step 8 is asked for at step 9 only: the release is never returned.
    EXPECT_FALSE(events->GetKeyEvent(9, key, pressed));
    EXPECT_FALSE(events->GetKeyEvent(10, key, pressed));
    EXPECT_TRUE(events->GetKeyEvent(8, key, pressed));
    EXPECT_FALSE(pressed);
}

TEST_F(KeyEventStreamTest, StoredBytesAreExact)
{
    Pointer<KeyEventStream> events(new KeyEventStream);
    events->SetName(String("k"));
    const StreamFormatVersion current = StreamFormatVersion::Current();
    const int objectPart = 12 + 18 + 1;

    // Empty: two zero counts.
    std::string saved = SaveOrDie({events});
    EXPECT_EQ(ClassData(saved), std::string(8, '\0'));
    EXPECT_EQ(events->GetStreamSize(current), objectPart + 8);

    events->AddKeyEvent(5, 3, true);
    events->AddKeyEvent(5, 4, true);
    events->AddKeyEvent(12, 200, false);
    events->AddTextEvent(2, Text("abc"));
    events->AddTextEvent(2, Text(""));
    saved = SaveOrDie({events});
    const std::string expected = Bytes{}
                                     .I32(3)
                                     .I32(5)
                                     .I32(0)
                                     .I32(7)
                                     .Raw(Byte(3) + Byte(4) + Byte(200))
                                     .Raw(Byte(1) + Byte(1) + Byte(0))
                                     .I32(2)
                                     .I32(2)
                                     .I32(3)
                                     .Raw("abc")
                                     .I32(0)
                                     .I32(0)
                                     .data;
    EXPECT_EQ(ClassData(saved), expected);
    // Three key records take 6 bytes each, the 3-character text record 11.
    EXPECT_EQ(events->GetStreamSize(current), objectPart + 4 + 18 + 4 + 11 + 8);
    EXPECT_EQ(static_cast<int>(ClassData(saved).size()), events->GetStreamSize(current) - objectPart);

    // Loaded and saved again, the bytes are the same.
    Stream stream;
    ASSERT_TRUE(stream.Load(saved.data(), static_cast<int>(saved.size())) && stream.Link());
    EXPECT_EQ(SaveOrDie({stream.GetObjectAt(0)}), saved);
}

// A recording keeps the same texts and stores the same bytes whatever room
// it was given; with room enough for the run, no record moves and each text
// lies in the room its slot had: the records take no memory while the run is
// recorded.
TEST_F(KeyEventStreamTest, ReservedRoomChangesNothingThatIsStoredAndIsUsedInPlace)
{
    // 70 texts of up to 40 characters: more than two blocks of records.
    std::vector<std::string> texts;
    for (int i = 0; i < 70; ++i)
        texts.emplace_back(static_cast<std::size_t>(i % 3 == 0 ? 40 : i % 7), static_cast<char>('a' + i % 26));
    // The saved stream; inPlace tells whether the records stayed where the
    // first one was and every text lies in room of the reserved size.
    auto record = [&](int reservedRecords, int reservedCharacters, bool& inPlace)
    {
        Pointer<KeyEventStream> events(new KeyEventStream);
        events->SetName(String("k"));
        if (reservedRecords > 0)
            events->ReserveTextRecords(reservedRecords, reservedCharacters);
        events->AddKeyEvent(3, 7, true);
        inPlace = true;
        const KeyEventStream::TextRecord* first = nullptr;
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            events->AddTextEvent(10 * static_cast<int>(i) + 1, Text(texts[i]));
            if (!first)
                first = &events->GetTextRecord(0);
            inPlace = inPlace && first == &events->GetTextRecord(0);
        }
        EXPECT_EQ(events->GetTextRecordCount(), static_cast<int>(texts.size()));
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            const KeyEventStream::TextRecord& text = events->GetTextRecord(static_cast<int>(i));
            EXPECT_EQ(TextOf(text.characters), texts[i]) << i;
            EXPECT_EQ(text.delta, i == 0 ? 1 : 10) << i;
            inPlace = inPlace && text.characters.GetMaxQuantity() >= reservedCharacters;
        }
        return SaveOrDie({events});
    };

    bool inPlace = false;
    const std::string unreserved = record(0, 0, inPlace);
    EXPECT_FALSE(inPlace) << "without room the records move as their array grows";
    const struct
    {
        int records;
        int characters;
        bool inPlace;
    } cases[] = {{70, 40, true}, {200, 64, true}, {70, 10, true}, {20, 40, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.characters));
        EXPECT_EQ(record(c.records, c.characters, inPlace), unreserved);
        EXPECT_EQ(inPlace, c.inPlace);
    }
}

TEST_F(KeyEventStreamTest, AnyNonZeroPressedByteIsTrue)
{
    const std::string bytes = StreamOf(Bytes{}.I32(1).I32(4).Raw(Byte(9) + Byte(0x80)).I32(0).data);
    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    auto* events = static_cast<KeyEventStream*>(stream.GetObjectAt(0));
    ASSERT_TRUE(events);
    unsigned char key = 0;
    bool pressed = false;
    ASSERT_TRUE(events->GetKeyEvent(4, key, pressed));
    EXPECT_EQ(key, 9);
    EXPECT_TRUE(pressed);
}

TEST_F(KeyEventStreamTest, CountsThatDoNotFitTheDataFailTheLoad)
{
    struct Case
    {
        const char* what;
        std::string classData;
    };
    const std::vector<Case> cases = {
        {"key count beyond the data", Bytes{}.I32(1000).I32(0).I32(0).data},
        {"huge key count", Bytes{}.I32(0x7FFFFFFF).I32(0).data},
        {"negative key count", Bytes{}.I32(-1).I32(0).data},
        {"text count beyond the data", Bytes{}.I32(0).I32(100).I32(0).I32(0).data},
        {"character count beyond the data", Bytes{}.I32(0).I32(1).I32(0).I32(50).Raw("abc").data},
        {"negative character count", Bytes{}.I32(0).I32(1).I32(0).I32(-3).data},
        {"cut short", Bytes{}.I32(1).I32(5).data},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string bytes = StreamOf(c.classData);
        LineCapture log;
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(stream.GetObjectCount(), 0);
    }
}
