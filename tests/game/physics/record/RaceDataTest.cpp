/*
 * Checks how a race record and the objects it links to are saved, loaded and copied. Runs built
 * through the constructor are saved and compared with expected bytes, while streams put together
 * by hand let the tests give the loader odd counts, links and lengths. Loading has two steps,
 * reading the records and then resolving their links by saved id, so a record can be read well and
 * still end up with a null link. The tests that expect a load to fail also compare the live object
 * count, which shows whether a half-read stream left objects behind.
 */
#include "game/physics/RecordStreamSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Fm3;
using namespace RecordTesting;

namespace
{

class RaceDataTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallRecordFactories(); }

    static Pointer<PlayerData> Player(const char16_t* name)
    {
        Pointer<PlayerData> player(new PlayerData);
        player->mName = name;
        player->mEdition = String("de");
        return player;
    }

    // A finished run with recorded input and three checkpoints.
    static Pointer<RaceData> FinishedRun(PlayerData* player)
    {
        // The run's mpPlayerData holds the player from here on, so callers can pass a temporary,
        // as in FinishedRun(Player(u"Anna")).
        Pointer<RaceData> race(new RaceData(player, 7, 2, 3, 1234, 56000));
        race->mpKeyEvents->AddKeyEvent(5, 2, true);
        race->mpKeyEvents->AddKeyEvent(90, 0, true);
        race->mpKeyEvents->AddKeyEvent(140, 0, false);
        race->mStatus = RaceData::Finished;
        race->mDistance = 1450;
        race->mFinalTime = 71230;
        race->mCheckpointTimes.Append(20110);
        race->mCheckpointTimes.Append(45020);
        // The last checkpoint time equals the final time, as for a run that ends at its last
        // checkpoint.
        race->mCheckpointTimes.Append(71230);
        race->mTopSpeed = 31337;
        return race;
    }

    // Gives null for a null object and for one of another class, so a test can assert on the
    // result. The pointer is borrowed: the root, stream or Pointer it came from must outlive its
    // use.
    static RaceData* AsRace(const Pointer<Object>& object)
    {
        return object && object->IsKindOf(RaceData::ClassType()) ? static_cast<RaceData*>(object.Get())
                                                                 : nullptr;
    }

    // Copies the times into a std::vector, which the test macros can compare as a whole.
    static std::vector<int> Times(const RaceData& race)
    {
        std::vector<int> times;
        for (int i = 0; i < race.mCheckpointTimes.GetQuantity(); ++i)
            times.push_back(race.mCheckpointTimes[i]);
        return times;
    }
};

// The own part of a hand-built record: links to the objects saved under the
// given ids, the values 7, 2, 3 (track, weather, race type), 1234, 1, 56000
// (credit, marker, best time), status 0, 1450 m and 71230 ms, then the
// checkpoint count and times as given and the top speed.
std::string OwnPart(std::uint32_t playerId, std::uint32_t keyEventsId, std::int32_t count,
                    const std::vector<std::int32_t>& times, std::int32_t topSpeed)
{
    // The count is written as given and not taken from the list, so the two can disagree. Twelve
    // 4-byte values up to and including the count make 48 bytes; each time adds 4 and the top
    // speed the last 4, so a record without times has 52.
    Bytes bytes;
    bytes.U32(playerId).I32(7).I32(2).I32(3).U32(keyEventsId).I32(1234).I32(1).I32(56000);
    bytes.I32(0).I32(1450).I32(71230).I32(count);
    for (std::int32_t t : times)
        bytes.I32(t);
    return bytes.I32(topSpeed).data;
}

// A stream of one top-level record saved under id 1 with the given own part,
// followed by an empty key event stream under id 3 and, when asked for, a
// player "Bo" under id 2.
std::string RecordStream(const std::string& ownPart, bool withPlayer = true)
{
    Bytes bytes;
    // Ahead of the own part stand the top-level mark, the type name, the id and an empty object
    // name. The zero after it is the attribute count; without it everything that follows would be
    // read 4 bytes off.
    bytes.Raw(StreamHead()).Str("Top Level").Str("RaceData").U32(1).Str("").Raw(ownPart).I32(0);
    bytes.Str("Fm3.KeyEventStream").U32(3).Str("").I32(0).I32(0).I32(0);
    if (withPlayer)
    {
        bytes.Str("PlayerData").U32(2).Str("");
        // The last zero is the player's attribute count; the seven 4-byte values before it belong
        // to the own part.
        bytes.Str("Bo").Str("").Byte(0).I32(0).F32(0).F32(0).I32(0).I32(0).I32(100).I32(0).I32(0);
    }
    return bytes.data;
}

// Where a hand-built record's checkpoint times begin.
const std::size_t TimesOffset = 37 + 13 + (4 + 8) + 4 + 4 + 48;

} // namespace

