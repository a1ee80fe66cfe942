/*
 * Checks how a profile filters, keys and adds up measured ad records, saves them as XML with a
 * check value and packs them into bytes. MeasuredAds hands records built by RaceAd and MenuAd to
 * StoreAdStatistics, and the stored list is compared as one line of text made by Listed. Records
 * with the same track, group and ad key become one, so a test sees earlier stores in later results
 * unless it loads a new configuration. The last two tests need no profile contents and work on
 * StoredAdStatistic values directly.
 */
#include "engine/foundation/codec/Codecs.h"
#include "engine/runtime/app/AdStatistics.h"
#include "game/settings/profile/GameProfile.h"
#include "game/settings/profile/ProfileTestSupport.h"
#include "game/settings/stats/AdStatisticsData.h"
#include "game/settings/stats/StatisticsCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Fm3::AdStatRecord;
using Fm3::String;
using ProfileTesting::ProfileTest;

namespace AdStatisticsStoreTesting
{

// Measured ads as given; notes its resets.
class MeasuredAds : public AdStatistics
{
public:
    Fm3::Array<AdStatRecord> CollectRecords() override
    {
        Fm3::Array<AdStatRecord> out(8, 8);
        for (const AdStatRecord& record : records)
            out.Append(record);
        return out;
    }
    // Counts the call but keeps the records, so a test must assign records anew before each store
    // or the same ads are handed over again.
    void Reset() override { ++resets; }

