/*
 * Checks the profile list and its per-profile settings against XML documents written as text.
 * Tests parse a document into a list through the fixture's Load, call ProfileConfig, and then
 * compare the returned value, the element tree and the logged lines. Getters are treated as
 * operations that may write, since a missing setting is stored with its default on first read. The
 * fixture holds a single list, so another Load destroys the previous one, and references, profiles
 * and elements taken from it must not be used afterwards. Logged lines pile up until ClearLog,
 * which is why tests clear them before the call they look at.
 */
#include "game/settings/profile/ProfileConfig.h"

#include "game/settings/profile/ProfileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using Fm3::String;
using ProfileTesting::CharScanBase;
using ProfileTesting::KeyScanBase;
using ProfileTesting::ProfileTest;

namespace
{

// Joins the names in list order with one blank between them and none in front, so ids a and c give
// "a c" and an empty list gives an empty string. A name that contains a blank cannot be told apart
// from two names.
std::string ListedProfileNames(ProfileConfig& profiles)
{
    std::string names;
    for (int i = 0; i < profiles.GetCount(); ++i)
        names += std::string(i ? " " : "") + profiles.GetAt(i)->GetName().GetText();
    return names;
}

// A list whose new profiles cannot be made.
class RefusingProfileConfig : public GameProfileConfig
{
protected:
    // Makes Add fail at the point where it needs the new object. The test that uses this class
    // still expects one profile after Load, so profiles already stored must not depend on this
    // hook.
    Profile* CreateNewProfile(TiXmlElement*, const String&) override { return nullptr; }
};

} // namespace

