/*
 * Tests what the registration form does with the server's answer: refused fields, other errors,
 * failed transfers, and new accounts with the profiles made for them. A test opens and fills the
 * form, sends it, awaits the answer and then reads the box, the profiles or the next state. Server
 * errors are queued before sending, while a failed transfer is played by cancelling the real one
 * and delivering its request with a chosen status. After a success the state is marked as
 * registered, and "okay" leads on by the page the form was opened from and the menu's flags.
 */
#include "game/app/menu/MenuRegistrationSupport.h"

#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "engine/runtime/system/XmlLoading.h"
#include "game/settings/profile/GameProfileConfig.h"

using namespace MenuRegistrationTesting;

namespace MenuRegistrationAnswerTestParts
{

// A field the server refuses by its code: the message, the label that
// turns red and the input that takes the focus.
struct FieldCase
{
    int code;
    const char* message;
    const char* label;
    const char* input;
};

// Label and input are listed apart because their names can differ: a refused birth year reddens
// "dayofbirth", and a refused zip reddens "city".
const FieldCase FieldCases[] = {
    {17, "message_register_nickname", "nickname", "registration_nickname"},
    {18, "message_register_password", "password", "registration_password"},
    {19, "message_register_email", "email", "registration_email"},
    {20, "message_register_name", "name", "registration_name"},
    {21, "message_register_surname", "surname", "registration_surname"},
    {22, "message_register_birthyear", "dayofbirth", "registration_birthyear"},
    {23, "message_register_country", "country", "registration_country"},
    {27, "message_register_zip", "city", "registration_zip"},
};

// A label that is not found gives a default colour instead of a crash on null, so a misspelt name
// shows up only through the comparison that follows.
Fm3::ColorRGBA LabelColour(Fm3::GuiDialog* form, const char* label)
{
    Fm3::GuiElement* text = form->FindElement(Fm3::String(label), Fm3::GuiText::ClassType());
    return text ? static_cast<Fm3::GuiText*>(text)->GetColor() : Fm3::ColorRGBA();
}

// Compared exactly, without a tolerance: the mark is expected to be these very constants, and a
// colour merely close to them does not count.
bool IsRefusedColour(const Fm3::ColorRGBA& colour)
{
    return colour.r == 1.0f && colour.g == 0.4f && colour.b == 0.4f && colour.a == 1.0f;
}

// Where "okay" after a successful registration leads.
struct OkayCase
{
    const char* title;
    // Chooses the page shown before the form: the login when true, else the profiles page.
    bool fromLogin;
    // This and the next two are copied to the menu's videoFlag, optionsFlag and raceType before
    // the form opens.
    bool video;
    bool options;
    int raceType;
    const char* next;
};

} // namespace MenuRegistrationAnswerTestParts

using namespace MenuRegistrationAnswerTestParts;

TEST_F(MenuRegistration, AFieldTheServerRefusesIsMarkedAndFocusedAnotherErrorGoesToTheNetworkBox)
{
    Start();
    OpenForm();
    Fill(FormEntries());
    // The form is filled once and sent again for each code, since "okay" in the box returns to the
    // same form.
    for (const FieldCase& c : FieldCases)
    {
        SCOPED_TRACE(c.code);
        // Queued before sending, so that the answer to this very send is the refusal.
        server.QueueError(c.code, "refused");
        ASSERT_TRUE(Command("send"));
        ASSERT_TRUE(AwaitAnswer());
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_NE(OpenDialog("messagebox"), nullptr);
        EXPECT_TRUE(IsRefusedColour(LabelColour(Form(), c.label))) << c.label;
        EXPECT_EQ(Focused(Form()), c.input);
        EXPECT_FALSE(Registration()->registered);
        ASSERT_TRUE(PressInBox("messagebox", "okay"));
        EXPECT_EQ(ActiveStateName(), "StateMenuRegistration");
    }
    // The labels of fields never refused keep their colour.
    EXPECT_FALSE(IsRefusedColour(LabelColour(Form(), "confirm")));

    // Any other command error is the game's network error.
    server.QueueError(15, "Unknown command");
    ClearJournal();
    ASSERT_TRUE(Command("send"));
    ASSERT_TRUE(AwaitAnswer());
    // Code 15 is not in FieldCases, so the box shows the server's own text in place of one of the
    // form's messages.
    Fm3::GuiDialog* box = OpenDialog("networkbox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(OpenDialog("messagebox"), nullptr);
    auto* shown = static_cast<Fm3::GuiText*>(Find(box, "message", Fm3::GuiText::ClassType()));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(GameHarness::Narrow(shown->GetText()), "Unknown command");
    // Still the one profile from the start: no refusal may leave a new one behind.
    EXPECT_EQ(Profiles()->GetCount(), 1);
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);
}

