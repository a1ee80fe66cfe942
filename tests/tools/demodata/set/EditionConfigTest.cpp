/*
 * Checks the text of the edition's "AppConfig.xml" from two sides: through AppConfig, the game's
 * own reader, and as plain XML through TinyXML. The fixture generates the text, parses it and
 * selects the demo edition before each test, then clears the log, so that a line found later comes
 * from the test's own reads. One test goes through the accessors and wants a silent log at the
 * end; the others compare the online variant, the attribute names of the edition element and the
 * system options with their presets.
 */
#include "tools/demodata/set/EditionConfig.h"

#include "engine/foundation/XmlTestSupport.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/app/ParameterList.h"
#include "game/settings/config/AppConfig.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/set/EditionFiles.h"
#include "tools/demodata/track/EditionTrack.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using Fm3::Array;
using Fm3::String;

namespace
{

// The generated track and the edition's.
std::vector<DemoData::TrackConfig> Tracks()
{
    // The default-constructed configuration stands for the generated track and comes first; the
    // edition's own tracks follow in the order of All().
    std::vector<DemoData::TrackConfig> tracks = {DemoData::TrackConfig()};
    for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
        tracks.push_back(track.config);
    return tracks;
}

// The members go in reverse order of declaration: config is destroyed before parameters, whose
// address it was given in SetUp(). Keep parameters declared above config.
class EditionConfigTest : public XmlTestSupport::XmlTest
{
protected:
    void SetUp() override
    {
        text = DemoData::DemoDataSet::AppConfigXml(DemoData::TrackConfig());
        // release() gives the parsed document up to AppConfig; the fixture keeps no pointer to it.
        config = std::make_unique<AppConfig>(Parse(text.c_str(), "AppConfig.xml").release());
        // The edition's id has to be in the parameters before SetAppContext() is called with them.
        parameters.Set(String("edition"), String(DemoData::EditionFiles::EditionId));
        ASSERT_TRUE(config->SetAppContext(&parameters));
        // Drops what parsing and choosing the edition may have logged; the accessor test demands
        // an empty log at its end.
        ClearLog();
    }

