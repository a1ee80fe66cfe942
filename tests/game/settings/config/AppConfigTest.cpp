/*
 * Checks how AppConfig reads the application's XML: editions, avatars, tracks with their
 * checkpoints and shadows, ads, media files, replacement rules and ecosystems. A test hands a
 * piece of XML to the fixture, which builds a fresh AppConfig over it for a chosen running
 * edition, and then compares the return value, the outputs and the logged lines of the readers it
 * calls. Many outputs start from a marker such as -1 or "old", so the expectations also show what
 * a failing reader has already written and what it leaves alone. The expected messages hold line
 * numbers of the XML, so adding or removing a line break inside a literal changes them.
 */
#include "game/settings/config/AppConfig.h"

#include "engine/foundation/XmlTestSupport.h"
#include "engine/runtime/app/ParameterList.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Fm3::Array;
using Fm3::String;
using XmlTestSupport::XmlTest;

namespace
{

// Every attribute an edition may have.
const char* const FullEdition =
    R"(id="demo" name="Demo" menubackground="menu_bg" changeuserdata="1" )"
    R"(onlinemodes="3" registrationurl="https://x.example/anmeldung?gr&#xFC;&#xDF;e" )"
    R"(exitbanner="4" flagsource="flag_demo" country="49")";

// Joins the rules as "id:first:second" with a space between them, so one comparison covers which
// rules came, their order and their fields. An empty field leaves its colons standing:
// "sky:sky.dds:" has no second text and "fence::fence_a.dds" has no first.
std::string Texts(const Array<ReplacementRule>& rules)
{
    std::string text;
    for (int i = 0; i < rules.GetQuantity(); ++i)
        text += std::string(i ? " " : "") + rules[i].id.GetText() + ":" + rules[i].first.GetText() + ":" +
                rules[i].second.GetText();
    return text;
}

// Joins the ids in list order; an element without an id shows as "?", because Attribute gives null
// for a missing attribute and a null must not reach the string.
std::string Ids(const Array<TiXmlElement*>& elements)
{
    std::string text;
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        const char* id = elements[i]->Attribute("id");
        text += std::string(i ? " " : "") + (id ? id : "?");
    }
    return text;
}

// Copies the engine's list into a vector, which gtest can compare and print; a list of quantity 0
// gives an empty range and so an empty vector.
std::vector<int> Values(const Array<int>& values)
{
    return std::vector<int>(values.GetArray(), values.GetArray() + values.GetQuantity());
}

} // namespace

// Holds the configuration under test and its parameters. The log it reads through Lines and
// empties through ClearLog comes from XmlTest and gathers lines until it is emptied, so a test
// that makes several calls clears it in between when it wants the lines of one call.
class AppConfigTest : public XmlTest
{
protected:
    // A configuration over "<appconfig>" + body + "</appconfig>" for the
    // edition.
    AppConfig& Make(const std::string& body, const char* edition = "demo")
    {
        const std::string text = "<appconfig>" + body + "</appconfig>";
        // Assigning to the pointer destroys the configuration of the previous call, so a reference
        // from an earlier Make must not be used after this line. The parsed document is released
        // to the new AppConfig.
        config = std::make_unique<AppConfig>(Parse(text.c_str(), "AppConfig.xml").release());
        parameters.Set(String("edition"), String(edition));
        // An EXPECT and not an ASSERT, since the fatal macros return without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(config->SetAppContext(&parameters));
        // Drops what setting up has logged, so that an empty log later on means that the reader
        // under test was silent.
        ClearLog();
        return *config;
    }

    // Looks for the line among all that are in the log and compares it whole, not as a part. Other
    // lines do not disturb it, so it suits readers that log several faults; a miss adds a failure
    // of its own that names the wanted text.
    bool Logged(const std::string& line)
    {
        for (const std::string& logged : Lines())
        {
            if (logged == line)
                return true;
        }
        ADD_FAILURE() << "not logged: " << line;
        return false;
    }

    // Declared before config because AppConfig is handed its address: members are destroyed in
    // reverse order, so the parameters outlive the configuration that points to them.
    Fm3::ParameterList parameters;
    std::unique_ptr<AppConfig> config;
};