TEST_F(MenuRegistration, ATransferGivenUpOrMalformedOpensItsBoxAndADroppedOneNone)
{
    Start();
    OpenForm();
    Fill(FormEntries());
    struct StatusCase
    {
        int status;
        const char* box;
        const char* alias;
        const char* message;
    };
    // A null box marks the status after which the waiting box closes and nothing takes its place.
    const StatusCase cases[] = {
        {Fm3::NetworkRequest::StatusGivenUp, "networkbox_retry", "networkbox_retry_message",
         "message_network_retry"},
        {Fm3::NetworkRequest::StatusFormatError, "networkbox", "networkbox_message", "message_network_error"},
        {4, nullptr, nullptr, nullptr},
    };
    for (const StatusCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(Command("send"));
        StateMenuRegistration* state = Registration();
        // Sending has opened the waiting box, which the state holds in mpBox; its closing is
        // counted below.
        ASSERT_NE(state->mpBox, nullptr);
        // The real transfer is stopped first, so that the server's answer cannot compete with the
        // status set by hand. The request can still be had from the state afterwards.
        StateMenuMode::CancelRequest();
        ClearJournal();
        Fm3::NetworkRequest* sent = state->GetRequest();
        ASSERT_NE(sent, nullptr);
        sent->SetStatus(c.status);
        Deliver(*sent, false);
        EXPECT_EQ(Count("gui close networkbox -1"), 1);
        if (c.box)
        {
            EXPECT_EQ(Entries("gui dialog "), std::vector<std::string>{std::string("gui dialog ") + c.box +
                                                                       " modal 1 tag '' link 4"});
            EXPECT_EQ(LastAlias(c.alias), c.message);
            // "retry" sends the form again, the box closed first.
            ASSERT_TRUE(PressInBox(c.box, c.status == 1 ? "retry" : "cancel"));
            if (c.status == 1)
            {
                EXPECT_EQ(Count(std::string("gui close ") + c.box + " -1"), 1);
                // A busy client shows that the form went out again. Cancelling ends that transfer,
                // so the idle check below holds for this case as well.
                EXPECT_TRUE(client->IsBusy());
                ASSERT_TRUE(PressInBox("networkbox", "cancel"));
            }
        }
        else
        {
            // No box may follow, and mpBox must not keep pointing at the one just closed.
            EXPECT_TRUE(Entries("gui dialog ").empty());
            EXPECT_EQ(state->mpBox, nullptr);
        }
        EXPECT_FALSE(client->IsBusy());
        EXPECT_FALSE(state->registered);
    }
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);
}

