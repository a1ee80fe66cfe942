/*
 * Checks how a player record is stored and read back. The tests compare the record's own bytes
 * with a string built by hand and also load a saved stream and compare fields, so a mistake that
 * saving and loading share would still show in the bytes. Further cases cover the name's
 * conversion to UTF-8 and the agreement between the stated size and the bytes written. The fixture
 * installs the record factories before each test, since loading makes objects from the type names
 * in the stream.
 */
#include "game/physics/RecordStreamSupport.h"

#include "engine/foundation/stream/StreamFormatVersion.h"
#include "game/physics/record/PlayerData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using namespace RecordTesting;

namespace
{

class PlayerDataTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallRecordFactories(); }

    // The player loaded back from a stream of its own.
    static Pointer<PlayerData> RoundTrip(PlayerData* player)
    {
        const std::vector<Pointer<Object>> roots = LoadRoots(SaveRoots({player}));
        // Anything but a single root of the PlayerData kind gives null, which the callers'
        // ASSERT_TRUE turns into a failure before a field is read.
        if (roots.size() != 1 || !roots[0]->IsKindOf(PlayerData::ClassType()))
            return Pointer<PlayerData>();
        // The returned Pointer is built before roots is destroyed, so the object is still held
        // when the vector lets go of it.
        return static_cast<PlayerData*>(roots[0].Get());
    }
};

} // namespace

TEST_F(PlayerDataTest, DefaultStoresThirtySevenBytesAndLoadsBack)
{
    Pointer<PlayerData> player(new PlayerData);
    // Two empty strings take 4 bytes each for their lengths, the gender 1 and the seven 4-byte
    // values 28: 4 + 4 + 1 + 28 = 37.
    const std::string expected =
        Bytes{}.Str("").Str("").Byte(0).I32(0).F32(0.0f).F32(0.0f).I32(0).I32(0).I32(100).I32(0).data;
    ASSERT_EQ(expected.size(), 37u);
    EXPECT_EQ(OwnPartOf(player), expected);

    Pointer<PlayerData> loaded = RoundTrip(player);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->mName.empty());
    EXPECT_EQ(loaded->mEdition.GetLength(), 0);
    EXPECT_FALSE(loaded->mGender);
    EXPECT_EQ(loaded->mSuitStyle, 0);
    EXPECT_EQ(loaded->mSuitHue, 0.0f);
    EXPECT_EQ(loaded->mDetailHue, 0.0f);
    EXPECT_EQ(loaded->mSkiStyle, 0);
    EXPECT_EQ(loaded->mGrip, 0);
    EXPECT_EQ(loaded->mCarve, 100);
    EXPECT_EQ(loaded->mSpeed, 0);
}

TEST_F(PlayerDataTest, EveryFieldRoundTripsInItsPlace)
{
    Pointer<PlayerData> player(new PlayerData);
    player->mName = u"Anna";
    player->mEdition = String("de");
    player->mGender = true;
    // The seven numbers from here on all differ, so two fields written in the wrong order would
    // show in the bytes.
    player->mSuitStyle = 4;
    player->mSuitHue = 0.25f;
    player->mDetailHue = -1.5f;
    player->mSkiStyle = -2;
    player->mGrip = 30;
    player->mCarve = 45;
    player->mSpeed = 100;
    EXPECT_EQ(OwnPartOf(player), Bytes{}
                                     .Str("Anna")
                                     .Str("de")
                                     .Byte(1)
                                     .I32(4)
                                     .F32(0.25f)
                                     .F32(-1.5f)
                                     .I32(-2)
                                     .I32(30)
                                     .I32(45)
                                     .I32(100)
                                     .data);

    Pointer<PlayerData> loaded = RoundTrip(player);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mName, u"Anna");
    EXPECT_EQ(std::string(loaded->mEdition.GetText()), "de");
    EXPECT_TRUE(loaded->mGender);
    EXPECT_EQ(loaded->mSuitStyle, 4);
    EXPECT_EQ(loaded->mSuitHue, 0.25f);
    EXPECT_EQ(loaded->mDetailHue, -1.5f);
    EXPECT_EQ(loaded->mSkiStyle, -2);
    EXPECT_EQ(loaded->mGrip, 30);
    EXPECT_EQ(loaded->mCarve, 45);
    EXPECT_EQ(loaded->mSpeed, 100);
}

TEST_F(PlayerDataTest, NameTravelsAsUtf8)
{
    struct Case
    {
        std::u16string name;
        std::string stored; // the bytes of the stored String
        std::u16string loaded;
    };
    // The third name sits at the edges of the encoding: U+07FF is the last character of two bytes
    // and U+0800 the first of three.
    const std::vector<Case> cases = {
        {u"", "", u""},
        {u"Zo\u00EB \u0126 \u65E5\u672C", "Zo\xC3\xAB \xC4\xA6 \xE6\x97\xA5\xE6\x9C\xAC",
         u"Zo\u00EB \u0126 \u65E5\u672C"},
        {u"\uFFFD\u07FF\u0800", "\xEF\xBF\xBD\xDF\xBF\xE0\xA0\x80", u"\uFFFD\u07FF\u0800"},
        // Outside the basic plane nothing survives; each surrogate is one '?'.
        {u"a\U0001F600b", "a??b", u"a??b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        Pointer<PlayerData> player(new PlayerData);
        player->mName = c.name;
        const std::string own = OwnPartOf(player);
        // Compares the 4-byte length and the name's bytes alone; the rest of the own part belongs
        // to the other fields.
        EXPECT_EQ(own.substr(0, 4 + c.stored.size()), Bytes{}.Str(c.stored).data);
        Pointer<PlayerData> loaded = RoundTrip(player);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->mName, c.loaded);
    }
}

TEST_F(PlayerDataTest, StreamSizeIsWhatSaveWrites)
{
    const StreamFormatVersion current = StreamFormatVersion::Current();
    struct Case
    {
        std::u16string name;
        std::string edition;
        // Counts UTF-8 bytes, not UTF-16 units: the third name has 8 units but takes 14 bytes.
        int utf8Length;
    };
    const std::vector<Case> cases = {
        {u"", "", 0},
        {u"x", "de", 1},
        {u"Zo\u00EB \u0126 \u65E5\u672C", "international", 14},
        {u"a\U0001F600", "", 3},
        {std::u16string(300, u'\u00E9'), std::string(200, 'e'), 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edition);
        Pointer<PlayerData> player(new PlayerData);
        // This is the object's name, kept in Object's part of the record; mName below is the
        // player's and lies in the own part.
        player->SetName(String("player"));
        player->mName = c.name;
        player->mEdition = String(c.edition.c_str());
        // A save whose stated size disagrees with its bytes fails.
        const std::string own = OwnPartOf(player);
        ASSERT_FALSE(own.empty());
        // The 29 are the gender byte and seven 4-byte values. Name "x" with edition "de" gives 4 +
        // 1 + 4 + 2 + 29 = 40.
        EXPECT_EQ(static_cast<int>(own.size()),
                  4 + c.utf8Length + 4 + static_cast<int>(c.edition.size()) + 29);
        // Object's part: the type name, the saved id and the object's name.
        const int objectPart = (4 + 10) + 4 + (4 + 6);
        // Object's part comes to 28 bytes here, so the case "x" with "de" must state 28 + 40 = 68.
        EXPECT_EQ(player->GetStreamSize(current), objectPart + static_cast<int>(own.size()));
    }
}