TEST_F(AppConfigTest, EditionAccessorsTakeExactlyTheEditionsAttributes)
{
    // Brings readers of different signatures to one form, so that every case below can run over
    // all of them. The call gives success as a bool and checks the value itself.
    struct Accessor
    {
        const char* name;
        std::function<bool(AppConfig&)> call;
    };
    const std::vector<Accessor> accessors = {
        {"GetEdition",
         [](AppConfig& c)
         {
             String name, background, flag;
             bool online = false;
             const bool ok = c.GetEdition(name, online, background, flag);
             if (ok)
             {
                 EXPECT_EQ(name, String("demo"));
                 EXPECT_TRUE(online);
                 EXPECT_EQ(background, String("menu_bg"));
                 EXPECT_EQ(flag, String("flag_demo"));
             }
             return ok;
         }},
        {"GetOnlineModes",
         [](AppConfig& c)
         {
             int modes = 0;
             const bool ok = c.GetOnlineModes(modes);
             // The value is only compared after a success, because the same function also runs in
             // the cases where the reader has to fail.
             EXPECT_TRUE(!ok || modes == 3);
             return ok;
         }},
        {"GetCountry",
         [](AppConfig& c)
         {
             int country = 0;
             const bool ok = c.GetCountry(country);
             EXPECT_TRUE(!ok || country == 49);
             return ok;
         }},
        {"GetMenuBackground",
         [](AppConfig& c)
         {
             const String background = c.GetMenuBackground();
             // This reader has no success flag, so an empty text stands for failure, and the
             // length is turned into the bool that the table expects.
             EXPECT_TRUE(background.GetLength() == 0 || background == String("menu_bg"));
             return background.GetLength() > 0;
         }},
        {"GetFlagSource",
         [](AppConfig& c)
         {
             String flag;
             // Asked for the running edition here.
             const bool ok = c.GetFlagSource(c.GetAppContext()->GetValue(String("edition")), flag);
             EXPECT_TRUE(!ok || flag == String("flag_demo"));
             return ok;
         }},
        {"GetExitBannerCount",
         [](AppConfig& c)
         {
             int count = 0;
             const bool ok = c.GetExitBannerCount(count);
             EXPECT_TRUE(!ok || count == 4);
             return ok;
         }},
        {"GetChangeUserData", [](AppConfig& c) { return c.GetChangeUserData(); }},
        {"GetRegistrationUrl",
         [](AppConfig& c)
         {
             std::u16string url;
             const bool ok = c.GetRegistrationUrl(url);
             // The XML writes the two letters as the references &#xFC; and &#xDF;, so this also
             // checks that they arrive decoded as UTF-16 characters.
             EXPECT_TRUE(!ok || url == u"https://x.example/anmeldung?gr\u00FC\u00DFe");
             return ok;
         }},
    };
    struct Case
    {
        const char* label;
        std::string extra; // appended to the full set of attributes
        const char* edition;
        bool result;
        std::string logged; // the line each accessor logs, or empty
    };
    // The second case adds one attribute that is not known, and every reader has to fail on it,
    // even one that wants a different attribute. The third keeps the XML of "demo" but runs as
    // "other", so no edition element fits. A new edition attribute therefore has to be known to
    // all the readers and be added to FullEdition.
    const Case cases[] = {
        {"every attribute", "", "demo", true, ""},
        {"one more", R"( colour="red")", "demo", false,
         "Error: unknown Attribute. \"colour\" in <appconfig><editions><edition id=\"demo\"> document "
         "\"AppConfig.xml\" line 1"},
        {"another edition", "", "other", false,
         "XmlTools::GetElement: Node path 'editions,edition(other)', node 'edition', no node found"},
    };
    for (const Case& c : cases)
    {
        AppConfig& appConfig =
            Make("<editions><edition " + std::string(FullEdition) + c.extra + "/></editions>", c.edition);
        for (const Accessor& accessor : accessors)
        {
            SCOPED_TRACE(std::string(c.label) + ", " + accessor.name);
            // Cleared for each accessor, since the whole log is compared below: a reader that logs
            // the fault twice, or logs on success, fails the test.
            ClearLog();
            EXPECT_EQ(accessor.call(appConfig), c.result);
            if (c.logged.empty())
                EXPECT_TRUE(Lines().empty());
            else
                EXPECT_EQ(Lines(), std::vector<std::string>{c.logged});
        }
    }
}