TEST_F(RaceDataTest, NewRunLoadsAsRunning)
{
    Pointer<PlayerData> player = Player(u"Anna");
    Pointer<RaceData> race(new RaceData(player, 7, 2, 3, 1234, 56000));
    EXPECT_EQ(race->mpPlayerData.Get(), player.Get());
    ASSERT_TRUE(race->mpKeyEvents);
    // Run-time values are not stored.
    race->mNextGate = 4;
    race->mFaultCount = 2;

    const std::string own = OwnPartOf(race);
    // Without checkpoints the own part is thirteen 4-byte values. The links stand at bytes 0 and
    // 16 and are left out of the comparisons.
    ASSERT_EQ(own.size(), 52u);
    // Everything but the two link slots.
    EXPECT_EQ(own.substr(4, 12), Bytes{}.I32(7).I32(2).I32(3).data);
    // The 3 after 56000 is the Running status. Distance, final time, checkpoint count and top
    // speed follow, all still zero.
    EXPECT_EQ(own.substr(20), Bytes{}.I32(1234).I32(1).I32(56000).I32(3).I32(0).I32(0).I32(0).I32(0).data);

    const std::vector<Pointer<Object>> roots = LoadRoots(SaveRoots({race}));
    ASSERT_EQ(roots.size(), 1u);
    RaceData* loaded = AsRace(roots[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mStatus, RaceData::Running);
    EXPECT_EQ(loaded->mMarker, 1);
    EXPECT_EQ(loaded->mDistance, 0);
    EXPECT_EQ(loaded->mFinalTime, 0);
    EXPECT_EQ(loaded->mTopSpeed, 0);
    EXPECT_EQ(loaded->mCheckpointTimes.GetQuantity(), 0);
    EXPECT_EQ(loaded->mNextGate, 0);
    EXPECT_EQ(loaded->mFaultCount, 0);
    EXPECT_EQ(loaded->mTrackId, 7);
    EXPECT_EQ(loaded->mWeatherId, 2);
    EXPECT_EQ(loaded->mRaceType, 3);
    EXPECT_EQ(loaded->mCredit, 1234);
    EXPECT_EQ(loaded->mBestTime, 56000);
    ASSERT_TRUE(loaded->mpKeyEvents);
    EXPECT_EQ(loaded->mpKeyEvents->GetKeyRecordCount(), 0);
    EXPECT_EQ(loaded->mpKeyEvents->GetTextRecordCount(), 0);
    ASSERT_TRUE(loaded->mpPlayerData);
    // The player must be a new object made by the load, not the one that was saved.
    EXPECT_NE(loaded->mpPlayerData.Get(), player.Get());
    EXPECT_EQ(loaded->mpPlayerData->mName, u"Anna");
}

TEST_F(RaceDataTest, FinishedRunRoundTripsByteForByte)
{
    Pointer<RaceData> race = FinishedRun(Player(u"Anna"));
    const std::string own = OwnPartOf(race);
    // Three checkpoint times add 12 bytes to the 52 of a run without any.
    ASSERT_EQ(own.size(), 64u);
    // Byte 44 is where the checkpoint count begins, after eleven 4-byte values.
    EXPECT_EQ(own.substr(44), Bytes{}.I32(3).I32(20110).I32(45020).I32(71230).I32(31337).data);
    // Type name, id, empty object name and own part: 12 + 4 + 4 + 64 = 84. The player and the key
    // events are records of their own and do not count here.
    EXPECT_EQ(race->GetStreamSize(StreamFormatVersion::Current()), (4 + 8) + 4 + 4 + 64);

    const std::string saved = SaveRoots({race});
    const std::vector<Pointer<Object>> roots = LoadRoots(saved);
    ASSERT_EQ(roots.size(), 1u);
    RaceData* loaded = AsRace(roots[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->mStatus, RaceData::Finished);
    EXPECT_EQ(loaded->mDistance, 1450);
    EXPECT_EQ(loaded->mFinalTime, 71230);
    EXPECT_EQ(Times(*loaded), (std::vector<int>{20110, 45020, 71230}));
    EXPECT_EQ(loaded->mTopSpeed, 31337);
    ASSERT_TRUE(loaded->mpKeyEvents);
    EXPECT_EQ(loaded->mpKeyEvents->GetKeyRecordCount(), 3);
    // Ids are part of the bytes, so this also needs them to come out the same for a different set
    // of objects with the same content.
    EXPECT_EQ(SaveRoots({loaded}), saved);
}

TEST_F(RaceDataTest, HandBuiltRecords)
{
    struct Case
    {
        const char* what;
        std::string ownPart;
        // Says whether the stream holds the player record, and also whether the loaded run is
        // expected to have a player.
        bool withPlayer;
        std::vector<int> times;
    };
    // A player nothing links to would outlive the stream: the cases that
    // link none carry none.
    const std::vector<Case> cases = {
        {"as saved", OwnPart(2, 3, 2, {100, 200}, 4321), true, {100, 200}},
        // A negative count means no times; the top speed still follows.
        {"count -1", OwnPart(2, 3, -1, {}, 4321), true, {}},
        {"count -2147483648", OwnPart(2, 3, INT32_MIN, {}, 4321), true, {}},
        {"no player", OwnPart(0, 3, 0, {}, 4321), false, {}},
        {"unknown player id", OwnPart(77, 3, 0, {}, 4321), false, {}},
        // A link to an object of the wrong class counts as none.
        {"player link to the key events", OwnPart(3, 3, 0, {}, 4321), false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Pointer<Object>> roots = LoadRoots(RecordStream(c.ownPart, c.withPlayer));
        ASSERT_EQ(roots.size(), 1u);
        RaceData* loaded = AsRace(roots[0]);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Times(*loaded), c.times);
        // The top speed stands right behind the times, so its value shows that the loader went on
        // at the correct byte whatever the count was.
        EXPECT_EQ(loaded->mTopSpeed, 4321);
        EXPECT_EQ(loaded->mFinalTime, 71230);
        ASSERT_EQ(loaded->mpPlayerData != nullptr, c.withPlayer);
        if (c.withPlayer)
        {
            EXPECT_EQ(loaded->mpPlayerData->mName, u"Bo");
        }
        ASSERT_TRUE(loaded->mpKeyEvents);
    }
}

TEST_F(RaceDataTest, CheckpointCountBeyondTheDataFailsTheLoad)
{
    // The bytes left after the count: the top speed and the records after it.
    const int left = static_cast<int>(RecordStream(OwnPart(2, 3, 0, {}, 4321)).size() - TimesOffset);
    // With the 37-byte head that TimesOffset assumes, 115 bytes are left, so 115 / 4 + 1 = 29
    // times would need 116. The huge counts aim at the arithmetic: in 32 bits 0x40000000 * 4 wraps
    // to 0 and 0x3FFFFFFF * 4 has the bits of -4, so a check made on such a product would let them
    // pass.
    const std::vector<std::int32_t> counts = {left / 4 + 1, 1000, 0x3FFFFFFF, 0x40000000, INT32_MAX};
    const int liveBefore = Object::GetLiveObjectCount();
    for (std::int32_t count : counts)
    {
        SCOPED_TRACE(count);
        // Only the count is changed and no times are written, so the size of the stream, and with
        // it the number of bytes left, is the same for each count.
        const std::string bytes = RecordStream(OwnPart(2, 3, count, {}, 4321));
        LineCapture log;
        {
            // The stream lives in a block of its own, so whatever it holds is released before the
            // live objects are counted.
            Stream stream;
            EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
            EXPECT_EQ(stream.GetObjectCount(), 0);
        }
        EXPECT_TRUE(log.Contains("RaceData::Load: " + std::to_string(count) +
                                 " checkpoint times do not fit the " + std::to_string(left) + " bytes left"));
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
    }

    // As many times as the bytes left hold are read; then the top speed is
    // missing and the load fails all the same.
    const std::string bytes = RecordStream(OwnPart(2, 3, left / 4, {}, 4321));
    LineCapture log;
    {
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    }
    // 28 times take 112 of the 115 bytes, and the 3 that remain are too few for the top speed. The
    // count itself fits, so the message comes from the stream and not from RaceData::Load.
    EXPECT_TRUE(log.Contains("Stream::Load: record of type RaceData is damaged"));
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
}

TEST_F(RaceDataTest, EveryTruncationFailsCleanly)
{
    Pointer<RaceData> race = FinishedRun(Player(u"Zo\u00EB"));
    const std::string saved = SaveRoots({race});
    const StreamFormatVersion current = StreamFormatVersion::Current();
    // Records in registration order, each followed by its attribute count.
    const std::size_t raceEnd = StreamHead().size() + 13 + race->GetStreamSize(current) + 4;
    const std::size_t playerEnd = raceEnd + race->mpPlayerData->GetStreamSize(current) + 4;
    // Confirms the layout the two cut points rest on: race, player, key events, with nothing after
    // them. The 13 in raceEnd is the "Top Level" mark, 4 bytes of length and 9 letters.
    ASSERT_EQ(saved.size(), playerEnd + race->mpKeyEvents->GetStreamSize(current) + 4);

    // Taken while the original run is alive, so its three objects are part of the number to return
    // to.
    const int liveBefore = Object::GetLiveObjectCount();
    LineCapture log;
    // Begins one byte past the head and stops one byte short of the whole stream, so each length
    // is a real cut into the records.
    for (std::size_t length = StreamHead().size() + 1; length < saved.size(); ++length)
    {
        const std::string cut = saved.substr(0, length);
        {
            Stream stream;
            const bool loaded = stream.Load(cut.data(), static_cast<int>(cut.size()));
            // Only a cut between two records leaves a readable stream, whose
            // links to the records cut off resolve to nothing.
            EXPECT_EQ(loaded, length == raceEnd || length == playerEnd) << length;
            if (loaded)
            {
                // Load has read the records; Link turns the saved ids into pointers and has to
                // succeed even where an id has no record.
                ASSERT_TRUE(stream.Link());
                RaceData* partial = AsRace(stream.GetObjectAt(0));
                ASSERT_TRUE(partial);
                // The player is the second record, so it is there only after the later cut. The
                // key events come last and are missing from both.
                EXPECT_EQ(partial->mpPlayerData != nullptr, length == playerEnd);
                EXPECT_FALSE(partial->mpKeyEvents);
            }
        }
        EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << length;
    }
}

TEST_F(RaceDataTest, SharedPlayerIsWrittenOnceAndLoadedOnce)
{
    Pointer<PlayerData> player = Player(u"Anna");
    Pointer<RaceData> first(new RaceData(player, 1, 1, 0, 5, 0));
    Pointer<RaceData> second(new RaceData(player, 2, 3, 0, 6, 0));
    const std::string saved = SaveRoots({first, second});
    // Together with its length prefix the type name marks the start of a player record, so a
    // second match would mean that the player was written once per run.
    const std::string typeName = Bytes{}.Str("PlayerData").data;
    const std::size_t at = saved.find(typeName);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(saved.find(typeName, at + 1), std::string::npos);

    const std::vector<Pointer<Object>> roots = LoadRoots(saved);
    ASSERT_EQ(roots.size(), 2u);
    RaceData* a = AsRace(roots[0]);
    RaceData* b = AsRace(roots[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->mTrackId, 1);
    EXPECT_EQ(b->mTrackId, 2);
    ASSERT_TRUE(a->mpPlayerData);
    // Both links carry the same id and must lead to one object, not to two equal ones.
    EXPECT_EQ(a->mpPlayerData.Get(), b->mpPlayerData.Get());
    // Each record keeps its own input.
    EXPECT_NE(a->mpKeyEvents.Get(), b->mpKeyEvents.Get());
}

TEST_F(RaceDataTest, CopyIsDeep)
{
    Pointer<RaceData> race = FinishedRun(Player(u"Anna"));
    // Gives Object's part something to compare: with an empty name, a copy that lost the name
    // would still have equal bytes.
    race->SetName(String("run"));
    Pointer<Object> copy = race->Copy();
    RaceData* copied = AsRace(copy);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, race.Get());
    ASSERT_TRUE(copied->mpPlayerData);
    ASSERT_TRUE(copied->mpKeyEvents);
    EXPECT_NE(copied->mpPlayerData.Get(), race->mpPlayerData.Get());
    EXPECT_NE(copied->mpKeyEvents.Get(), race->mpKeyEvents.Get());
    // The checks above show that the objects are distinct; equal bytes show that the stored
    // content, linked objects included, is the same.
    EXPECT_EQ(SaveRoots({copied}), SaveRoots({race}));
    // The copy stands on its own.
    race->mpPlayerData->mName = u"changed";
    // A copy that shared the array would now have four times instead of three.
    race->mCheckpointTimes.Append(80000);
    EXPECT_EQ(copied->mpPlayerData->mName, u"Anna");
    EXPECT_EQ(copied->mCheckpointTimes.GetQuantity(), 3);
}

TEST_F(RaceDataTest, FactoryDefaultHasNothingLinked)
{
    const FactoryFunction* factory = Object::GetFactoryRegistry()->Find(String("RaceData"));
    // The registry gives a pointer to a function object, so both the entry and the function in it
    // have to be there before the call.
    ASSERT_TRUE(factory && *factory);
    Pointer<Object> made((*factory)());
    RaceData* race = AsRace(made);
    ASSERT_TRUE(race);
    EXPECT_FALSE(race->mpPlayerData);
    // The constructor for a new run makes a key event stream, as NewRunLoadsAsRunning shows; the
    // factory's object has none until a load links one.
    EXPECT_FALSE(race->mpKeyEvents);
    EXPECT_EQ(race->mMarker, 0);
    EXPECT_EQ(race->mStatus, 0);
    EXPECT_EQ(race->mCheckpointTimes.GetQuantity(), 0);
    // Saved as it is, it stores two null links.
    const std::string own = OwnPartOf(race);
    // A null link is stored as id 0, so the thirteen 4-byte values are zero throughout.
    ASSERT_EQ(own.size(), 52u);
    EXPECT_EQ(own, std::string(52, '\0'));
}
