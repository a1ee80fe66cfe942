// The login page: the nickname bound to a profile (switching, adding,
// replacing an unnamed one), the checks before anything is stored, the
// roads back and on, and the registration web page.

#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuProfileLogin.h"
#include "game/app/menu/StateMenuRegistration.h"

#include <fstream>
#include <sstream>

using namespace MenuTesting;

namespace MenuLoginTestParts
{

// Streaming the file's buffer copies it whole, blanks and line ends included, where >> would stop
// at the first blank. A file that cannot be opened gives an empty string and no error, so a
// comparison of two reads says something only if the file was there.
std::string ReadFile(const char* name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The helpers that drive the login page, shared by the plain tests and the table tests. A table
// test's body works on a LoginRun object, not on its own fixture, so the names it needs are made
// public here; protected members could not be reached through that other object.
class MenuLogin : public MenuFixture
{
public:
    // A table case runs a game of its own.
    using MenuFixture::ActiveProfile;
    using MenuFixture::ActiveStateName;
    using MenuFixture::ClearJournal;
    using MenuFixture::Command;
    using MenuFixture::menu;
    using MenuFixture::Profiles;
    using MenuFixture::start;

    // The game started (the edition's configuration given, else the
    // demo's) with the profiles named added to the game's own one.
    void StartWith(const std::vector<std::string>& more, const std::string& appConfig = std::string())
    {
        // The configuration has to be in the file table before StartGame, as the game started
        // below is the one meant to run with it. An empty string leaves the entry as it is.
        if (!appConfig.empty())
            start.fileIO->files["AppConfig.xml"] = appConfig;
        UseTexts();
        StartGame("-versionhash 0123");
        // An ASSERT that fails in a helper leaves only the helper; the calling test runs on. The
        // names land behind the game's own profile in the order given, which the expected profile
        // lists rely on.
        for (const std::string& name : more)
            ASSERT_NE(Profiles()->Add(Fm3::String(name.c_str())), nullptr);
    }
    // The login entered from the state, with the race type and video flag
    // set after that state's Enter (as its commands set them).
    void EnterFrom(const Fm3::Rtti& from, int raceType = 0, bool video = false)
    {
        EnterState(from);
        menu->raceType = raceType;
        menu->videoFlag = video;
        // The race type and video flag are already in the menu when the login is entered, so a
        // caller that wants other values has to pass them here, not set them afterwards.
        ShowState(StateMenuLogin::ClassType());
        ASSERT_EQ(ActiveStateName(), "StateMenuLogin");
    }
    // Null when the active state is of another type, so a test asserts the result before using it.
    StateMenuLogin* Login() { return dynamic_cast<StateMenuLogin*>(ActiveState()); }
    Fm3::GuiInput* Field(const char* id)
    {
        // The static cast relies on Find being asked for the GuiInput type as well as the id. A
        // null result passes through the cast unchanged, which is what Type checks for.
        return static_cast<Fm3::GuiInput*>(Find(StateDialog(), id, Fm3::GuiInput::ClassType()));
    }
    void Type(const char* id, const std::u16string& text)
    {
        Fm3::GuiInput* field = Field(id);
        ASSERT_NE(field, nullptr) << id;
        field->SetText(text, false);
    }
    // The player enters the nickname and password and presses "okay".
    void LogIn(const std::u16string& nickname, const std::u16string& password)
    {
        // Both texts are put straight into the fields, with no key events. Only the command itself
        // is asserted: the state that follows differs from case to case, so the caller checks it.
        Type("nickname", nickname);
        Type("password", password);
        ASSERT_TRUE(Command("okay"));
    }
    // The names come in the order of the profile list, so comparing the result checks the order as
    // well as the content.
    std::vector<std::string> ProfileNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Profiles()->GetCount(); ++i)
            names.push_back(Profiles()->GetAt(i)->GetName().GetText());
        return names;
    }
    std::string ActiveName() { return Profiles()->GetActiveProfileName().GetText(); }
    // The last text id "messagebox_message" was aliased to; empty without.
    std::string LastMessage() const
    {
        // The blank at the end of the prefix belongs to it: it keeps out longer alias names and
        // leaves the bare text id after the cut. "gui alias messagebox_message
        // message_bad_nickname" gives "message_bad_nickname". The whole journal is searched, so
        // clear it before the step whose message is wanted.
        const std::string prefix = "gui alias messagebox_message ";
        const std::vector<std::string> aliases = Entries(prefix);
        return aliases.empty() ? std::string() : aliases.back().substr(prefix.size());
    }
};