TEST_F(AppConfigTest, FlagSourceOfAnyEdition)
{
    AppConfig& appConfig =
        Make("<editions><edition " + std::string(FullEdition) +
                 R"(/><edition id="alps" flagsource="flag_alps"/><edition id="bad" flagsource="f" )"
                 R"(extra="1"/></editions>)",
             "alps");
    // The running edition is "alps", yet the others are found by the id passed in. "bad" fails for
    // its extra attribute with the flag already filled, so the output alone does not tell a
    // success; "none" leaves the text empty.
    const struct
    {
        const char* edition;
        bool result;
        const char* flag;
    } cases[] = {
        {"demo", true, "flag_demo"}, {"alps", true, "flag_alps"}, {"bad", false, "f"}, {"none", false, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.edition);
        String flag;
        EXPECT_EQ(appConfig.GetFlagSource(String(c.edition), flag), c.result);
        EXPECT_EQ(flag, String(c.flag));
    }
}

TEST_F(AppConfigTest, OnlineModesZeroIsOffline)
{
    AppConfig& appConfig = Make(R"(<editions><edition id="demo" menubackground="m" onlinemodes="0" )"
                                R"(flagsource="f"/></editions>)");
    String name, background, flag;
    // Starts as true, and modes below as 7, so that a reader that succeeds without writing its
    // output is noticed.
    bool online = true;
    EXPECT_TRUE(appConfig.GetEdition(name, online, background, flag));
    EXPECT_FALSE(online);
    int modes = 7;
    EXPECT_TRUE(appConfig.GetOnlineModes(modes));
    EXPECT_EQ(modes, 0);
    // The readers of attributes left out fail on them.
    int country = 5;
    EXPECT_FALSE(appConfig.GetCountry(country));
    EXPECT_FALSE(appConfig.GetChangeUserData());
    EXPECT_TRUE(
        Logged("Error: Mandatory Integer-Attribute was not specified. \"country\" in <appconfig><editions>"
               "<edition id=\"demo\"> document \"AppConfig.xml\" line 1"));
}