TEST_F(MenuRegistration, ANewAccountReplacesTheUnnamedProfileAndIsMatureFromItsEighteenthYear)
{
    Start();
    ASSERT_EQ(ProfileNames(), std::vector<std::string>{"Player1"});
    // The lack of a nickname is what lets the first account replace this profile; with one set it
    // would have to stay in the list.
    ASSERT_TRUE(ProfileConfig::GetNickname(ActiveProfile()).empty());
    // A value to recognise the start profile's settings by. It is set only once, so it has to be
    // handed on from Player1 to Racer, then to Young and to Elder.
    ProfileConfig::SetMusicVolume(ActiveProfile(), 0.25f);
    struct MatureCase
    {
        const char16_t* nickname;
        const char16_t* birthYear;
        int mature;
    };
    // Today is 15 June 2026: born 2008 counts as 18 from 1 January.
    const MatureCase cases[] = {{u"Racer", u"2008", 1}, {u"Young", u"2009", 0}, {u"Elder", u"1950", 1}};
    std::vector<std::string> names;
    for (const MatureCase& c : cases)
    {
        SCOPED_TRACE(GameHarness::Narrow(c.nickname));
        OpenForm();
        FormEntries entries;
        entries.nickname = c.nickname;
        entries.birthYear = c.birthYear;
        // Each account has its own password, such as "Racerpw", so hashes left over from the
        // account before would be noticed.
        entries.password = entries.confirmation = std::u16string(c.nickname) + u"pw";
        Fill(entries);
        ClearJournal();
        ASSERT_TRUE(Command("send"));
        ASSERT_TRUE(AwaitAnswer());
        EXPECT_EQ(LastMessage(), "message_register_ok");
        EXPECT_NE(OpenDialog("messagebox"), nullptr);
        EXPECT_TRUE(Registration()->registered);

        // Profiles are listed under the converted name, not the nickname itself, so the expected
        // list goes through the same conversion.
        const std::string name = ProfileConfig::ToProfileName(c.nickname).GetText();
        names.push_back(name);
        // The unnamed profile made way for the first account; the named
        // ones stay.
        EXPECT_EQ(ProfileNames(), names);
        EXPECT_EQ(std::string(Profiles()->GetActiveProfileName().GetText()), name);
        Profile* profile = ActiveProfile();
        EXPECT_EQ(ProfileConfig::GetNickname(profile), c.nickname);
        EXPECT_EQ(ProfileConfig::GetRegistered(profile), 1);
        // 2026 minus 2009 is 17, so Young gets 0, while Racer with exactly 18 gets 1.
        EXPECT_EQ(ProfileConfig::GetMature(profile), c.mature);
        EXPECT_EQ(ProfileConfig::GetGender(profile), 1);
        Fm3::String digest;
        Fm3::String legacy;
        ProfileConfig::GetPasswords(profile, digest, legacy);
        // Both hash forms are expected in the profile, each made from the password as it was
        // typed.
        EXPECT_EQ(digest, ProfileConfig::HashPassword(entries.password));
        EXPECT_EQ(legacy, ProfileConfig::HashPasswordLegacy(entries.password));
        // The settings of the profile it was made from.
        EXPECT_EQ(ProfileConfig::GetMusicVolume(profile), 0.25f);
        ASSERT_TRUE(PressInBox("messagebox", "okay"));
        EXPECT_EQ(ActiveStateName(), "StateMenuOptionsProfiles");
    }
}