// GoogleTest's TestBody is pure virtual, so the empty override is what lets a test create this
// fixture as a local object. GoogleTest does not call SetUp or TearDown on such an object: the
// game begins with StartWith, and the object ends with its scope.
class LoginRun : public MenuLogin
{
    void TestBody() override {}
};

// The demo's configuration with the edition's "onlinemodes" and
// "registrationurl".
std::string EditionWith(const char* onlineModes, const char* registrationUrl)
{
    std::string config = GameHarness::DemoAppConfig();
    // The demo's configuration must contain both attributes in exactly this spelling: if one is
    // not found, replace gets npos as its position and throws std::out_of_range. The second search
    // runs on the text already changed, so a longer first value does no harm. Values go in
    // unescaped, so a "&" or a quote would have to come in as XML entities.
    const std::string modes = "onlinemodes=\"0\"";
    config.replace(config.find(modes), modes.size(), std::string("onlinemodes=\"") + onlineModes + "\"");
    const std::string url = "registrationurl=\"\"";
    config.replace(config.find(url), url.size(), std::string("registrationurl=\"") + registrationUrl + "\"");
    return config;
}

} // namespace MenuLoginTestParts

using namespace MenuLoginTestParts;

// The login is shown a second time on top of itself, so that Enter meets a password left in the
// field. It has to empty that field and fill in the nickname "Anna", which makes the password the
// first empty field and gives it the focus.
TEST_F(MenuLogin, EnteringShowsTheActiveNicknameExceptWhenAddingAndFocusesTheFirstEmptyField)
{
    StartWith({});
    ProfileConfig::SetNickname(ActiveProfile(), u"Anna");
    EnterFrom(StateMenuPlay::ClassType(), MenuMode::RaceQualifying);
    Type("password", u"typed before");
    ShowState(StateMenuLogin::ClassType());
    EXPECT_EQ(Field("nickname")->GetValue(), u"Anna");
    EXPECT_EQ(Field("password")->GetValue(), u"");
    EXPECT_TRUE(Field("password")->HasFocus());
    EXPECT_FALSE(Field("nickname")->HasFocus());

    // Adding a profile from the list starts empty, on the nickname.
    EnterFrom(StateMenuOptionsProfiles::ClassType());
    // The active profile is still "Anna" here; only the road from the profile list makes the field
    // start empty.
    EXPECT_EQ(Field("nickname")->GetValue(), u"");
    EXPECT_TRUE(Field("nickname")->HasFocus());
    // Back from the registration or the profile login, the state it came
    // from stays the one remembered.
    ShowState(StateMenuRegistration::ClassType());
    ShowState(StateMenuLogin::ClassType());
    ShowState(StateMenuProfileLogin::ClassType());
    ShowState(StateMenuLogin::ClassType());
    ASSERT_NE(Login()->GetPreviousState(), nullptr);
    // Two detours were made since the profile list, and neither may replace it as the previous
    // state, because "back" has to lead there. STREQ compares the letters of the type names, not
    // their pointers.
    EXPECT_STREQ(Login()->GetPreviousState()->GetType()->GetName(), "StateMenuOptionsProfiles");
}