TEST_F(AppConfigTest, ChangeUserDataIsOffOnlyForZero)
{
    // Only the text "0" of these four switches it off: "no" and the empty text are not numbers and
    // still count as on. An attribute left out altogether gives false, as the test before this one
    // shows.
    const struct
    {
        const char* value;
        bool result;
    } cases[] = {{"0", false}, {"1", true}, {"no", true}, {"", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        AppConfig& appConfig = Make(std::string("<editions><edition id=\"demo\" changeuserdata=\"") +
                                    c.value + "\"/></editions>");
        EXPECT_EQ(appConfig.GetChangeUserData(), c.result);
    }
}

TEST_F(AppConfigTest, Avatar)
{
    struct Case
    {
        const char* avatar;
        bool result;
        int dressCount;
        const char* dressName;
        int skiCount;
        const char* helmetName;
    };
    // The third case shows that a missing mandatory count is written as 0 and does not stay -1.
    // The fourth fails for the unknown attribute although both counts were read. Without an avatar
    // element nothing is written at all, so both counts stay -1.
    const Case cases[] = {
        {R"(<avatar dressCount="4" dressName="gold" skiCount="3" skiName="fast" shirtName="s" helmetName="h"/>)",
         true, 4, "gold", 3, "h"},
        // Optional names left out keep what the caller had.
        {R"(<avatar dressCount="2" skiCount="5"/>)", true, 2, "old", 5, "old"},
        {R"(<avatar dressCount="2"/>)", false, 2, "old", 0, "old"},
        {R"(<avatar dressCount="2" skiCount="5" gloves="x"/>)", false, 2, "old", 5, "old"},
        {"", false, -1, "old", -1, "old"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.avatar);
        AppConfig& appConfig =
            Make(std::string("<editions><edition id=\"demo\">") + c.avatar + "</edition></editions>");
        int dressCount = -1;
        int skiCount = -1;
        String dressName("old"), skiName("old"), shirtName("old"), helmetName("old");
        EXPECT_EQ(appConfig.GetAvatar(dressCount, dressName, skiCount, skiName, shirtName, helmetName),
                  c.result);
        EXPECT_EQ(dressCount, c.dressCount);
        EXPECT_EQ(dressName, String(c.dressName));
        EXPECT_EQ(skiCount, c.skiCount);
        EXPECT_EQ(helmetName, String(c.helmetName));
        // Ties the log to the result: a failure has to log something and a success, even with
        // optional names left out, has to log nothing.
        EXPECT_EQ(Lines().empty(), c.result);
    }
}

// Adds one set of tracks for the tests of tracks and of shadow colours: 18 is complete but for a
// shadow value out of range, 19 has neither checkpoints nor shadows, and 20 lacks a benchmark
// position and the position of one checkpoint.
class AppConfigTrackTest : public AppConfigTest
{
protected:
    AppConfig& MakeTracks()
    {
        return Make(R"(
<tracks>
  <track id="18" name="Kandahar" startposition="5" benchmarkposition="9" trackareaqualify="q18"
         trackareatournament="t18">
    <checkpoints><checkpoint id="2" position="300"/><checkpoint id="1" position="100"/></checkpoints>
    <skiershadow><sunny r="255" g="128" b="0" a="255"/><snowy r="10" g="20" b="30" a="300"/></skiershadow>
  </track>
  <track id="19" name="Streif" startposition="1" benchmarkposition="2" trackareaqualify="q"
         trackareatournament="t"/>
  <track id="20" name="Lauberhorn" startposition="1" trackareaqualify="q" trackareatournament="t">
    <checkpoints><checkpoint id="1" position="7"/><checkpoint id="2"/></checkpoints>
  </track>
</tracks>)");
    }
};

TEST_F(AppConfigTrackTest, Tracks)
{
    AppConfig& appConfig = MakeTracks();
    // Tracks that GetTrack rejects are listed too, so an id from this list is no promise that its
    // track can be read.
    EXPECT_EQ(Values(appConfig.GetTrackIds()), (std::vector<int>{18, 19, 20}));

    struct Case
    {
        int id;
        bool result;
        const char* name;
        std::vector<int> positions;
        const char* logged; // one of the lines, or null for none
    };
    // Track 20 gives {7, 0}: its second checkpoint has no position and is kept as 0, so the list
    // still has one entry for each checkpoint. Tracks 19 and 21 never get as far as a list and
    // keep the caller's {-1}.
    const Case cases[] = {
        // Checkpoints in the document's order, not by id.
        {18, true, "Kandahar", {300, 100}, nullptr},
        {19, false, "Streif", {-1}, "missing checkpoints for track Streif"},
        {20,
         false,
         "Lauberhorn",
         {7, 0},
         "Error: Mandatory Integer-Attribute was not specified. "
         "\"benchmarkposition\" in <appconfig><tracks><track id=\"20\"> "
         "document \"AppConfig.xml\" line 10"},
        {21,
         false,
         "",
         {-1},
         "XmlTools::GetElement: Node path 'tracks,track(21)', node 'track', no node found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        ClearLog();
        String name, qualify, tournament;
        int start = -1;
        int benchmark = -1;
        Array<int> positions;
        // A leftover entry to tell the two outcomes apart: it must be gone where checkpoints were
        // read, as with {300, 100}, and still be there where none were found.
        positions.Append(-1);
        EXPECT_EQ(appConfig.GetTrack(c.id, name, qualify, tournament, start, positions, benchmark), c.result);
        EXPECT_EQ(name, String(c.name));
        EXPECT_EQ(Values(positions), c.positions);
        if (c.id == 18)
        {
            EXPECT_EQ(qualify, String("q18"));
            EXPECT_EQ(tournament, String("t18"));
            EXPECT_EQ(start, 5);
            EXPECT_EQ(benchmark, 9);
        }
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        else
            EXPECT_TRUE(Lines().empty());
    }
}

// Ids are matched as their plain decimal text; a list whose ids are not
// one to one with its checkpoints fails, logged once per fault.
TEST_F(AppConfigTest, CheckpointListsThatDoNotMatchTheirIdsFail)
{
    struct Case
    {
        const char* checkpoints;
        bool result;
        std::vector<int> positions;
        const char* logged;
    };
    // The ids 3 and 1 pass, so they need not run without gaps. Of two checkpoints with id 1
    // neither is kept, which leaves {20}. The id "07" is read as 7 and then sought as "7", which
    // is not its text, so that one is dropped. A checkpoint without an id leaves the list empty,
    // while a foreign element is logged but does not fail the track.
    const Case cases[] = {
        {R"(<checkpoint id="3" position="30"/><checkpoint id="1" position="10"/>)", true, {30, 10}, nullptr},
        {R"(<checkpoint id="1" position="10"/><checkpoint id="1" position="11"/><checkpoint id="2" position="20"/>)",
         false,
         {20},
         "Error: id not unique \"id\" in <appconfig><tracks><track id=\"1\"><checkpoints><checkpoint id=\"1\"> "
         "document \"AppConfig.xml\" line 1"},
        {R"(<checkpoint id="07" position="70"/><checkpoint id="2" position="20"/>)",
         false,
         {20},
         "Error: no checkpoint with the id '7' in <appconfig><tracks><track id=\"1\"><checkpoints> "
         "document \"AppConfig.xml\" line 1"},
        {R"(<checkpoint id="1" position="10"/><checkpoint position="20"/>)",
         false,
         {},
         "Error: missing id \"id\" in <appconfig><tracks><track id=\"1\"><checkpoints><checkpoint> "
         "document \"AppConfig.xml\" line 1"},
        {R"(<checkpoint id="1" position="10"/><gate id="2"/>)", true, {10},
         "Error: unexpected child element 'gate', expected only 'checkpoint' in "
         "<appconfig><tracks><track id=\"1\"><checkpoints> document \"AppConfig.xml\" line 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.checkpoints);
        // All the other attributes of the track are present, so a failure can only come from the
        // checkpoints.
        AppConfig& appConfig =
            Make(std::string(R"(<tracks><track id="1" name="a" startposition="1" benchmarkposition="2" )") +
                 R"(trackareaqualify="q" trackareatournament="t"><checkpoints>)" + c.checkpoints +
                 "</checkpoints></track></tracks>");
        String name, qualify, tournament;
        int start = 0;
        int benchmark = 0;
        Array<int> positions;
        EXPECT_EQ(appConfig.GetTrack(1, name, qualify, tournament, start, positions, benchmark), c.result);
        EXPECT_EQ(Values(positions), c.positions);
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        else
            EXPECT_TRUE(Lines().empty());
    }
}

// Each checkpoint is found once in one pass: a track of many thousands of
// checkpoints, ids in any order, is read at once (a lookup per id through
// the whole list took minutes).
TEST_F(AppConfigTest, ManyCheckpointsAreReadInLinearTime)
{
    constexpr int Count = 50000;
    std::string list;
    list.reserve(Count * 40);
    for (int i = 0; i < Count; ++i)
    {
        // 7919 has no factor in common with 50000 (2 and 5 are the only primes in it), so the
        // remainders run through all values before one repeats: 0 gives id 1, 1 gives 7920, 7
        // gives 5434. The largest product is about 396 million and fits an int.
        const int id = (i * 7919) % Count + 1; // every id once, shuffled
        list += "<checkpoint id=\"" + std::to_string(id) + "\" position=\"" + std::to_string(i) + "\"/>";
    }
    AppConfig& appConfig =
        Make(std::string(R"(<tracks><track id="1" name="a" startposition="1" benchmarkposition="2" )") +
             R"(trackareaqualify="q" trackareatournament="t"><checkpoints>)" + list +
             "</checkpoints></track></tracks>");
    String name, qualify, tournament;
    int start = 0;
    int benchmark = 0;
    Array<int> positions;
    // Started after Make, so building and parsing the large text is not measured, only the reading
    // of the track.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(appConfig.GetTrack(1, name, qualify, tournament, start, positions, benchmark));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Fatal, because the last entry is indexed next and a shorter list would be read past its end.
    ASSERT_EQ(positions.GetQuantity(), Count);
    // The position is the loop index, so document order means that entry i holds i; a list sorted
    // by id would not end in Count - 1.
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[Count - 1], Count - 1);
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(AppConfigTrackTest, SkierShadowColor)
{
    AppConfig& appConfig = MakeTracks();
    struct Case
    {
        int id;
        const char* weather;
        bool result;
        const char* logged;
    };
    // The alpha of 300 in "snowy" is above the allowed maximum, so it fails and is not clamped. A
    // track without shadows and a track that does not exist give the same message.
    const Case cases[] = {
        {18, "sunny", true, nullptr},
        {18, "snowy", false,
         "Error: Integer-Attribute was above Maximum. \"a\" in <appconfig><tracks><track "
         "id=\"18\"><skiershadow>"
         "<snowy> document \"AppConfig.xml\" line 6"},
        {19, "sunny", false, "missing shadowmapping for track 19"},
        {21, "sunny", false, "missing shadowmapping for track 21"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + c.weather);
        ClearLog();
        Fm3::ColorRGBA color(-1.0f, -1.0f, -1.0f, -1.0f);
        EXPECT_EQ(appConfig.GetSkierShadowColor(c.id, String(c.weather), color), c.result);
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        else
            EXPECT_TRUE(Lines().empty());
        if (c.result)
        {
            // The channels are divided by 255 as floats: 255 becomes exactly 1 and 128 becomes
            // 128/255. The marker of -1 shows that all four were written.
            EXPECT_EQ(color.r, 1.0f);
            EXPECT_EQ(color.g, 128.0f / 255.0f);
            EXPECT_EQ(color.b, 0.0f);
            EXPECT_EQ(color.a, 1.0f);
        }
    }
}

TEST_F(AppConfigTest, Ads)
{
    AppConfig& appConfig = Make(R"(
<editions><edition id="demo"><ads><ad id="10" group="1"/><ad id="11" group="2" size="3"/></ads></edition>
</editions>
<adgroups><adgroup id="1"/><adgroup id="2"/></adgroups>
<ads><ad id="1" name="banners"/><ad id="2"/></ads>
<adrects><adrect id="10" texture="ads.dds" u0="0" v0="0.25" u1="0.5" v1="1"/><adrect id="11" u0="1"/></adrects>
<adgui><ad elementid="menu_ad" adid="10"/></adgui>
<adgui><ad elementid="Menu_Ad" adid="11"/><ad elementid="race_ad" adid="12"/><ad elementid="race_ad" adid="13"/></adgui>
)");
    EXPECT_EQ(Values(appConfig.GetAdGroupIds()), (std::vector<int>{1, 2}));
    EXPECT_EQ(Values(appConfig.GetAdRectIds()), (std::vector<int>{10, 11}));
    // Ad 11 is listed although its unknown attribute "size" makes GetEditionAdGroup fail on it
    // below.
    EXPECT_EQ(Values(appConfig.GetEditionAdIds()), (std::vector<int>{10, 11}));

    String name;
    EXPECT_TRUE(appConfig.GetAdName(1, name));
    EXPECT_EQ(name, String("banners"));
    EXPECT_FALSE(appConfig.GetAdName(2, name));

    float rect[4] = {-1, -1, -1, -1};
    String texture;
    EXPECT_TRUE(appConfig.GetAdRect(rect, 10, texture));
    EXPECT_EQ(texture, String("ads.dds"));
    // The order in the array is u0, v0, u1, v1, whatever the order of the attributes in the XML;
    // the distinct numbers would show a swap.
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{0.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_FALSE(appConfig.GetAdRect(rect, 11, texture));

    int group = -1;
    EXPECT_TRUE(appConfig.GetEditionAdGroup(10, group));
    EXPECT_EQ(group, 1);
    EXPECT_FALSE(appConfig.GetEditionAdGroup(11, group));

    // Every "adgui" in turn, the first match winning; letter case counts.
    const struct
    {
        const char* element;
        bool result;
        int adId;
    } cases[] = {{"menu_ad", true, 10}, {"Menu_Ad", true, 11}, {"race_ad", true, 12}, {"MENU_AD", false, -1}};
    // "Menu_Ad" is only in the second element, so the search goes on past the first. "race_ad"
    // gives 12 and not the later 13, and a miss leaves the id at -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        int adId = -1;
        EXPECT_EQ(appConfig.GetAdGuiId(String(c.element), adId), c.result);
        EXPECT_EQ(adId, c.adId);
    }
}

TEST_F(AppConfigTest, MusicVideoAndSound)
{
    struct Case
    {
        const char* media;
        bool video;
        bool sound;
    };
    // A missing outro element fails the video even when the intro and the music have files,
    // whereas an outro element without a file does not. The sound passes as soon as its element is
    // there, with or without a file, so true is no promise of a file name.
    const Case cases[] = {
        {R"(<video><intro file="i"/><outro file="o"/><music file="m"/></video><sound><adiedi file="s"/></sound>)",
         true, true},
        {R"(<video><intro file="i"/><music file="m"/></video>)", false, false},
        // Only both the intro and the music failing fail the whole.
        {R"(<video><intro/><outro/><music file="m"/></video><sound><adiedi/></sound>)", true, true},
        {R"(<video><intro file="i"/><outro file="o"/><music/></video>)", true, false},
        {R"(<video><intro/><outro file="o"/><music/></video>)", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.media);
        AppConfig& appConfig =
            Make(std::string("<editions><edition id=\"demo\">") + c.media + "</edition></editions>");
        String intro, outro, music, sound;
        EXPECT_EQ(appConfig.GetVideoFiles(intro, outro, music), c.video);
        EXPECT_EQ(appConfig.GetSoundFile(sound), c.sound);
    }

    AppConfig& appConfig = Make(R"(<editions><edition id="demo"><music><track id="menu" file="menu.ogg"/>
      <track id="Kandahar" file="k.ogg"/><track id="Streif"/></music></edition></editions>)");
    String file;
    EXPECT_TRUE(appConfig.GetMusicFile(file, String("Kandahar")));
    EXPECT_EQ(file, String("k.ogg"));
    EXPECT_TRUE(appConfig.GetMusicFile(file, String("menu")));
    EXPECT_EQ(file, String("menu.ogg"));
    EXPECT_FALSE(appConfig.GetMusicFile(file, String("Streif")));
    // Track names are matched with their letter case, unlike the track filter of the replacement
    // groups.
    EXPECT_FALSE(appConfig.GetMusicFile(file, String("kandahar")));
}

TEST_F(AppConfigTest, ReplacementGroupsFilterByEditionTrackAndWeather)
{
    AppConfig& appConfig = Make(R"(
<texturereplacements>
  <replacementgroup><texture id="sky" imagefilename="sky.dds"/></replacementgroup>
  <replacementgroup track="KAN"><texture id="snow" imagefilename="snow.dds" alphafilename="snow_a.dds"/>
    <texture id="fence" alphafilename="fence_a.dds"/></replacementgroup>
  <replacementgroup edition="demo" track="" weather="4"><texture id="fog" imagefilename="fog.dds"/></replacementgroup>
  <replacementgroup track="Kandahar2"><texture id="long" imagefilename="long.dds"/></replacementgroup>
</texturereplacements>
<uvreplacements>
  <replacementgroup track="st"><mesh id="banner" from="uv0" to="uv1"/></replacementgroup>
</uvreplacements>)");
    struct Case
    {
        const char* edition;
        const char* track;
        int weather;
        const char* textures;
        const char* uvs;
    };
    // A track filter fits when the track's name starts with it, in any letter case: "KAN" takes
    // "Kandahar", but "Kandahar2" is longer than the name and does not. An empty filter or none
    // takes everything. The weather filter "4" also accepts 40, whose text starts with it, but not
    // 1. The fog rule needs edition and weather together, so "other" misses it at weather 4.
    const Case cases[] = {
        {"demo", "Kandahar", 4, "sky:sky.dds: snow:snow.dds:snow_a.dds fence::fence_a.dds fog:fog.dds:", ""},
        {"Demo2", "kandahar", 1, "sky:sky.dds: snow:snow.dds:snow_a.dds fence::fence_a.dds", ""},
        {"other", "Streif", 4, "sky:sky.dds:", "banner:uv0:uv1"},
        {"demo", "STREIF", 40, "sky:sky.dds: fog:fog.dds:", "banner:uv0:uv1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.edition) + " " + c.track + " " + std::to_string(c.weather));
        EXPECT_EQ(Texts(appConfig.GetTextureReplacements(String(c.edition), String(c.track), c.weather)),
                  c.textures);
        EXPECT_EQ(Texts(appConfig.GetUvReplacements(String(c.edition), String(c.track), c.weather)), c.uvs);
    }
    // The rule without its image file is reported and still given.
    ClearLog();
    // The loop above has logged this fault several times, hence the cleared log and one more call.
    // A missing alpha file, as in the "sky" rule, is not reported; only the image file is
    // mandatory.
    appConfig.GetTextureReplacements(String("demo"), String("Kandahar"), 1);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Error: Mandatory String-Attribute was not specified. "
                                                "\"imagefilename\" in <appconfig><texturereplacements>"
                                                "<replacementgroup><texture id=\"fence\"> document "
                                                "\"AppConfig.xml\" line 5"});

    // Replaces the configuration, so appConfig must not be used from here on. Without the sections
    // the readers give empty lists.
    AppConfig& bare = Make("<tracks/>");
    EXPECT_EQ(bare.GetTextureReplacements(String("demo"), String("Kandahar"), 1).GetQuantity(), 0);
    EXPECT_EQ(bare.GetUvReplacements(String("demo"), String("Kandahar"), 1).GetQuantity(), 0);
    EXPECT_EQ(bare.GetEcoSystems(String("demo"), String("Kandahar")).GetQuantity(), 0);
}

TEST_F(AppConfigTest, EcoSystems)
{
    AppConfig& appConfig = Make(R"(
<ecosystems>
  <eco><system id="trees" type="tree" mincount="1" maxcount="5" tmpinstancearea="2.5" modelfile="tree.fmof"
    map="map.png" mapmesh="terrain"><group id="a"/><rock/><group id="b"/></system></eco>
  <eco edition="demo" track="st"><system id="rocks" type="rock" mincount="-1" maxcount="2" tmpinstancearea="0"
    modelfile="rock.fmof" map="r.png" mapmesh="terrain" attach_to_group="slope"><group id="c"/></system></eco>
</ecosystems>)");
    // The filters of an eco element work together: "rocks" needs both the edition "demo" and a
    // track starting with "st", so changing either one leaves only "trees", which has no filter.
    EXPECT_EQ(Ids(appConfig.GetEcoSystems(String("demo"), String("Streif"))), "trees rocks");
    EXPECT_EQ(Ids(appConfig.GetEcoSystems(String("demo"), String("Kandahar"))), "trees");
    EXPECT_EQ(Ids(appConfig.GetEcoSystems(String("other"), String("Streif"))), "trees");

    // The entries are pointers to elements of the parsed document, so they are only good while
    // this configuration stands and are not freed here.
    const Array<TiXmlElement*> systems = appConfig.GetEcoSystems(String("demo"), String("Streif"));
    String id, type, modelFile, map, mapMesh, attach("old");
    int minCount = -9;
    int maxCount = -9;
    float area = -9.0f;
    EXPECT_TRUE(appConfig.ReadEcoSystem(systems[0], &id, &type, &minCount, &maxCount, &area, &modelFile, &map,
                                        &mapMesh, &attach));
    EXPECT_EQ(id, String("trees"));
    EXPECT_EQ(type, String("tree"));
    EXPECT_EQ(minCount, 1);
    EXPECT_EQ(maxCount, 5);
    EXPECT_EQ(area, 2.5f);
    EXPECT_EQ(modelFile, String("tree.fmof"));
    EXPECT_EQ(map, String("map.png"));
    EXPECT_EQ(mapMesh, String("terrain"));
    // The attribute is missing in "trees", and the output becomes the default "root" instead of
    // keeping "old", unlike the optional names of the avatar.
    EXPECT_EQ(attach, String("root"));

    // Only the given outputs are read; the others are not unknown.
    ClearLog();
    String onlyId;
    EXPECT_TRUE(appConfig.ReadEcoSystem(systems[0], &onlyId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr));
    EXPECT_EQ(onlyId, String("trees"));
    EXPECT_TRUE(Lines().empty());
    // A count below 0 fails; only reading the name passes.
    EXPECT_FALSE(appConfig.ReadEcoSystem(systems[1], &id, &type, &minCount, &maxCount, &area, &modelFile,
                                         &map, &mapMesh, &attach));
    // The attribute is read although the call fails for the count of -1, so outputs may be filled
    // after a failure.
    EXPECT_EQ(attach, String("slope"));
    // The same element passes when only the name is asked for: a null output means that its
    // attribute is not checked either.
    EXPECT_TRUE(appConfig.ReadEcoSystem(systems[1], &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr));

    // A child other than "group" fails, with the groups collected.
    ClearLog();
    Array<TiXmlElement*> groups;
    EXPECT_FALSE(appConfig.GetEcoGroups(systems[0], groups));
    EXPECT_EQ(Ids(groups), "a b");
    EXPECT_EQ(Lines().size(), 1u);
    // The same list is passed again without being emptied; the result is "c" alone, so the reader
    // clears it first.
    EXPECT_TRUE(appConfig.GetEcoGroups(systems[1], groups));
    EXPECT_EQ(Ids(groups), "c");
}