    std::vector<AdStatRecord> records;
    int resets = 0;
};

// The shares come out as 0, 0.25, 0.5, 0.75 and 1, whose sum is the 2.500 that ends the expected
// strings. The id goes to keyPart only; the keys expected for race ads are made from x and z.
AdStatRecord RaceAd(int group, int id, float x, float z, int impressions = 3, float time = 2.5f)
{
    AdStatRecord record;
    record.group = group;
    record.keyPart = id;
    record.impressions = impressions;
    record.time = time;
    record.centreX = x;
    record.centreZ = z;
    for (int i = 0; i < 5; ++i)
        record.shares[i] = 0.25f * static_cast<float>(i);
    return record;
}

// Leaves the centre and the shares at their defaults, so the share sum is listed as 0.000. For id
// 6 keyPart is 133, and the expected key 4390911 is 133 * 32768 + 32767.
AdStatRecord MenuAd(int group, int id, int impressions = 1, float time = 4.0f)
{
    AdStatRecord record;
    record.group = group;
    record.keyPart = 127 + id;
    record.impressions = impressions;
    record.time = time;
    return record;
}

// "tid/gid/aid ic gs rs tt ts" per record.
std::string Listed(const Fm3::Array<StoredAdStatistic>& records)
{
    std::string text;
    for (int i = 0; i < records.GetQuantity(); ++i)
    {
        const StoredAdStatistic& r = records[i];
        // The counters are compared as plain integers, while tt and ts pass through the same
        // formatting as the saved text, so differences beyond the third decimal do not show.
        text += (i ? " | " : "") + std::to_string(r.tid) + "/" + std::to_string(r.gid) + "/" +
                std::to_string(r.aid) + " " + std::to_string(r.ic) + " " + std::to_string(r.gs) + " " +
                std::to_string(r.rs) + " " + StatisticsCheck::Format(r.tt) + " " + StatisticsCheck::Format(r.ts);
    }
    return text;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        // The high half goes first, so the text reads in byte order with two characters per byte.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

} // namespace AdStatisticsStoreTesting

using namespace AdStatisticsStoreTesting;

TEST_F(ProfileTest, AdStatisticsStoreOnlyPlausibleAdsUnderTheirKeys)
{
    struct Case
    {
        const char* name;
        AdStatRecord ad;
        // "" when the ad is not stored.
        std::string stored;
    };
    // Both upper limits are inclusive: 1000 impressions and 1800 s are stored, 1001 and 1800.5 s
    // are not. An ad outside a limit is left out as a whole, not cut down to it. In the case of a
    // negative x, z 5 moved up by 15 bits sets bits 15 and 17; 65533 has bit 15 already, so the OR
    // gives 131072 + 65533 = 196605, where an addition would give 229373.
    const Case cases[] = {
        {"seen 0 times", RaceAd(1, 5, 10, 20, 0), ""},
        {"seen 1001 times", RaceAd(1, 5, 10, 20, 1001), ""},
        {"seen 1000 times", RaceAd(1, 5, 10, 20, 1000), "7/1/655370 1000 1 0 2.500 2.500"},
        {"seen longer than 1800 s", RaceAd(1, 5, 10, 20, 3, 1800.5f), ""},
        {"seen for a negative time", RaceAd(1, 5, 10, 20, 3, -0.5f), ""},
        {"seen 1800 s", RaceAd(1, 5, 10, 20, 3, 1800.0f), "7/1/655370 3 1 0 1800.000 2.500"},
        // (20 * 32768) OR 10; coordinates are truncated toward zero.
        {"a race ad keyed by its centre", RaceAd(2, 5, 10.9f, 20.7f), "7/2/655370 3 1 0 2.500 2.500"},
        // x -3 as 16 bits is 65533, whose bit 15 meets z's lowest bit.
        {"a negative x", RaceAd(2, 5, -3.2f, 5.0f), "7/2/196605 3 1 0 2.500 2.500"},
        // z -1 as 16 bits is 65535.
        {"a negative z", RaceAd(2, 5, 1.0f, -1.0f), "7/2/2147450881 3 1 0 2.500 2.500"},
        {"a menu ad keyed by its id", MenuAd(4, 6), "7/4/4390911 1 1 0 4.000 0.000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two of the stored cases share the key 7/1/655370, so each case loads its own
        // configuration to keep them from adding up.
        GameProfileConfig& profiles = Load("");
        Profile* profile = profiles.Add(String("Ann"));
        ASSERT_NE(profile, nullptr);
        MeasuredAds ads;
        ads.records = {c.ad};
        profile->StoreAdStatistics(&ads, 7, false);
        // The source is reset once per store, even when its only ad was refused.
        EXPECT_EQ(ads.resets, 1);
        EXPECT_EQ(Listed(profile->GetAdStatistics()), c.stored);
    }
}

TEST_F(ProfileTest, AdStatisticsMergeRacesAndReplaysAndLoadBackWithTheirCheckValues)
{
    GameProfileConfig& profiles = Load("");
    Profile* profile = profiles.Add(String("Ann"));
    ASSERT_NE(profile, nullptr);
    MeasuredAds ads;
    ads.records = {RaceAd(1, 5, 10, 20), MenuAd(4, 6)};
    profile->StoreAdStatistics(&ads, 7, false);
    // The centre 10.5, 20.5 truncates to 10, 20 and so meets the key of the first race ad.
    // Impressions become 3 + 2 = 5, the time 2.5 + 1.25 = 3.75 and the share sum 2.5 + 3.5 = 6, as
    // shares[0] goes from 0 to 1.
    AdStatRecord later = RaceAd(1, 5, 10.5f, 20.5f, 2, 1.25f);
    later.shares[0] = 1.0f;
    ads.records = {later, RaceAd(1, 5, 10, 20, 1, 1.0f)};
    // The same centre in another group makes a record of its own, although its ad key is again
    // 655370.
    ads.records[1].group = 2;
    // With true the store counts under rs instead of gs: the merged record ends up with 1 and 1,
    // the new one of group 2 with 0 and 1.
    profile->StoreAdStatistics(&ads, 7, true);
    // Another track counts apart.
    ads.records = {MenuAd(4, 6)};
    profile->StoreAdStatistics(&ads, 8, false);

    // New records go to the end of the list, so group 2 from the second store follows the menu ad
    // from the first.
    const std::string expected = "7/1/655370 5 1 1 3.750 6.000 | 7/4/4390911 1 1 0 4.000 0.000 | "
                                 "7/2/655370 1 0 1 1.000 2.500 | 8/4/4390911 1 1 0 4.000 0.000";
    EXPECT_EQ(Listed(profile->GetAdStatistics()), expected);
    // The share times are the last race's.
    EXPECT_EQ(profile->GetAdStatistics()[0].c[0], 1.0);
    EXPECT_EQ(profile->GetAdStatistics()[0].c[4], 1.0);

    const TiXmlElement* first = profile->GetElement()->FirstChildElement("as_")->FirstChildElement("s");
    std::string attributes;
    for (const TiXmlAttribute* a = first->FirstAttribute(); a; a = a->Next())
        attributes += std::string(a->Name()) + "=" + a->Value() + " ";
    // The crc is computed for index 0 because the element has id 0; the same record under another
    // id has another value.
    EXPECT_EQ(attributes, "id=0 tid=7 gid=1 aid=655370 ic=5 tt=3.750 ts=6.000 rs=1 gs=1 c0=1.000 c1=0.250 "
                          "c2=0.500 c3=0.750 c4=1.000 crc=" +
                              std::to_string(StatisticsCheck::OfAdRecord(profile->GetAdStatistics()[0], 0)) +
                              " ");

    // Loaded again, a record edited by hand is left out and its element
    // stays until the list is written again.
    std::string saved = Xml(profile);
    const std::string edited = "ic=\"1\" tt=\"4.000\"";
    // The menu ad of track 7 has the same ic and tt text, so the search starts at id 3, the record
    // of track 8. Only ic is changed and the old crc stays, which then no longer fits the record.
    const std::size_t at = saved.find("ic=\"1\" tt=\"4.000\"", saved.find("id=\"3\""));
    ASSERT_NE(at, std::string::npos);
    saved.replace(at, edited.size(), "ic=\"9\" tt=\"4.000\"");
    Profile* loaded = Load("<profiles>" + saved + "</profiles>").Find(String("Ann"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Listed(loaded->GetAdStatistics()), expected.substr(0, expected.rfind(" | ")));
    EXPECT_NE(Xml(loaded).find("ic=\"9\""), std::string::npos);

    loaded->ClearAdStatistics();
    EXPECT_EQ(loaded->GetAdStatistics().GetQuantity(), 0);
    // Clearing also removes the element of the refused record, which was not in the list. The
    // space in the searched text keeps longer element names beginning with s from matching.
    EXPECT_EQ(Xml(loaded).find("<s "), std::string::npos) << Xml(loaded);
}

TEST_F(ProfileTest, AdStatisticsCheckValueFollowsEveryCountedField)
{
    StoredAdStatistic record;
    record.tid = 3;
    record.gid = 2;
    record.aid = 655370;
    record.ic = 4;
    record.gs = 1;
    record.rs = 1;
    record.tt = 12.5;
    record.c[2] = 3.0;
    const int base = StatisticsCheck::OfAdRecord(record, 0);
    EXPECT_NE(StatisticsCheck::OfAdRecord(record, 1), base);
    for (std::int32_t StoredAdStatistic::*field : {&StoredAdStatistic::tid, &StoredAdStatistic::gid,
                                                   &StoredAdStatistic::aid, &StoredAdStatistic::ic,
                                                   &StoredAdStatistic::gs, &StoredAdStatistic::rs})
    {
        // Each round starts from a fresh copy, so every field is shown to count on its own and two
        // changes cannot cancel out.
        StoredAdStatistic edited = record;
        edited.*field += 1;
        EXPECT_NE(StatisticsCheck::OfAdRecord(edited, 0), base);
    }
    StoredAdStatistic edited = record;
    edited.tt = 13.5;
    EXPECT_NE(StatisticsCheck::OfAdRecord(edited, 0), base);
    edited = record;
    edited.c[2] = 4.0;
    EXPECT_NE(StatisticsCheck::OfAdRecord(edited, 0), base);
    // The sum of the share times takes no part, and a value is taken as it
    // is written: 12.9996 is written as 13.000.
    edited = record;
    edited.ts = 99.0;
    EXPECT_EQ(StatisticsCheck::OfAdRecord(edited, 0), base);
    edited.tt = 12.9996;
    // ts is still 99 in edited and at its default here, so the equality below also relies on ts
    // being left out.
    StoredAdStatistic written = record;
    written.tt = 13.0;
    EXPECT_EQ(StatisticsCheck::OfAdRecord(edited, 0), StatisticsCheck::OfAdRecord(written, 0));
    // Values beyond every range still give a value.
    edited.tt = 1e300;
    edited.c[0] = -1e300;
    // The result is not compared; the call only has to return for numbers far outside the integer
    // and float ranges.
    StatisticsCheck::OfAdRecord(edited, 0);
}

TEST(AdStatisticsData, RecordsAre35BigEndianBytesWithLimitedFields)
{
    Fm3::Array<StoredAdStatistic> records(4, 4);
    StoredAdStatistic first;
    first.tid = 70000;
    first.aid = 0x01020304;
    first.gid = 258;
    first.ic = 300;
    first.gs = 2;
    first.rs = -4;
    first.tt = 1.0;
    first.c[0] = -2.5;
    first.c[1] = 0.5;
    // Too large for a float, so it has to be limited before it is narrowed; the expected 7F7FFFFF
    // is the largest finite float.
    first.c[4] = 1e300;
    records.Append(first);
    StoredAdStatistic second;
    second.tid = -1;
    second.gid = 70000;
    // The ad key is written as its 32 bits without a limit, so -1 stays FFFFFFFF, while tid and
    // gid are held within 0 to 65535.
    second.aid = -1;
    second.tt = -1.0;
    records.Append(second);

    const std::vector<std::uint8_t> bytes = AdStatisticsData::Bytes(records);
    // One record takes 2 + 4 + 2 bytes for tid, aid and gid, 3 for the counters and 6 * 4 for tt
    // and the five shares, which makes 35. ts is not among them.
    ASSERT_EQ(bytes.size(), 70u);
    EXPECT_EQ(Hex(bytes),
              // tid 70000 -> FFFF, aid, gid 258, ic 300 -> FF, gs, rs -4 -> 0
              "FFFF" "01020304" "0102" "FF" "02" "00"
              // tt 1.0, c0 -2.5 -> 0, c1 0.5, c2, c3, c4 beyond the float range
              "3F800000" "00000000" "3F000000" "00000000" "00000000" "7F7FFFFF"
              // tid -1 -> 0, aid -1, gid 70000 -> FFFF, counts 0, tt -1 -> 0
              "0000" "FFFFFFFF" "FFFF" "00" "00" "00" "00000000"
              "00000000" "00000000" "00000000" "00000000" "00000000");

    Fm3::ByteArray decoded;
    Fm3::Base64Decode(decoded, AdStatisticsData::Encode(records));
    ASSERT_EQ(decoded.GetQuantity(), 70);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.GetArray(), decoded.GetArray() + 70), bytes);
    EXPECT_STREQ(AdStatisticsData::Encode(Fm3::Array<StoredAdStatistic>()).GetText(), "");
}