TEST_F(MenuLogin, OkayBindsTheNicknameToAProfileOrRefusesBeforeStoringAnything)
{
    // One login attempt and what it must leave behind. The game always has its own profile
    // "Player1", active, and "bob" beside it; the rows vary the road, the race type, the nickname
    // of "Player1" and the nickname typed.
    struct Case
    {
        const char* title;
        // "profiles" (adding), "play" or "main".
        const char* from;
        // Picks the start page after an accepted login: 1 leads to StateMenuStartQualifying, 2 to
        // StateMenuStartTournament and 3 to StateMenuStartCash. The rows with 0 go on by the road
        // instead, to the profile login or the video track selection.
        int raceType;
        bool video;
        // The game's own profile's nickname (empty: unnamed).
        const char16_t* ownNickname;
        // Also the nickname expected on the profile afterwards, in the letter case typed: "BOB"
        // selects the profile named "bob", whose nickname then reads "BOB".
        const char16_t* typed;
        // The message box shown; empty when the login went on.
        const char* message;
        const char* next;
        const char* active;
        // In list order. With "Player1" unnamed, the login as "Clara" removes it and puts the new
        // profile last, which gives "bob", "clara"; with "Player1" named "Anna" all three remain.
        std::vector<std::string> profiles;
    };
    const Case cases[] = {
        {"short nickname",
         "play",
         1,
         false,
         u"Anna",
         u"ab",
         "message_bad_nickname",
         "StateMenuLogin",
         "Player1",
         {"Player1", "bob"}},
        {"adding a name that exists, in other letter case",
         "profiles",
         0,
         false,
         u"Anna",
         u"BOB",
         "message_profileexists",
         "StateMenuLogin",
         "Player1",
         {"Player1", "bob"}},
        {"the play menu switches to the existing profile",
         "play",
         1,
         false,
         u"Anna",
         u"BOB",
         "",
         "StateMenuStartQualifying",
         "bob",
         {"Player1", "bob"}},
        {"an unnamed active profile is replaced",
         "main",
         3,
         false,
         u"",
         u"Clara",
         "",
         "StateMenuStartCash",
         "clara",
         {"bob", "clara"}},
        {"a named active profile stays beside the new one",
         "play",
         2,
         false,
         u"Anna",
         u"Clara",
         "",
         "StateMenuStartTournament",
         "clara",
         {"Player1", "bob", "clara"}},
        {"adding goes on to the profile login",
         "profiles",
         0,
         false,
         u"Anna",
         u"Clara",
         "",
         "StateMenuProfileLogin",
         "clara",
         {"Player1", "bob", "clara"}},
        {"the video road",
         "main",
         0,
         true,
         u"Anna",
         u"Clara",
         "",
         "StateMenuTrackSelectionVideo",
         "clara",
         {"Player1", "bob", "clara"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A game for each row, since a login changes the profiles and the saved file, and the next
        // row counts on "Player1" and "bob" alone.
        LoginRun run;
        run.StartWith({"bob"});
        ASSERT_EQ(run.ActiveName(), "Player1");
        ProfileConfig::SetNickname(run.ActiveProfile(), c.ownNickname);
        ProfileConfig::SetGlobalVolume(run.ActiveProfile(), 0.25f);
        // Saved before the login, so that the file already holds the nickname and volume set
        // above. A difference found later can then only come from the login.
        ASSERT_TRUE(run.Profiles()->Save());
        const std::string before = ReadFile("ProfileConfig.xml");
        const std::string from = c.from;
        // The strings are compared as std::string, by content. Anything but "profiles" and "play"
        // counts as the main menu, so a misspelt road in a new row would run as "main".
        run.EnterFrom(from == "profiles" ? StateMenuOptionsProfiles::ClassType()
                      : from == "play"   ? StateMenuPlay::ClassType()
                                         : StateMenuMain::ClassType(),
                      c.raceType, c.video);
        // Drops what entering the page wrote, so LastMessage sees only the aliases made by the
        // login.
        run.ClearJournal();
        run.LogIn(c.typed, u"pässword");
        EXPECT_EQ(run.LastMessage(), c.message);
        EXPECT_EQ(run.ActiveStateName(), c.next);
        EXPECT_EQ(run.ActiveName(), c.active);
        EXPECT_EQ(run.ProfileNames(), c.profiles);
        // A message means the login was refused: the file must be the same to the last character,
        // and the checks of stored data below do not apply.
        if (*c.message)
        {
            EXPECT_EQ(ReadFile("ProfileConfig.xml"), before);
            continue;
        }
        Profile* active = run.ActiveProfile();
        EXPECT_EQ(ProfileConfig::GetNickname(active), c.typed);
        Fm3::String digest;
        Fm3::String legacy;
        ProfileConfig::GetPasswords(active, digest, legacy);
        // The password has a letter outside ASCII, so both hashes are also checked for such input.
        // The plain text is never compared, only the two digests.
        EXPECT_EQ(digest, ProfileConfig::HashPassword(u"pässword"));
        EXPECT_EQ(legacy, ProfileConfig::HashPasswordLegacy(u"pässword"));
        const std::string saved = ReadFile("ProfileConfig.xml");
        // The file is read while the game still runs: the login itself has to save, not the end of
        // the game.
        EXPECT_NE(saved.find(digest.GetText()), std::string::npos);
        EXPECT_NE(saved.find(legacy.GetText()), std::string::npos);
        // Only a new profile inherits the volume 0.25 set on "Player1". The row that switches to
        // "bob" is left out, as that profile existed before with settings of its own.
        if (std::string(c.active) == "clara")
        {
            // A new profile takes over the settings of the one before.
            EXPECT_FLOAT_EQ(ProfileConfig::GetGlobalVolume(active), 0.25f);
        }
    }
}

// Nicknames in any language: the login binds the profile of the nickname's
// name (its UTF-8 in lower case), the ghost choice names it, and the next
// start finds both, with the account's data on that profile.
TEST_F(MenuLogin, NicknamesInAnyLanguageSurviveTheLoginTheGhostChoiceAndARestart)
{
    // The escapes keep the nicknames independent of the source file's encoding. In UTF-8 the
    // accented letters take two bytes and the Japanese ones three, so code that treats a name as
    // one byte per letter would show up here.
    const char16_t* const nicknames[] = {u"J\u00f6rg", u"Fran\u00e7ois", u"Pawe\u0142", u"\u305f\u308d\u3046"};
    for (const char16_t* nickname : nicknames)
    {
        // The expected name comes from the same function the profiles use, so this test shows that
        // the name is kept everywhere, not how it is spelled.
        const std::string name = ProfileConfig::ToProfileName(nickname).GetText();
        SCOPED_TRACE(name);
        // Declared outside the block because it carries the file from the first game to the
        // second; the block ends the first fixture before the next is created.
        std::string saved;
        {
            LoginRun run;
            run.StartWith({"bob"});
            run.EnterFrom(StateMenuMain::ClassType(), MenuMode::RaceCash);
            run.LogIn(nickname, u"pässword");
            EXPECT_EQ(run.LastMessage(), "");
            EXPECT_EQ(run.ActiveName(), name);
            // The unnamed profile made way for it.
            EXPECT_EQ(run.ProfileNames(), (std::vector<std::string>{"bob", name}));
            Profile* bob = run.Profiles()->Find(Fm3::String("bob"));
            EXPECT_TRUE(ProfileConfig::SetGhostProfileName(bob, Fm3::String(name.c_str())));
            // The game is ended before the file is read, so the text includes the ghost choice,
            // which was made after the login.
            run.start.EndGame();
            saved = ReadFile("ProfileConfig.xml");
        }
        LoginRun next;
        // Written after the second fixture is created and before its game starts. The unnamed
        // stream closes at the end of this statement, so the text is on disk when StartWith runs.
        // No profiles are added this time: all that is found below comes from the file.
        std::ofstream("ProfileConfig.xml") << saved;
        next.StartWith({});
        EXPECT_FALSE(next.start.Logged("does not exist")) << next.start.Log();
        EXPECT_EQ(next.ActiveName(), name);
        Profile* active = next.ActiveProfile();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(ProfileConfig::GetNickname(active), nickname);
        Fm3::String digest;
        Fm3::String legacy;
        ProfileConfig::GetPasswords(active, digest, legacy);
        EXPECT_EQ(digest, ProfileConfig::HashPassword(u"pässword"));
        EXPECT_EQ(std::string(ProfileConfig::GetGhostProfileName(next.Profiles()->Find(Fm3::String("bob"))).GetText()),
                  name);
    }
}

// A nickname of two letters is refused, which opens the box. The button is pressed on the box
// itself, as Command is meant for the state's dialog. Closing it must leave the login active and
// the profile unnamed.
TEST_F(MenuLogin, OkayOfTheMessageBoxClosesItAndReturnsToTheNickname)
{
    StartWith({});
    EnterFrom(StateMenuPlay::ClassType(), MenuMode::RaceQualifying);
    LogIn(u"ab", u"x");
    Fm3::GuiDialog* box = OpenDialog("messagebox");
    ASSERT_NE(box, nullptr);
    ClearJournal();
    ASSERT_TRUE(Press(box, "okay"));
    GuiFrame();
    EXPECT_EQ(OpenDialog("messagebox"), nullptr);
    EXPECT_EQ(Count("gui close messagebox -1"), 1);
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
    EXPECT_TRUE(Field("nickname")->HasFocus());
    EXPECT_EQ(ProfileConfig::GetNickname(ActiveProfile()), u"");
}

TEST_F(MenuLogin, BackFollowsTheRoadTheLoginWasEnteredOn)
{
    struct Case
    {
        const char* title;
        bool fromProfiles;
        int raceType;
        bool video;
        const char* target;
        bool optionsFlag;
    };
    // The last two rows are entered from the play menu too, yet lead to the main menu: race type 3
    // and the video flag decide there, not the state the login came from.
    const Case cases[] = {
        {"from the profile list", true, 0, false, "StateMenuOptionsProfiles", true},
        {"from the play menu", false, 1, false, "StateMenuPlay", false},
        {"the cash game", false, 3, false, "StateMenuMain", false},
        {"the video road", false, 0, true, "StateMenuMain", false},
    };
    // One game is enough for all rows, because EnterFrom sets the road, race type and video flag
    // afresh.
    StartWith({});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        EnterFrom(c.fromProfiles ? StateMenuOptionsProfiles::ClassType() : StateMenuPlay::ClassType(),
                  c.raceType, c.video);
        // Set to true after entering, so that the play menu's row proves that "back" clears it.
        menu->optionsFlag = true;
        ASSERT_TRUE(Command("back"));
        EXPECT_EQ(ActiveStateName(), c.target);
        // The flag is not compared on the way to the main menu, so the false in those two rows is
        // not checked.
        if (std::string(c.target) != "StateMenuMain")
        {
            EXPECT_EQ(menu->optionsFlag, c.optionsFlag);
        }
    }
}

TEST(MenuLoginAddress, TheNicknameAndLanguageArePercentEncodedAsUtf8)
{
    const std::u16string base = u"https://www.example.com/register?x=1";
    // The base already has a query, so the parameters are joined with "&". Inside the nickname "&"
    // becomes %26 and the blank %20, not "+", so the nickname cannot start a parameter of its own.
    EXPECT_EQ(StateMenuLogin::RegistrationAddress(base, u"a&b c", Fm3::String("en")),
              base + u"&nick=a%26b%20c&language=en");
    // "ü" is encoded by its two UTF-8 bytes, C3 and BC, not by its UTF-16 value.
    EXPECT_EQ(StateMenuLogin::RegistrationAddress(base, u"Jürg=1", Fm3::String("d e")),
              base + u"&nick=J%C3%BCrg%3D1&language=d%20e");
    // An empty nickname keeps its parameter, with nothing after the "=".
    EXPECT_EQ(StateMenuLogin::RegistrationAddress(base, u"", Fm3::String("en")),
              base + u"&nick=&language=en");
}

TEST_F(MenuLogin, RegisterOpensTheWebPageOnlyOnTheRoadsThatUseItElseTheForm)
{
    struct Case
    {
        const char* title;
        const char* onlineModes;
        const char* url;
        // "main" or "play".
        const char* from;
        int raceType;
        bool video;
        bool registered;
        // The exit address; empty when the form opens.
        const char16_t* address;
    };
    const char* url = "https://www.example.com/reg?a=1";
    // The web page needs an address and either the cash entry (main menu, race type 3) or online
    // mode 2, which opens it from the play menu as well. The last row meets the cash conditions,
    // but the video flag still leads to the form.
    const Case cases[] = {
        {"cash entry, registered", "0", url, "main", 3, false, true,
         u"https://www.example.com/reg?a=1&nick=a%26b%20c&language=en"},
        {"cash entry, unregistered: no nickname", "0", url, "main", 3, false, false,
         u"https://www.example.com/reg?a=1&nick=&language=en"},
        {"online mode 2, from the play menu", "2", url, "play", 1, false, true,
         u"https://www.example.com/reg?a=1&nick=a%26b%20c&language=en"},
        {"cash entry without an address", "0", "", "main", 3, false, true, u""},
        {"the play menu", "0", url, "play", 1, false, true, u""},
        {"the video road", "0", url, "main", 3, true, true, u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        LoginRun run;
        run.StartWith({}, EditionWith(c.onlineModes, c.url));
        // The "&" and the blank show that the nickname is encoded on the way to the address; an
        // unregistered profile sends it empty although it is set.
        ProfileConfig::SetNickname(run.ActiveProfile(), u"a&b c");
        ProfileConfig::SetRegistered(run.ActiveProfile(), c.registered ? 1 : 0);
        run.EnterFrom(std::string(c.from) == "main" ? StateMenuMain::ClassType() : StateMenuPlay::ClassType(),
                      c.raceType, c.video);
        ASSERT_TRUE(run.Command("register"));
        const std::u16string address = c.address;
        EXPECT_EQ(run.start.system.GetExitUrl(), address);
        // The two outcomes exclude each other: the form leaves the game running with no exit
        // address, the web page ends the run once and leaves its address with the system.
        if (address.empty())
        {
            EXPECT_EQ(run.ActiveStateName(), "StateMenuRegistration");
            EXPECT_EQ(run.start.system.quits, 0);
        }
        else
        {
            EXPECT_EQ(run.start.system.quits, 1);
            EXPECT_TRUE(run.start.Logged("System::Shutdown() StateMenuLogin registration url"));
        }
    }
}