    std::string text;
    Fm3::ParameterList parameters;
    std::unique_ptr<AppConfig> config;
};

// Every element the game reads of the edition is there and passes its
// reader without a complaint: no unknown or missing attribute, no missing
// checkpoints or shadow colours.
TEST_F(EditionConfigTest, EveryAccessorReadsItsElementWithoutComplaint)
{
    AppConfig& c = *config;
    String name, menuBackground, flagSource;
    // Starts as true, so the check for false below shows that GetEdition() really wrote it.
    bool online = true;
    EXPECT_TRUE(c.GetEdition(name, online, menuBackground, flagSource));
    EXPECT_FALSE(online);
    EXPECT_EQ(std::string(menuBackground.GetText()), DemoData::EditionFiles::MenuBackground);
    int value = -1;
    EXPECT_TRUE(c.GetOnlineModes(value));
    EXPECT_TRUE(c.GetCountry(value));
    EXPECT_TRUE(c.GetExitBannerCount(value));
    EXPECT_TRUE(c.GetChangeUserData());
    std::u16string url;
    EXPECT_TRUE(c.GetRegistrationUrl(url));
    EXPECT_TRUE(c.GetFlagSource(String("demo"), flagSource));

    int dressCount = 0;
    int skiCount = 0;
    String dressName, skiName, shirtName, helmetName;
    EXPECT_TRUE(c.GetAvatar(dressCount, dressName, skiCount, skiName, shirtName, helmetName));
    EXPECT_EQ(dressCount, DemoData::AvatarStyles::DressCount);
    EXPECT_EQ(skiCount, DemoData::AvatarStyles::SkiCount);
    EXPECT_EQ(std::string(dressName.GetText()), DemoData::AvatarStyles::DressName);

    const Array<int> trackIds = c.GetTrackIds();
    // The count is written out and not taken from Tracks(), so adding a track to the configuration
    // means changing it here too.
    ASSERT_EQ(trackIds.GetQuantity(), 3);
    for (const DemoData::TrackConfig& track : Tracks())
    {
        SCOPED_TRACE(track.name);
        String trackName, qualify, tournament;
        int start = 0;
        int benchmark = 0;
        Array<int> checkpoints;
        // The names, areas and checkpoints come back through the out parameters; only the number
        // of checkpoints is compared, not their positions.
        EXPECT_TRUE(c.GetTrack(track.id, trackName, qualify, tournament, start, checkpoints, benchmark));
        EXPECT_EQ(std::string(qualify.GetText()), track.areaQualify);
        EXPECT_EQ(std::string(tournament.GetText()), track.areaTournament);
        EXPECT_EQ(checkpoints.GetQuantity(), static_cast<int>(track.checkpoints.size()));
        Fm3::ColorRGBA colour;
        EXPECT_TRUE(c.GetSkierShadowColor(track.id, String("sunny"), colour));
        EXPECT_TRUE(c.GetSkierShadowColor(track.id, String("snowy"), colour));
        String music;
        EXPECT_TRUE(c.GetMusicFile(music, String(track.name.c_str())));
        // The expected file name comes from the same TrackMusic() function, so the test follows a
        // change of the naming rule.
        EXPECT_EQ(std::string(music.GetText()), DemoData::EditionConfig::TrackMusic(track.name));
    }
    String music;
    EXPECT_TRUE(c.GetMusicFile(music, String("menu")));

    const Array<int> adIds = c.GetEditionAdIds();
    ASSERT_EQ(adIds.GetQuantity(), DemoData::EditionConfig::AdCount);
    for (int i = 0; i < adIds.GetQuantity(); ++i)
    {
        int group = 0;
        // The group read here is the key for GetAdName() below, so each ad must lead through its
        // group to a name.
        EXPECT_TRUE(c.GetEditionAdGroup(adIds[i], group));
        float rect[4] = {};
        String texture;
        EXPECT_TRUE(c.GetAdRect(rect, adIds[i], texture));
        EXPECT_EQ(std::string(texture.GetText()), DemoData::EditionFiles::AdTextureName);
        String adName;
        EXPECT_TRUE(c.GetAdName(group, adName));
    }
    // As many groups as ads.
    EXPECT_EQ(c.GetAdGroupIds().GetQuantity(), DemoData::EditionConfig::AdCount);
    int adId = 0;
    EXPECT_TRUE(c.GetAdGuiId(String("menu_ad"), adId));

    String intro, outro, videoMusic;
    EXPECT_TRUE(c.GetVideoFiles(intro, outro, videoMusic));
    String sound;
    EXPECT_TRUE(c.GetSoundFile(sound));
    EXPECT_EQ(std::string(sound.GetText()), DemoData::EditionFiles::AdiediSound);

    // The splash pictures are found by the edition without track or weather.
    const Array<ReplacementRule> splash = c.GetTextureReplacements(String("demo"), String(), 0);
    // An assertion and not an expectation, since the next lines index entries 0 and 1.
    ASSERT_EQ(splash.GetQuantity(), 2);
    EXPECT_EQ(std::string(splash[0].id.GetText()), "splash1");
    EXPECT_EQ(std::string(splash[1].first.GetText()), DemoData::EditionFiles::Splash2);
    // The last argument is the weather: the valley has one rule for weather 4 and none for weather
    // 3.
    EXPECT_EQ(c.GetUvReplacements(String("demo"), String("valley"), 4).GetQuantity(), 1);
    EXPECT_EQ(c.GetUvReplacements(String("demo"), String("valley"), 3).GetQuantity(), 0);

    // Each eco system of the edition's tracks reads whole; the generated
    // track has the same ones.
    EXPECT_EQ(c.GetEcoSystems(String("demo"), String("gen")).GetQuantity(),
              static_cast<int>(DemoData::EditionConfig::EcoSystems().size()));
    for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
    {
        SCOPED_TRACE(track.config.name);
        const Array<TiXmlElement*> systems =
            c.GetEcoSystems(String("demo"), String(track.config.name.c_str()));
        // Stops before the loop if the number is wrong; the types collected below are then
        // compared as a whole list.
        ASSERT_EQ(systems.GetQuantity(), static_cast<int>(DemoData::EditionConfig::EcoSystems().size()));
        std::vector<std::string> types;
        for (int i = 0; i < systems.GetQuantity(); ++i)
        {
            String id, type, modelFile, map, mapMesh, attach;
            int minCount = 0;
            int maxCount = 0;
            float area = 0.0f;
            EXPECT_TRUE(c.ReadEcoSystem(systems[i], &id, &type, &minCount, &maxCount, &area, &modelFile, &map,
                                        &mapMesh, &attach));
            Array<TiXmlElement*> groups;
            EXPECT_TRUE(c.GetEcoGroups(systems[i], groups));
            EXPECT_GE(groups.GetQuantity(), 1);
            types.emplace_back(type.GetText());
        }
        // Comparing vectors fixes the order as well as the set: the same four types in another
        // order fail.
        EXPECT_EQ(types, (std::vector<std::string>{"compounds", "billboards", "fanflags", "simple"}));
    }

    ASSERT_NE(c.GetSystemConfigDefaults(), nullptr);
    EXPECT_EQ(c.GetReplacementPairs(String("dialog")).GetQuantity(), 0);
    // This has to stay last, because it judges the log of every read above. The message after <<
    // is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(Lines().empty()) << Lines().front();
}

// The edition element carries exactly the attributes its readers accept,
// each of them, the name that no reader needs included.
// The demo edition is offline; the online demo, written over a data set,
// offers the online modes and differs in nothing else.
TEST_F(EditionConfigTest, TheOnlineDemoDiffersOnlyInItsOnlineModes)
{
    // Neither of the two valid answers, so a reader that leaves the value alone cannot pass for
    // offline or online.
    int modes = -1;
    ASSERT_TRUE(config->GetOnlineModes(modes));
    EXPECT_EQ(modes, 0);

    const std::string folder = MakeTempDirectory("onlinedemo");
    std::string error;
    ASSERT_TRUE(DemoData::DemoDataSet::WriteOnlineEdition(folder, error)) << error;
    // Read in binary, because the text is compared byte for byte with the generated one at the
    // end.
    std::ifstream in(folder + "/AppConfig.xml", std::ios::binary);
    const std::string online((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AppConfig onlineConfig(Parse(online.c_str(), "AppConfig.xml").release());
    // Both configurations are given the same parameters, so they select the same edition id and
    // can differ only through their documents.
    ASSERT_TRUE(onlineConfig.SetAppContext(&parameters));
    ASSERT_TRUE(onlineConfig.GetOnlineModes(modes));
    EXPECT_EQ(modes, 1);
    String name, menuBackground, flagSource;
    bool offers = false;
    EXPECT_TRUE(onlineConfig.GetEdition(name, offers, menuBackground, flagSource));
    EXPECT_TRUE(offers);
    std::string expected = text;
    const std::string offline = "onlinemodes=\"0\"";
    // Builds the online text from the offline one by changing a single digit at the first match.
    // If the attribute is not in the text, find() returns npos and replace() throws
    // std::out_of_range, which fails the test.
    expected.replace(expected.find(offline), offline.size(), "onlinemodes=\"1\"");
    EXPECT_EQ(online, expected);
}

TEST_F(EditionConfigTest, TheEditionCarriesExactlyItsAttributes)
{
    // Parsed directly and not through AppConfig, because the test needs the raw attribute list,
    // including names that no accessor returns.
    TiXmlDocument document;
    document.Parse(text.c_str());
    // A missing root or "editions" element carries a null pointer on to the assertion below
    // instead of being dereferenced.
    const TiXmlElement* editions =
        document.RootElement() ? document.RootElement()->FirstChildElement("editions") : nullptr;
    const TiXmlElement* edition = editions ? editions->FirstChildElement("edition") : nullptr;
    ASSERT_NE(edition, nullptr);
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = edition->FirstAttribute(); a; a = a->Next())
        names.emplace_back(a->Name());
    // Both lists are sorted, so the order of the attributes in the file is free, while a missing,
    // additional or misspelt name still fails.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {
        "id",         "name",       "menubackground", "changeuserdata", "onlinemodes", "registrationurl",
        "exitbanner", "flagsource", "country"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The system configuration offers every option the game reads, each with
// its default among its values, and the presets of the three machine
// classes among the values, so that a first start keeps them.
TEST_F(EditionConfigTest, SystemDefaultsHoldEveryOptionAndThePresets)
{
    const TiXmlElement* defaults = config->GetSystemConfigDefaults();
    ASSERT_NE(defaults, nullptr);
    // Returns the selected value first and the option ids after it. An attribute with "1" selected
    // and the options "0", "1" and "2" gives {"1", "0", "1", "2"}; without a selected value the
    // first entry is "?", and an unknown id gives an empty list.
    auto values = [defaults](const std::string& id)
    {
        std::vector<std::string> found;
        for (const TiXmlElement* a = defaults->FirstChildElement("attribute"); a;
             a = a->NextSiblingElement("attribute"))
        {
            // The null check comes first, since comparing a null pointer with a std::string is
            // undefined. The comparison itself is by content, because id is a std::string.
            if (a->Attribute("id") && a->Attribute("id") == id)
            {
                found.emplace_back(a->Attribute("selected") ? a->Attribute("selected") : "?");
                for (const TiXmlElement* o = a->FirstChildElement("option"); o;
                     o = o->NextSiblingElement("option"))
                    found.emplace_back(o->Attribute("id"));
            }
        }
        return found;
    };
    for (const char* id : {"renderer", "sound", "texturequality", "resolution", "colordepth", "refresh",
                           "fullscreen", "viewdist", "scenery", "particles", "shadow"})
    {
        SCOPED_TRACE(id);
        const std::vector<std::string> found = values(id);
        ASSERT_FALSE(found.empty());
        // A single entry means an attribute with no options, which has no list its default could
        // be missing from.
        if (found.size() > 1)
        {
            // The search starts after the first entry; from begin() the selected value would find
            // itself and the check could not fail.
            EXPECT_NE(std::find(found.begin() + 1, found.end(), found[0]), found.end());
        }
    }
    const std::vector<std::string> resolution = values("resolution");
    // The presets are compared as exact strings, blanks around the "x" included.
    for (const char* preset : {"640 x 480", "800 x 600", "1024 x 768"})
        EXPECT_NE(std::find(resolution.begin(), resolution.end(), preset), resolution.end()) << preset;
    const std::vector<std::string> depth = values("colordepth");
    for (const char* preset : {"16", "32"})
        EXPECT_NE(std::find(depth.begin(), depth.end(), preset), depth.end()) << preset;
    // Searching from begin() takes in the selected value too; the loop above has already required
    // it to be one of the options wherever there are options.
    const std::vector<std::string> quality = values("texturequality");
    for (const char* preset : {"0", "1", "2"})
        EXPECT_NE(std::find(quality.begin(), quality.end(), preset), quality.end()) << preset;
}

} // namespace