// Order matters here: the names are compared as one string, so a profile that is skipped must not
// shift or reorder the others.
TEST_F(ProfileTest, LoadMakesOneProfilePerProfileElementWithAnIdInDocumentOrder)
{
    struct Case
    {
        const char* document;
        const char* root;
        const char* names;
    };
    // The empty text is never parsed, so that row starts from a document without a root element,
    // while the second row has a root but no profiles.
    const Case cases[] = {
        {"", "profiles", ""},
        {"<profiles/>", "profiles", ""},
        // An existing root of any name is used.
        {R"(<players><profile id="Bob"/><profile id="Ann"/></players>)", "players", "Bob Ann"},
        // A profile without an id is left out (and reported).
        {R"(<profiles><profile id="a"/><profile/><profile id="c"/></profiles>)", "profiles", "a c"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        ProfileConfig& profiles = Load(c.document);
        EXPECT_EQ(ListedProfileNames(profiles), c.names);
        // Runs only for profiles that were listed, so the root name is compared in the rows that
        // have some.
        for (int i = 0; i < profiles.GetCount(); ++i)
        {
            // The profile's name and the id in its element have to agree, because the one is
            // looked up and the other is saved.
            EXPECT_STREQ(profiles.GetAt(i)->GetElement()->Attribute("id"),
                         profiles.GetAt(i)->GetName().GetText());
            EXPECT_STREQ(profiles.GetAt(i)->GetElement()->Parent()->Value(), c.root);
        }
        // The document always has its root, so that profiles can be added.
        EXPECT_NE(profiles.Add(String("new")), nullptr);
    }
}

// A refused Add must leave both the list and the document untouched and log the reason; an
// accepted one must show up in both and log nothing.
TEST_F(ProfileTest, AddRefusesATakenNameOnlyWhenItMatchesExactly)
{
    struct Case
    {
        const char* name;
        bool added;
    };
    // Only the first row equals the stored id. A different case or a trailing blank already makes
    // another name, so "Ann " can be added beside "Ann".
    const Case cases[] = {
        {"Ann", false}, {"ann", true}, {"ANN", true}, {"Ann ", true}, {"Bob", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loaded anew for each name, so that a profile added by one row cannot collide with a
        // later one.
        ProfileConfig& profiles = Load(R"(<profiles active="Ann"><profile id="Ann"><player nickname="ann"/>)"
                                       R"(</profile></profiles>)");
        // The root is reached through the parent of the first profile's element, which works only
        // because the list is not empty.
        TiXmlElement* root = profiles.GetAt(0)->GetElement()->Parent()->ToElement();
        // Taken as text before the call, so the comparison after a refusal covers the whole tree,
        // attributes included.
        const std::string before = Print(*root);
        ClearLog();

        Profile* profile = profiles.Add(String(c.name));
        if (!c.added)
        {
            EXPECT_EQ(profile, nullptr);
            EXPECT_EQ(Print(*root), before);
            EXPECT_EQ(profiles.GetCount(), 1);
            EXPECT_EQ(Lines(), std::vector<std::string>{
                                   "could not add profile, profile with name 'Ann' already exists"});
            // The remaining checks dereference the new profile, which is null in this branch.
            continue;
        }
        ASSERT_NE(profile, nullptr);
        // The new name comes last: adding "Bob" gives "Ann Bob".
        EXPECT_EQ(ListedProfileNames(profiles), std::string("Ann ") + c.name);
        EXPECT_EQ(profiles.Find(String(c.name)), profile);
        // The element goes to the end of the root as well, which keeps document order equal to
        // list order for the next load.
        EXPECT_EQ(root->LastChild(), profile->GetElement());
        EXPECT_STREQ(profile->GetElement()->Attribute("id"), c.name);
        EXPECT_TRUE(Lines().empty());
    }
}

// Two of the ids differ only in case, so a lookup that ignored case would stop at the wrong
// profile.
TEST_F(ProfileTest, FindAndRemoveCompareNamesExactly)
{
    ProfileConfig& profiles = Load(R"(<profiles><profile id="Ann"/><profile id="ann"/><profile id="Bob"/>)"
                                   R"(</profiles>)");
    // The second entry is asked for first: a comparison without case would return entry 0 here.
    EXPECT_EQ(profiles.Find(String("ann")), profiles.GetAt(1));
    EXPECT_EQ(profiles.Find(String("Ann")), profiles.GetAt(0));
    EXPECT_EQ(profiles.Find(String("BOB")), nullptr);
    EXPECT_EQ(profiles.Find(String("")), nullptr);

    // Fetched while the first profile is there. The root belongs to the document and not to a
    // profile, so the pointer outlives the removal below.
    TiXmlElement* root = profiles.GetAt(0)->GetElement()->Parent()->ToElement();
    // Removing an unknown name changes nothing but is reported in the log.
    profiles.Remove(String("BOB"));
    EXPECT_EQ(Lines(), std::vector<std::string>{"could not remove not existing profile 'BOB'"});
    EXPECT_EQ(ListedProfileNames(profiles), "Ann ann Bob");

    // Drops the line logged by the failed removal, so that the next check sees only what the
    // successful one writes.
    ClearLog();
    profiles.Remove(String("ann"));
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(ListedProfileNames(profiles), "Ann Bob");
    // The element has to leave the document together with the list entry, or the profile would be
    // back after saving and loading.
    EXPECT_EQ(Print(*root),
              "<profiles>\n    <profile id=\"Ann\" />\n    <profile id=\"Bob\" />\n</profiles>\n");
}

// Add must not leave a half-made element behind when the profile object cannot be created.
TEST_F(ProfileTest, AProfileThatCannotBeMadeLeavesTheDocumentAsItWas)
{
    // Built by hand because the fixture's Load makes a plain GameProfileConfig, whose hook is not
    // overridden.
    RefusingProfileConfig profiles;
    // Made with new, handed to Load and not deleted here. The test keeps the pointer just to print
    // the document later.
    auto* document = new TiXmlDocument("ProfileConfig.xml");
    document->Parse(R"(<profiles><profile id="Ann"/></profiles>)");
    // An assertion that ends the test, because the snapshot and the counts below mean nothing
    // without a loaded list.
    ASSERT_TRUE(profiles.Load(document));
    const std::string before = Print(*document);
    ClearLog();
    EXPECT_EQ(profiles.Add(String("Bob")), nullptr);
    EXPECT_EQ(Print(*document), before);
    EXPECT_EQ(profiles.GetCount(), 1);
    // The log names the requested profile, which tells this failure apart from the refusal of a
    // taken name.
    EXPECT_EQ(Lines(), std::vector<std::string>{"creation of profile 'Bob' failed"});
}

// Callers may pass any index: one below the range gives the first profile and one above it the
// last.
TEST_F(ProfileTest, GetAtClampsTheIndexToTheList)
{
    ProfileConfig& empty = Load("<profiles/>");
    // With no profiles there is nothing to clamp to, so the answer is null. This has to be checked
    // before the next Load, which destroys the list that this reference names.
    EXPECT_EQ(empty.GetAt(0), nullptr);

    ProfileConfig& profiles =
        Load(R"(<profiles><profile id="a"/><profile id="b"/><profile id="c"/></profiles>)");
    // The list has indices 0 to 2, so -5 becomes 0, while 3 and 99 become 2.
    const std::pair<int, const char*> cases[] = {{-5, "a"}, {0, "a"}, {1, "b"},
                                                 {2, "c"},  {3, "c"}, {99, "c"}};
    for (const auto& [index, name] : cases)
        EXPECT_STREQ(profiles.GetAt(index)->GetName().GetText(), name) << index;
}

// The name of the active profile is kept apart from the profiles themselves: it can be read and
// set although the list is empty.
TEST_F(ProfileTest, TheActiveProfileNameDefaultsToPlayerAndIsWrittenBack)
{
    ProfileConfig& profiles = Load("<profiles/>");
    EXPECT_STREQ(profiles.GetActiveProfileName().GetText(), "Player");
    EXPECT_TRUE(profiles.SetActiveProfileName(String("Ann")));
    EXPECT_STREQ(profiles.GetActiveProfileName().GetText(), "Ann");

    // A list of its own, so that the test holds the document and can look at the root's attribute
    // directly.
    auto* document = new TiXmlDocument("ProfileConfig.xml");
    document->Parse("<profiles/>");
    GameProfileConfig other;
    ASSERT_TRUE(other.Load(document));
    // Called for its side effect, so the result is dropped: reading the missing name stores the
    // default in the root.
    other.GetActiveProfileName();
    EXPECT_STREQ(document->RootElement()->Attribute("active"), "Player");
}

// Every setting of a profile that has none: the getter's answer and the
// value it leaves in the element.
TEST_F(ProfileTest, MissingSettingsGiveTheirDefaultsAndAreWrittenBack)
{
    using Get = std::function<std::string(Profile*)>;
    // Wraps a getter that returns int so that the table can hold it beside the volume getters;
    // both give text.
    auto integer = [](int (*getter)(Profile*))
    { return Get([getter](Profile* p) { return std::to_string(getter(p)); }); };
    // Formats with three decimals because volumes are stored that way, so one expected text such
    // as "0.800" serves for the answer and for the attribute.
    auto volume = [](float (*getter)(Profile*))
    {
        return Get(
            [getter](Profile* p)
            {
                char text[16];
                std::snprintf(text, sizeof text, "%.3f", getter(p));
                return std::string(text);
            });
    };
    // Turns a scan code of the test system into the stored text. Key id 14 becomes "1014" and the
    // character 'C', which is 67, becomes "2067".
    auto key = [](int code) { return std::to_string(code); };
    struct Case
    {
        const char* section;
        const char* attribute;
        Get get;
        std::string value;
    };
    // The key rows depend on the codes of the test system: named keys lie above 1000 and
    // characters above 2000, so mixing up the two lookups would show.
    const Case cases[] = {
        {"player", "registered", integer(ProfileConfig::GetRegistered), "0"},
        {"player", "mature", integer(ProfileConfig::GetMature), "0"},
        {"player", "gender", integer(ProfileConfig::GetGender), "1"},
        {"player", "hint", integer(ProfileConfig::GetHint), "0"},
        {"player", "ranking", integer(ProfileConfig::GetRanking), "0"},
        {"ski", "carve", integer(ProfileConfig::GetSkiCarve), "74"},
        {"ski", "grip", integer(ProfileConfig::GetSkiGrip), "26"},
        {"ski", "speed", integer(ProfileConfig::GetSkiSpeed), "0"},
        {"sound", "global", volume(ProfileConfig::GetGlobalVolume), "0.800"},
        {"sound", "avatar", volume(ProfileConfig::GetAvatarVolume), "0.800"},
        {"sound", "effects", volume(ProfileConfig::GetEffectsVolume), "0.800"},
        {"sound", "interface", volume(ProfileConfig::GetInterfaceVolume), "0.800"},
        {"sound", "music", volume(ProfileConfig::GetMusicVolume), "0.800"},
        {"sound", "mine", integer(ProfileConfig::GetOwnMusic), "0"},
        {"keyboard", "left", integer(ProfileConfig::GetKeyLeft), key(KeyScanBase + 14)},
        {"keyboard", "right", integer(ProfileConfig::GetKeyRight), key(KeyScanBase + 12)},
        {"keyboard", "accel", integer(ProfileConfig::GetKeyAccel), key(KeyScanBase + 13)},
        {"keyboard", "break", integer(ProfileConfig::GetKeyBreak), key(KeyScanBase + 15)},
        {"keyboard", "jump", integer(ProfileConfig::GetKeyJump), key(KeyScanBase + 37)},
        {"keyboard", "carve", integer(ProfileConfig::GetKeyCarve), key(KeyScanBase + 23)},
        {"keyboard", "camera", integer(ProfileConfig::GetKeyCamera), key(CharScanBase + 'C')},
        {"keyboard", "next", integer(ProfileConfig::GetKeyNext), key(CharScanBase + 'N')},
        {"keyboard", "prev", integer(ProfileConfig::GetKeyPrev), key(CharScanBase + 'P')},
        {"profile", "start", integer(ProfileConfig::GetProfileStart), "0"},
        {"selected", "track", integer(ProfileConfig::GetSelectedTrack), "0"},
        {"selected", "weather", integer(ProfileConfig::GetSelectedWeather), "3"},
        {"selected", "videoracetype", integer(ProfileConfig::GetVideoRaceType), "1"},
        {"selected", "videopage", integer(ProfileConfig::GetVideoPage), "0"},
        {"selected", "videocamera", integer(ProfileConfig::GetVideoCamera), "0"},
        {"selected", "videofocus", integer(ProfileConfig::GetVideoFocus), "0"},
        {"selected", "videoquality", integer(ProfileConfig::GetVideoQuality), "1"},
        {"selected", "exitbanner", integer(ProfileConfig::GetExitBanner), "0"},
        {"selected", "cameramode", integer(ProfileConfig::GetCameraMode), "0"},
        {"selected", "ghostmode", integer(ProfileConfig::GetGhostMode), "1"},
        {"selected", "videoghostmode", integer(ProfileConfig::GetVideoGhostMode), "1"},
        {"ghost", "show", integer(ProfileConfig::GetShowGhosts), "1"},
        {"ghost", "mine", integer(ProfileConfig::GetShowOwnGhost), "1"},
        {"cash", "underaged", integer(ProfileConfig::GetUnderaged), "0"},
        {"cash", "ante", integer(ProfileConfig::GetCashAnte), "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.section) + " " + c.attribute);
        // A fresh profile for every row, so that a default written by one getter cannot satisfy
        // the check of another.
        Profile* profile = Load(R"(<profiles><profile id="p"/></profiles>)").GetAt(0);
        // The getter has to run before the attribute is looked at, because it is the getter that
        // writes the default.
        EXPECT_EQ(c.get(profile), c.value);
        EXPECT_EQ(Attribute(profile, c.section, c.attribute), c.value) << Xml(profile);
        // A stored value is read as it is and left alone.
        TiXmlElement* section = profile->GetElement()->FirstChildElement(c.section);
        // The section exists by now, since the getter had to create it to store its default in the
        // profile, which started out empty.
        ASSERT_NE(section, nullptr);
        // Replaces the default with a value it cannot be confused with. Volumes need three
        // decimals to compare equal as text; "mine" lies in the sound section too but is an
        // integer, so it gets 7 like the rest.
        section->SetAttribute(
            c.attribute,
            c.section == std::string("sound") && c.attribute != std::string("mine") ? "0.250" : "7");
        // Copied into a string, because the pointer belongs to the element and would not survive
        // the attribute being written again.
        const std::string stored = section->Attribute(c.attribute);
        EXPECT_EQ(c.get(profile), stored);
        EXPECT_EQ(Attribute(profile, c.section, c.attribute), stored);
    }
}

// Texts are UTF-16 in the interface and UTF-8 in the document, so the conversion is checked in
// both directions.
TEST_F(ProfileTest, MissingTextsReadAsEmptyAndUtf8TextsRoundTrip)
{
    using GetText = std::u16string (*)(Profile*);
    using SetText = bool (*)(Profile*, const std::u16string&);
    struct Case
    {
        const char* section;
        const char* attribute;
        GetText get;
        SetText set;
    };
    const Case cases[] = {
        {"player", "nickname", ProfileConfig::GetNickname, ProfileConfig::SetNickname},
        {"selected", "ghostparameter", ProfileConfig::GetGhostParameter, ProfileConfig::SetGhostParameter},
        {"selected", "videoghostparameter", ProfileConfig::GetVideoGhostParameter,
         ProfileConfig::SetVideoGhostParameter},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        Profile* profile = Load(R"(<profiles><profile id="p"/></profiles>)").GetAt(0);
        // Reading comes first: it is what creates the empty attribute that the next line finds in
        // place of "(none)".
        EXPECT_EQ(c.get(profile), u"");
        EXPECT_EQ(Attribute(profile, c.section, c.attribute), "");
        // Two characters outside ASCII, each taking two bytes in UTF-8: U+00FC becomes C3 BC and
        // U+00DF becomes C3 9F.
        EXPECT_TRUE(c.set(profile, u"J\u00FCrgen \u00DF"));
        EXPECT_EQ(Attribute(profile, c.section, c.attribute), "J\xC3\xBCrgen \xC3\x9F");
        EXPECT_EQ(c.get(profile), u"J\u00FCrgen \u00DF");
    }
    Profile* profile = Load(R"(<profiles><profile id="p"/></profiles>)").GetAt(0);
    EXPECT_STREQ(ProfileConfig::GetGhostProfileName(profile).GetText(), "");
    EXPECT_EQ(Attribute(profile, "ghost", "profile"), "");
    // Both outputs start with some text, so that they are seen to be emptied and not merely left
    // alone.
    String digest("x");
    String legacy("y");
    ProfileConfig::GetPasswords(profile, digest, legacy);
    EXPECT_STREQ(digest.GetText(), "");
    EXPECT_STREQ(legacy.GetText(), "");
    // The two values differ, so swapping the attributes on writing would be noticed.
    EXPECT_TRUE(ProfileConfig::SetPasswords(profile, String("0123"), String("abcd")));
    EXPECT_EQ(Attribute(profile, "player", "password"), "0123");
    EXPECT_EQ(Attribute(profile, "player", "passwordLegacy"), "abcd");
}

// Code without a current profile can still ask for settings: getters answer the default they would
// give for an empty profile, and setters report false.
TEST_F(ProfileTest, ANullProfileGivesDefaultsAndTakesNothing)
{
    EXPECT_FLOAT_EQ(ProfileConfig::GetMusicVolume(nullptr), 0.8f);
    EXPECT_EQ(ProfileConfig::GetSelectedWeather(nullptr), 3);
    EXPECT_EQ(ProfileConfig::GetKeyPrev(nullptr), CharScanBase + 'P');
    EXPECT_FALSE(ProfileConfig::SetMusicVolume(nullptr, 0.5f));
    EXPECT_FALSE(ProfileConfig::SetPasswords(nullptr, String("a"), String("b")));
    EXPECT_FALSE(ProfileConfig::SetTrainingRace(nullptr, 1, 3, String("data")));
    Fm3::Array<VideoGhostParameter> ghosts;
    // The list getter has no default to offer and says so with false, unlike the single settings
    // above.
    EXPECT_FALSE(ProfileConfig::GetVideoGhosts(nullptr, ghosts));
}

// A new profile takes the edition's extra dress or ski when it names one,
// otherwise one of the counted ones at random; a stored style stays.
TEST_F(ProfileTest, TheDefaultStylesFollowTheEditionsAvatar)
{
    struct Case
    {
        const char* avatar;
        const char* stored;
        int suitLow;
        int suitHigh;
        int skiLow;
        int skiHigh;
    };
    // Styles count from 0, so four dresses are 0 to 3 and a named extra one is 4. In the first row
    // the suit is therefore fixed at 4, while the skis, three without a name, may be 0, 1 or 2.
    const Case cases[] = {
        {R"(<avatar dressCount="4" dressName="gold" skiCount="3"/>)", "", 4, 4, 0, 2},
        {R"(<avatar dressCount="4" skiCount="3" skiName="fast"/>)", "", 0, 3, 3, 3},
        {R"(<avatar dressCount="6" dressName="gold" skiCount="2" skiName="fast"/>)", "", 6, 6, 2, 2},
        {R"(<avatar dressCount="1" skiCount="1"/>)", "", 0, 0, 0, 0},
        {R"(<avatar dressCount="4" dressName="gold" skiCount="3" skiName="fast"/>)",
         R"( suitstyle="1" skistyle="0")", 1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.avatar) + c.stored);
        // Has to come before Load and the getters, because the defaults depend on the avatar of
        // the running application and SetUp started one with a different avatar.
        StartSystem(c.avatar);
        // The stored attributes bring their own leading blank, so they can be put directly behind
        // the element name.
        Profile* profile =
            Load(std::string(R"(<profiles><profile id="p"><player)") + c.stored + "/></profile></profiles>")
                .GetAt(0);
        // Kept in a variable, because the choice may be random and the later checks must compare
        // with this very answer.
        const int suit = ProfileConfig::GetSuitStyle(profile);
        const int ski = ProfileConfig::GetSkiStyle(profile);
        EXPECT_GE(suit, c.suitLow);
        EXPECT_LE(suit, c.suitHigh);
        EXPECT_GE(ski, c.skiLow);
        EXPECT_LE(ski, c.skiHigh);
        // The first read has to store its choice, or a profile could change its looks from one
        // call to the next.
        EXPECT_EQ(Attribute(profile, "player", "suitstyle"), std::to_string(suit));
        EXPECT_EQ(Attribute(profile, "player", "skistyle"), std::to_string(ski));
        // Once written, the choice stays.
        EXPECT_EQ(ProfileConfig::GetSuitStyle(profile), suit);
        EXPECT_EQ(ProfileConfig::GetSkiStyle(profile), ski);
    }
}

// The value itself is not fixed, so only its range, its storage and its stability can be checked.
TEST_F(ProfileTest, TheDefaultHuesAreAnglesBelowAFullTurnAndAreKept)
{
    Profile* profile = Load(R"(<profiles><profile id="p"/></profiles>)").GetAt(0);
    for (auto get : {ProfileConfig::GetSuitHue, ProfileConfig::GetDetailHue})
    {
        const float hue = get(profile);
        EXPECT_GE(hue, 0.0f);
        // The upper bound is excluded, since a full turn is the same hue as 0.
        EXPECT_LT(hue, 2.0 * std::numbers::pi);
        // The second answer may come from the stored text. The tolerance is half a unit of the
        // third decimal, which leaves room for rounding on the way.
        EXPECT_NEAR(get(profile), hue, 0.0005);
    }
    // The helper returns "(none)" for a missing attribute, so this shows that the hue was written.
    EXPECT_NE(Attribute(profile, "player", "suithue"), "(none)");
    EXPECT_NE(Attribute(profile, "player", "detailhue"), "(none)");
}

TEST_F(ProfileTest, ResetKeysSetsTheDefaultBindingsWithVForPrev)
{
    // Every binding starts as 1, a code that is not among the defaults, so one that the reset
    // skips would stand out.
    Profile* profile = Load(R"(<profiles><profile id="p"><keyboard left="1" right="1" accel="1" break="1" )"
                            R"(jump="1" carve="1" camera="1" next="1" prev="1"/></profile></profiles>)")
                           .GetAt(0);
    ProfileConfig::ResetKeys(profile);
    // All but the last equal the defaults of the getters. For prev the reset writes 'V', which is
    // 2086, whereas a profile without that setting reads as 'P', 2080.
    const std::pair<const char*, int> expected[] = {
        {"left", KeyScanBase + 14},     {"right", KeyScanBase + 12},  {"accel", KeyScanBase + 13},
        {"break", KeyScanBase + 15},    {"jump", KeyScanBase + 37},   {"carve", KeyScanBase + 23},
        {"camera", CharScanBase + 'C'}, {"next", CharScanBase + 'N'}, {"prev", CharScanBase + 'V'},
    };
    for (const auto& [name, code] : expected)
        EXPECT_EQ(Attribute(profile, "keyboard", name), std::to_string(code)) << name;
}

// A reset overwrites stored values, unlike the getters, which fill in only what is missing.
TEST_F(ProfileTest, ResetSoundSettingsSetsTheVolumesAndOwnMusic)
{
    // The five volumes all differ from each other and from 0.8, and "mine" is on, so every
    // attribute has to change.
    Profile* profile = Load(R"(<profiles><profile id="p"><sound global="0.1" avatar="0.2" effects="0.3" )"
                            R"(interface="0.4" music="0.5" mine="1"/></profile></profiles>)")
                           .GetAt(0);
    ProfileConfig::ResetSoundSettings(profile);
    for (const char* name : {"global", "avatar", "effects", "interface", "music"})
        EXPECT_EQ(Attribute(profile, "sound", name), "0.800") << name;
    EXPECT_EQ(Attribute(profile, "sound", "mine"), "0");
}

// CopySettings: what a new profile takes from the one it is made from, what
// it gets fresh and what it keeps of its own.
TEST_F(ProfileTest, CopySettingsMakesAFreshPlayerWithTheSourcesSettings)
{
    // Values differ within each group of like settings, so that one copied into its neighbour's
    // attribute is noticed. The key codes, for example, run from 11 to 19.
    const char* source =
        R"(<profile id="from">)"
        R"(<player nickname="ann" password="0123456789abcdef0123456789abcdef" )"
        R"(passwordLegacy="fedcba9876543210fedcba9876543210" registered="1" gender="0" suitstyle="2"/>)"
        R"(<sound global="0.1" avatar="0.2" effects="0.3" interface="0.4" music="0.5" mine="1"/>)"
        R"(<keyboard left="11" right="12" accel="13" break="14" jump="15" carve="16" camera="17" )"
        R"(next="18" prev="19"/>)"
        R"(<profile start="2"/>)"
        R"(<selected track="5" weather="4" videoracetype="2" videopage="3" videocamera="4" videofocus="5" )"
        R"(videoquality="0" exitbanner="6" cameramode="2" ghostmode="3" videoghostmode="4" )"
        R"(ghostparameter="gp" videoghostparameter="vgp"/>)"
        R"(<ghost show="0" mine="0" profile="Bob"/>)"
        R"(<cash ante="50"/>)"
        R"(</profile>)";
    // Has old values of its own, both for settings that must be overwritten, such as nickname, and
    // for ones that must survive, such as the next and prev keys.
    const char* target =
        R"(<profile id="to"><player nickname="old" password="aa" passwordLegacy="bb" registered="1" )"
        R"(gender="1"/><keyboard next="28" prev="29"/><selected videocamera="1"/><cash ante="10"/></profile>)";
    struct Case
    {
        const char* section;
        const char* attribute;
        const char* copied;   // from the source above
        const char* defaults; // from a source without settings
    };
    // Each row gives the target's value after copying from a full source and from an empty one.
    // For carve the first gives the source's 16 and the second the default 1023. Gender stays 1 in
    // both, although the full source has 0.
    const Case cases[] = {
        // A fresh player.
        {"player", "nickname", "", ""},
        {"player", "password", "", ""},
        {"player", "passwordLegacy", "", ""},
        {"player", "registered", "0", "0"},
        {"player", "beginner", "1", "1"},
        // Copied.
        {"sound", "global", "0.100", "0.800"},
        {"sound", "avatar", "0.200", "0.800"},
        {"sound", "effects", "0.300", "0.800"},
        {"sound", "interface", "0.400", "0.800"},
        {"sound", "music", "0.500", "0.800"},
        {"sound", "mine", "1", "0"},
        {"keyboard", "left", "11", "1014"},
        {"keyboard", "right", "12", "1012"},
        {"keyboard", "accel", "13", "1013"},
        {"keyboard", "break", "14", "1015"},
        {"keyboard", "jump", "15", "1037"},
        {"keyboard", "carve", "16", "1023"},
        {"keyboard", "camera", "17", "2067"},
        {"profile", "start", "2", "0"},
        {"selected", "track", "5", "0"},
        {"selected", "weather", "4", "3"},
        {"selected", "videoracetype", "2", "1"},
        {"selected", "videopage", "3", "0"},
        {"selected", "cameramode", "2", "0"},
        {"selected", "ghostmode", "3", "1"},
        {"selected", "videoghostmode", "4", "1"},
        {"selected", "ghostparameter", "gp", ""},
        {"selected", "videoghostparameter", "vgp", ""},
        {"ghost", "show", "0", "1"},
        {"ghost", "mine", "0", "1"},
        {"ghost", "profile", "Bob", ""},
        // Kept: not among the copied settings.
        {"player", "gender", "1", "1"},
        {"player", "suitstyle", "(none)", "(none)"},
        {"keyboard", "next", "28", "28"},
        {"keyboard", "prev", "29", "29"},
        {"selected", "videocamera", "1", "1"},
        {"selected", "videofocus", "(none)", "(none)"},
        {"selected", "exitbanner", "(none)", "(none)"},
        {"cash", "ante", "10", "10"},
    };
    // The second pass shows that a source without settings hands on the defaults and does not
    // leave the target's attributes missing.
    for (bool full : {true, false})
    {
        SCOPED_TRACE(full ? "full source" : "empty source");
        // The source element stands first in the document, so it is entry 0 and the target entry
        // 1.
        ProfileConfig& profiles = Load(std::string("<profiles>") +
                                       (full ? source : R"(<profile id="from"/>)") + target + "</profiles>");
        // The source comes first and the target second; swapping them would wipe the player of the
        // wrong profile.
        ProfileConfig::CopySettings(profiles.GetAt(0), profiles.GetAt(1));
        for (const Case& c : cases)
            EXPECT_EQ(Attribute(profiles.GetAt(1), c.section, c.attribute), full ? c.copied : c.defaults)
                << c.section << " " << c.attribute;
        // The source keeps its player.
        EXPECT_EQ(Attribute(profiles.GetAt(0), "player", "nickname"), full ? "ann" : "(none)");
    }
}

// Runs of track 1 and track 12 in the same weather never touch each other,
// whichever was stored first.
TEST_F(ProfileTest, TrainingRunsAreKeptPerTrackAndWeather)
{
    // The starting points are no section at all, a run of the other track only, and runs of both.
    // The text "1" is the start of "12", so ids compared by prefix would mix these tracks up.
    const char* stored[] = {
        "",
        R"(<trainingraces><trainingrace trackid="12" weather="3" racedata="twelve"/></trainingraces>)",
        (R"(<trainingraces><trainingrace trackid="1" weather="3" racedata="one"/>)"
         R"(<trainingrace trackid="12" weather="3" racedata="twelve"/></trainingraces>)"),
    };
    for (const char* runs : stored)
    {
        SCOPED_TRACE(runs);
        Profile* profile =
            Load(std::string(R"(<profiles><profile id="p">)") + runs + "</profile></profiles>").GetAt(0);
        // Track 12 is stored before track 1, so a loose match for track 1 would find this run and
        // overwrite it.
        EXPECT_TRUE(ProfileConfig::SetTrainingRace(profile, 12, 3, String("twelve")));
        EXPECT_TRUE(ProfileConfig::SetTrainingRace(profile, 1, 3, String("first")));
        EXPECT_TRUE(ProfileConfig::SetTrainingRace(profile, 1, 4, String("snow")));
        // The same track and weather as two lines above, so "better" replaces "first" and no
        // further run is added.
        EXPECT_TRUE(ProfileConfig::SetTrainingRace(profile, 1, 3, String("better")));

        const struct
        {
            int track;
            int weather;
            const char* data;
        } expected[] = {
            {1, 3, "better"}, {12, 3, "twelve"}, {1, 4, "snow"}, {2, 3, nullptr}, {12, 4, nullptr}};
        for (const auto& e : expected)
        {
            // Filled beforehand to show that the output is left as it was when there is no such
            // run.
            String data("untouched");
            EXPECT_EQ(ProfileConfig::GetTrainingRace(profile, e.track, e.weather, data), e.data != nullptr)
                << e.track << "/" << e.weather;
            EXPECT_STREQ(data.GetText(), e.data ? e.data : "untouched");
        }
        // Three runs remain whatever was stored at the start: 1/3, 12/3 and 1/4. A fourth would
        // mean that a repeated store appended an element.
        int count = 0;
        for (TiXmlElement* run =
                 profile->GetElement()->FirstChildElement("trainingraces")->FirstChildElement();
             run; run = run->NextSiblingElement())
            ++count;
        EXPECT_EQ(count, 3) << Xml(profile);

        // The result tells whether anything was removed: true at first and false the second time,
        // when no run is left for this track and weather.
        EXPECT_TRUE(ProfileConfig::RemoveTrainingRaces(profile, 1, 3));
        EXPECT_FALSE(ProfileConfig::RemoveTrainingRaces(profile, 1, 3));
        String data;
        EXPECT_FALSE(ProfileConfig::GetTrainingRace(profile, 1, 3, data));
        // The neighbours, one with another track and one with another weather, must survive the
        // removal.
        EXPECT_TRUE(ProfileConfig::GetTrainingRace(profile, 12, 3, data));
        EXPECT_TRUE(ProfileConfig::GetTrainingRace(profile, 1, 4, data));
    }
}

// An element alone does not count as a run: empty race data and a missing attribute are both
// reported as no run.
TEST_F(ProfileTest, ATrainingRunWithoutRaceDataIsNone)
{
    Profile* profile =
        Load(R"(<profiles><profile id="p"><trainingraces>)"
             R"(<trainingrace trackid="2" weather="1" racedata=""/><trainingrace trackid="3" weather="1"/>)"
             R"(</trainingraces></profile></profiles>)")
            .GetAt(0);
    String data("x");
    EXPECT_FALSE(ProfileConfig::GetTrainingRace(profile, 2, 1, data));
    EXPECT_FALSE(ProfileConfig::GetTrainingRace(profile, 3, 1, data));
    // Still the starting text after two failed reads, so a caller can keep a fallback in the
    // output.
    EXPECT_STREQ(data.GetText(), "x");
    // Every duplicate goes.
    Profile* doubled =
        Load(R"(<profiles><profile id="p"><trainingraces>)"
             R"(<trainingrace trackid="2" weather="1" racedata="a"/><trainingrace trackid="2" weather="1"/>)"
             R"(<trainingrace trackid="2" weather="2"/></trainingraces></profile></profiles>)")
            .GetAt(0);
    // Both elements for 2/1 go, including the one without race data, although reading would not
    // count that one as a run. The one for weather 2 stays.
    EXPECT_TRUE(ProfileConfig::RemoveTrainingRaces(doubled, 2, 1));
    EXPECT_EQ(Print(*doubled->GetElement()->FirstChildElement("trainingraces")),
              "<trainingraces>\n    <trainingrace trackid=\"2\" weather=\"2\" />\n</trainingraces>\n");
}

// The stored ghosts are replaced as a whole; what was there before must not influence the result.
TEST_F(ProfileTest, SetVideoGhostsLeavesExactlyOneGhostPerEntryInListOrder)
{
    // The longer lists hold three ghosts while two are written, so an element left over from
    // before would show up in the printed text.
    const char* stored[] = {
        "",
        "<videoghosts/>",
        R"(<videoghosts><ghost position="0" training="0" name="a"/><ghost position="1" training="1" name="b"/>)"
        R"(<ghost position="2" training="0" name="c"/></videoghosts>)",
        // Out of order: still replaced by the list.
        R"(<videoghosts><ghost position="2" training="0" name="c"/><ghost position="0" training="0" name="a"/>)"
        R"(<ghost position="1" training="1" name="b"/></videoghosts>)",
    };
    for (const char* ghosts : stored)
    {
        SCOPED_TRACE(ghosts);
        Profile* profile =
            Load(std::string(R"(<profiles><profile id="p">)") + ghosts + "</profile></profiles>").GetAt(0);
        Fm3::Array<VideoGhostParameter> list;
        // The positions 7 and 9 in the entries are not what gets stored: the place in the list
        // decides, which gives 0 and 1.
        list.Append(VideoGhostParameter{u"Z\u00F6e", 7, 1});
        list.Append(VideoGhostParameter{u"Max", 9, 0});
        EXPECT_TRUE(ProfileConfig::SetVideoGhosts(profile, list));
        // The expected text is split after \xB6, because a hex escape takes in all hex digits that
        // follow and would swallow the 'e' of the name.
        EXPECT_EQ(Print(*profile->GetElement()->FirstChildElement("videoghosts")),
                  "<videoghosts>\n"
                  "    <ghost position=\"0\" training=\"1\" name=\"Z\xC3\xB6"
                  "e\" />\n"
                  "    <ghost position=\"1\" training=\"0\" name=\"Max\" />\n"
                  "</videoghosts>\n");

        Fm3::Array<VideoGhostParameter> read;
        // A stale entry, to show that reading replaces the contents of the output and does not
        // append to them.
        read.Append(VideoGhostParameter{u"stale", 5, 5});
        EXPECT_TRUE(ProfileConfig::GetVideoGhosts(profile, read));
        // Ends the test on a wrong count, since the lines below index the first two entries.
        ASSERT_EQ(read.GetQuantity(), 2);
        EXPECT_EQ(read[0].name, u"Z\u00F6e");
        EXPECT_EQ(read[0].position, 0);
        EXPECT_EQ(read[0].training, 1);
        EXPECT_EQ(read[1].name, u"Max");
        EXPECT_EQ(read[1].position, 1);
        EXPECT_EQ(read[1].training, 0);

        // An empty list empties it.
        EXPECT_TRUE(ProfileConfig::SetVideoGhosts(profile, Fm3::Array<VideoGhostParameter>()));
        // Still true, because the section is there even though it holds no ghosts. A missing
        // section gives false instead.
        EXPECT_TRUE(ProfileConfig::GetVideoGhosts(profile, read));
        EXPECT_EQ(read.GetQuantity(), 0);
    }
}

// The false result alone is not enough: the output must be emptied too, so that a caller does not
// go on with old ghosts.
TEST_F(ProfileTest, GetVideoGhostsWithoutTheListIsFalseAndEmptiesTheOutput)
{
    Profile* profile = Load(R"(<profiles><profile id="p"/></profiles>)").GetAt(0);
    Fm3::Array<VideoGhostParameter> read;
    read.Append(VideoGhostParameter{u"stale", 5, 5});
    EXPECT_FALSE(ProfileConfig::GetVideoGhosts(profile, read));
    EXPECT_EQ(read.GetQuantity(), 0);
    // Reading the list does not create its section, in contrast to the single settings, whose
    // getters write their defaults.
    EXPECT_EQ(profile->GetElement()->FirstChildElement("videoghosts"), nullptr);
}