// Accounts of nicknames in any language land on the profile of their name,
// which the saved file keeps active; a profile that a login with the same
// unknown nickname left behind is taken over, not a reason to refuse.
TEST_F(MenuRegistration, AccountsInAnyLanguageLandOnTheirProfileAndTakeOverAFailedLoginsProfile)
{
    Start();
    // Written as escapes, so the names do not depend on the encoding the source file is read in.
    const char16_t* const nicknames[] = {u"J\u00f6rg", u"Fran\u00e7ois", u"Pawe\u0142", u"\u305f\u308d\u3046"};
    std::vector<std::string> names;
    for (const char16_t* nickname : nicknames)
    {
        const std::string name = ProfileConfig::ToProfileName(nickname).GetText();
        SCOPED_TRACE(name);
        // names holds the accounts made so far, so the second and fourth nicknames, at sizes 1 and
        // 3, follow a failed login, and the first and third start without one.
        const bool afterFailedLogin = names.size() % 2 == 1;
        if (afterFailedLogin)
        {
            // What the login page left: the nickname's own unregistered profile, active.
            Profile* left = Profiles()->Add(Fm3::String(name.c_str()));
            ASSERT_NE(left, nullptr);
            ProfileConfig::SetNickname(left, nickname);
            ASSERT_TRUE(start.game->SetActiveProfile(Fm3::String(name.c_str())));
        }
        OpenForm();
        FormEntries entries;
        entries.nickname = nickname;
        Fill(entries);
        ClearJournal();
        ASSERT_TRUE(Command("send"));
        ASSERT_TRUE(AwaitAnswer());
        EXPECT_EQ(LastMessage(), "message_register_ok");
        names.push_back(name);
        // The list grows by one name a round on both paths: a profile left by the login is used
        // again, not doubled, and the unnamed one is gone after the first round.
        EXPECT_EQ(ProfileNames(), names);
        EXPECT_EQ(std::string(Profiles()->GetActiveProfileName().GetText()), name);
        EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
        ASSERT_TRUE(PressInBox("messagebox", "okay"));

        // The file as the next start reads it.
        ASSERT_TRUE(Profiles()->Save());
        // A second store filled from the file alone, so that nothing held in memory can make these
        // checks pass.
        GameProfileConfig reread;
        ASSERT_TRUE(reread.Load(Fm3::LoadPlainXmlDocument(Fm3::String("ProfileConfig.xml"))));
        EXPECT_EQ(std::string(reread.GetActiveProfileName().GetText()), name);
        Profile* stored = reread.Find(Fm3::String(name.c_str()));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(ProfileConfig::GetNickname(stored), nickname);
        EXPECT_EQ(ProfileConfig::GetRegistered(stored), 1);
        EXPECT_EQ(ProfileConfig::GetGender(stored), 1);
        Fm3::String digest;
        Fm3::String legacy;
        ProfileConfig::GetPasswords(stored, digest, legacy);
        EXPECT_EQ(digest, ProfileConfig::HashPassword(entries.password));
    }
}

TEST_F(MenuRegistration, OkayAfterASuccessLeadsToTheRaceStartOrBackToTheProfiles)
{
    Start();
    // From the login with video and options off, the race type picks the state: 1 qualifying, 2
    // tournament, and both 3 and 0 cash. The first three rows also have type 1 but do not reach
    // qualifying, so the video flag, the page of origin and the options flag go before it.
    const OkayCase cases[] = {
        {"video", true, true, false, 1, "StateMenuTrackSelectionVideo"},
        {"not from the login", false, false, false, 1, "StateMenuOptionsProfiles"},
        {"options", true, false, true, 1, "StateMenuOptionsProfiles"},
        {"qualifying", true, false, false, 1, "StateMenuStartQualifying"},
        {"tournament", true, false, false, 2, "StateMenuStartTournament"},
        {"cash", true, false, false, 3, "StateMenuStartCash"},
        {"training", true, false, false, 0, "StateMenuStartCash"},
    };
    ActivateMenu();
    int number = 0;
    for (const OkayCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        ShowState(c.fromLogin ? StateMenuLogin::ClassType() : StateMenuOptionsProfiles::ClassType());
        // Set after the page is shown, so that these are the values in force when the form opens.
        menu->videoFlag = c.video;
        menu->optionsFlag = c.options;
        menu->raceType = c.raceType;
        OpenForm();
        FormEntries entries;
        // number counts on over the cases and gives "Racera", "Racerb" and so on, so no round asks
        // for a nickname registered by an earlier one.
        entries.nickname = u"Racer" + std::u16string(1, static_cast<char16_t>(u'a' + number++));
        Fill(entries);
        ASSERT_TRUE(Command("send"));
        ASSERT_TRUE(AwaitAnswer());
        // Fatal, because "okay" leads on only after a success; without one the state compared
        // below would say nothing about the flags.
        ASSERT_TRUE(Registration()->registered);
        ASSERT_TRUE(PressInBox("messagebox", "okay"));
        EXPECT_EQ(ActiveStateName(), c.next);
    }
}
