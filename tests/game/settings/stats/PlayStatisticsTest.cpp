/*
 * Checks how play counters are merged by place, saved as XML, loaded, numbered anew and reduced
 * after an upload. Records go in through AddPlayStatistics; Listed then shows the list in memory
 * and Elements the XML beside it, and the two have to stay in step because an element's id is its
 * record's position. A saved record whose check value no longer fits is dropped on loading, and
 * the remaining ones close the gap. Several tests therefore load the result once more, which shows
 * that ids and check values were rewritten together.
 */
#include "game/settings/profile/GameProfile.h"
#include "GccStringWarnings.h"
#include "game/settings/profile/ProfileTestSupport.h"
#include "game/settings/stats/StatisticsCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Fm3::OfflineStatRecord;
using Fm3::String;
using ProfileTesting::ProfileTest;

namespace PlayStatisticsTesting
{

// The fixed counters make merges easy to read: n runs on one place give n * 100 meters and n
// starts, finishes and laps. The defaults stand for a run without a tournament in mode 0.
OfflineStatRecord Played(int track, int weather, int time, int tournament = -1, int mode = 0)
{
    OfflineStatRecord record;
    record.trackId = track;
    record.weatherId = weather;
    record.tournamentId = tournament;
    record.mode = mode;
    record.time = time;
    record.meters = 100;
    record.starts = 1;
    record.finishes = 1;
    record.laps = 1;
    return record;
}

// Differs from a plain run only in mode 1, which is enough to keep the two in separate records.
OfflineStatRecord Training(int track, int weather, int time)
{
    return Played(track, weather, time, -1, 1);
}

// "track/weather/tournament/mode:time,meters,starts,finishes,laps" per
// record, space-separated.
std::string Listed(const Fm3::Array<OfflineStatRecord>& records)
{
    std::string text;
    for (int i = 0; i < records.GetQuantity(); ++i)
    {
        const OfflineStatRecord& r = records[i];
        FM_STRING_CONCAT_BEGIN
        text += (i ? " " : "") + std::to_string(r.trackId) + "/" + std::to_string(r.weatherId) + "/" +
                std::to_string(r.tournamentId) + "/" + std::to_string(r.mode) + ":" + std::to_string(r.time) +
                "," + std::to_string(r.meters) + "," + std::to_string(r.starts) + "," +
                std::to_string(r.finishes) + "," + std::to_string(r.laps);
        FM_STRING_CONCAT_END
    }
    return text;
}

// "id:TrackId" of every "stat" element in document order.
std::string Elements(Profile* profile)
{
    // A profile without a list yields an empty text. Each element is expected to have both
    // attributes, as they are joined to the text without a check.
    const TiXmlElement* list = profile->GetElement()->FirstChildElement("stats");
    std::string text;
    for (const TiXmlElement* e = list ? list->FirstChildElement("stat") : nullptr; e;
         e = e->NextSiblingElement("stat"))
        text += std::string(text.empty() ? "" : " ") + e->Attribute("id") + ":" + e->Attribute("TrackId");
    return text;
}

std::string Compact(const TiXmlNode* node)
{
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, so the result can be compared with a
    // literal on one line.
    printer.SetStreamPrinting();
    node->Accept(&printer);
    return printer.CStr();
}

// Finds the element by its id attribute, not by its position, and returns null if there is none.
// The edits in the cases use the result unchecked, so they may name only ids that their runs have
// created.
TiXmlElement* StatElement(TiXmlElement* profile, int id)
{
    TiXmlElement* list = profile->FirstChildElement("stats");
    for (TiXmlElement* e = list ? list->FirstChildElement("stat") : nullptr; e; e = e->NextSiblingElement("stat"))
    {
        if (std::string(e->Attribute("id")) == std::to_string(id))
            return e;
    }
    return nullptr;
}

// Numbers count up from first and each gets the same suffix: first 1, count 3 and suffix "/3" give
// "1/3 2/3 3/3".
std::string TracksFrom(int first, int count, const char* suffix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        FM_STRING_CONCAT_BEGIN
        text += (i ? " " : "") + std::to_string(first + i) + suffix;
        FM_STRING_CONCAT_END
    }
    return text;
}

} // namespace PlayStatisticsTesting

using namespace PlayStatisticsTesting;

// Every case writes its records through a profile, may edit the saved
// document, loads it into a new list, acts on the loaded profile and looks
// at its records and elements; a second load of the result must give the
// same records (nothing lost, nothing counted twice).
TEST_F(ProfileTest, PlayStatisticsMergeLoadAndRenumberTheirElements)
{
    struct Case
    {
        const char* name;
        std::vector<OfflineStatRecord> runs;
        // Works on the element tree after the runs were added and leaves the crc as it was, so the
        // change must be noticed on loading. Null leaves the document alone.
        std::function<void(TiXmlElement* profile)> edit;
        // Runs on the loaded profile, after damaged records were dropped and the others numbered
        // anew.
        std::function<void(GameProfile& profile)> act;
        std::string records;
        std::string elements;
    };
    // In the case with the edited Time, tracks 1 to 4 have the ids 0 to 3 and the crc of id 1
    // fails, so track 2 goes and tracks 3 and 4 move to the ids 1 and 2. The run added afterwards
    // has to find track 3 under its new id: 3000 + 500 = 3500. Had it used the old id 2, it would
    // have written into the element of track 4.
    const Case cases[] = {
        {"two training runs on the same track and weather make one record",
         {Training(3, 4, 60000), Training(3, 4, 55000), Training(3, 1, 50000)},
         nullptr,
         nullptr,
         "3/4/-1/1:115000,200,2,2,2 3/1/-1/1:50000,100,1,1,1",
         "0:3 1:3"},
        {"tournament, mode and weather keep records apart",
         {Played(2, 3, 1000, 7), Played(2, 3, 1000), Training(2, 3, 1000), Played(2, 3, 1000, 7)},
         nullptr,
         nullptr,
         "2/3/7/0:2000,200,2,2,2 2/3/-1/0:1000,100,1,1,1 2/3/-1/1:1000,100,1,1,1",
         "0:2 1:2 2:2"},
        {"an edited Time drops its record, the others are numbered anew and a merge hits its own element",
         {Played(1, 3, 1000), Played(2, 3, 2000), Played(3, 3, 3000), Played(4, 3, 4000)},
         [](TiXmlElement* profile) { StatElement(profile, 1)->SetAttribute("Time", 1); },
         [](GameProfile& profile) { profile.AddPlayStatistics(Played(3, 3, 500)); },
         "1/3/-1/0:1000,100,1,1,1 3/3/-1/0:3500,200,2,2,2 4/3/-1/0:4000,100,1,1,1",
         "0:1 1:3 2:4"},
        {"an edited first record: an appended record takes the next free id",
         {Played(1, 3, 1000), Played(2, 3, 2000)},
         [](TiXmlElement* profile) { StatElement(profile, 0)->SetAttribute("Laps", 9); },
         [](GameProfile& profile) { profile.AddPlayStatistics(Played(5, 3, 5000)); },
         "2/3/-1/0:2000,100,1,1,1 5/3/-1/0:5000,100,1,1,1",
         "0:2 1:5"},
        {"removing the oldest of three leaves the ids 0 and 1",
         {Played(1, 3, 1000), Played(2, 3, 2000), Played(3, 3, 3000)},
         nullptr,
         [](GameProfile& profile) { profile.RemovePlayStatistics(0); },
         "2/3/-1/0:2000,100,1,1,1 3/3/-1/0:3000,100,1,1,1",
         "0:2 1:3"},
        {"150 stored records load the ids 0 to 99",
         [] {
             // Every track differs, so nothing merges and track n gets the id n - 1. The ids 0 to
             // 99 are then the tracks 1 to 100, which is what the expected text lists.
             std::vector<OfflineStatRecord> runs;
             for (int track = 1; track <= 150; ++track)
                 runs.push_back(Played(track, 3, 10));
             return runs;
         }(),
         nullptr,
         nullptr,
         TracksFrom(1, 100, "/3/-1/0:10,100,1,1,1"),
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only this text passes from the writing profile to the loading one, so the expectations
        // rest on the document alone.
        std::string saved;
        {
            GameProfileConfig& writer = Load("");
            // Add returns the base type, and the play statistics are used through GameProfile. The
            // cast gives null for another type, which the assertion below catches.
            auto* profile = dynamic_cast<GameProfile*>(writer.Add(String("Ann")));
            ASSERT_NE(profile, nullptr);
            for (const OfflineStatRecord& run : c.runs)
                profile->AddPlayStatistics(run);
            if (c.edit)
                c.edit(profile->GetElement());
            saved = Xml(profile);
        }
        auto* profile = dynamic_cast<GameProfile*>(Load("<profiles>" + saved + "</profiles>").Find(String("Ann")));
        ASSERT_NE(profile, nullptr);
        if (c.act)
            c.act(*profile);
        EXPECT_EQ(Listed(profile->GetPlayStatistics()), c.records);
        // A case without an elements text skips this comparison; its records are still checked
        // above and after the second load.
        if (!std::string(c.elements).empty())
        {
            EXPECT_EQ(Elements(profile), c.elements);
        }

        const std::string again = Xml(profile);
        auto* reloaded = dynamic_cast<GameProfile*>(Load("<profiles>" + again + "</profiles>").Find(String("Ann")));
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(Listed(reloaded->GetPlayStatistics()), c.records);
        // Loading already repaired the document, so a further load must find nothing to drop or
        // renumber and has to reproduce the text exactly.
        EXPECT_EQ(Xml(reloaded), again) << "a second load changed the document";
    }
}

TEST_F(ProfileTest, PlayStatisticsElementsHoldTheRecordAndItsCheckValue)
{
    GameProfileConfig& profiles = Load("");
    auto* profile = dynamic_cast<GameProfile*>(profiles.Add(String("Ann")));
    ASSERT_NE(profile, nullptr);
    profile->AddPlayStatistics(Played(5, 4, 61234, 9, 0));
    // Built a second time from the same arguments, so the expected check value does not depend on
    // what the profile stored.
    OfflineStatRecord stored = Played(5, 4, 61234, 9, 0);
    EXPECT_EQ(Compact(profile->GetElement()),
              "<profile id=\"Ann\"><stats><stat id=\"0\" TrackId=\"5\" WeatherId=\"4\" TournamentId=\"9\" "
              "Mode=\"0\" Time=\"61234\" Meters=\"100\" Starts=\"1\" Finishes=\"1\" Laps=\"1\" crc=\"" +
                  std::to_string(StatisticsCheck::OfPlayRecord(stored, 0)) + "\" /></stats></profile>");
    // The check value depends on every field and on the index.
    const int base = StatisticsCheck::OfPlayRecord(stored, 0);
    EXPECT_NE(StatisticsCheck::OfPlayRecord(stored, 1), base);
    // Adds one to each of the nine fields in turn on a fresh copy, so a field left out of the
    // check value would show up here.
    for (int32_t OfflineStatRecord::*field :
         {&OfflineStatRecord::trackId, &OfflineStatRecord::tournamentId, &OfflineStatRecord::weatherId,
          &OfflineStatRecord::mode, &OfflineStatRecord::time, &OfflineStatRecord::meters,
          &OfflineStatRecord::starts, &OfflineStatRecord::finishes, &OfflineStatRecord::laps})
    {
        OfflineStatRecord edited = stored;
        edited.*field += 1;
        EXPECT_NE(StatisticsCheck::OfPlayRecord(edited, 0), base);
    }
}

TEST_F(ProfileTest, UploadedPlayStatisticsLeaveWhatWasAddedSince)
{
    GameProfileConfig& profiles = Load("");
    auto* profile = dynamic_cast<GameProfile*>(profiles.Add(String("Ann")));
    ASSERT_NE(profile, nullptr);
    profile->AddPlayStatistics(Played(1, 3, 1000));
    profile->AddPlayStatistics(Played(2, 3, 2000));
    profile->AddPlayStatistics(Played(3, 3, 3000));
    // Has to hold the counters as they are now: the removal below subtracts these amounts, and
    // later runs must not be among them.
    const Fm3::Array<OfflineStatRecord> uploaded = profile->GetPlayStatistics();
    // Since the upload: another run on track 2 and a new place.
    profile->AddPlayStatistics(Played(2, 3, 500));
    profile->AddPlayStatistics(Played(4, 3, 4000));
    profile->RemoveUploadedPlayStatistics(uploaded);
    // Track 2 had 2000 + 500 and keeps 500, with 200 - 100 meters and one of each count. Tracks 1
    // and 3 have nothing left and disappear, and track 4 was not uploaded and stays whole. The
    // survivors move from the ids 1 and 3 to 0 and 1.
    EXPECT_EQ(Listed(profile->GetPlayStatistics()), "2/3/-1/0:500,100,1,1,1 4/3/-1/0:4000,100,1,1,1");
    EXPECT_EQ(Elements(profile), "0:2 1:4");
    auto* reloaded =
        dynamic_cast<GameProfile*>(Load("<profiles>" + Xml(profile) + "</profiles>").Find(String("Ann")));
    ASSERT_NE(reloaded, nullptr);
    // A record with a stale check value would be dropped on this load, so equal lists show that
    // the values follow both the reduced counters and the new ids.
    EXPECT_EQ(Listed(reloaded->GetPlayStatistics()), "2/3/-1/0:500,100,1,1,1 4/3/-1/0:4000,100,1,1,1");
}
