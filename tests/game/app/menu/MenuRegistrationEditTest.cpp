/*
 * Checks how a player changes an account that already exists, from the password page through the
 * login to the filled form and the change sent back. StartEditing puts the same player on the test
 * server and into the active profile and then enters the password page. From there the tests type,
 * send commands and wait for answers, and compare what the dialogs show with the commands the
 * server received, the account it keeps and the profile. The profile's registered flag, its stored
 * digests and the state's mpBox are the shared state to watch, since answers and refusals change
 * them.
 */
#include "game/app/menu/MenuRegistrationSupport.h"

#include "engine/network/server/NetworkCommand.h"
#include "engine/runtime/app/ParameterList.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"

using namespace MenuRegistrationTesting;

namespace MenuRegistrationEditTestParts
{

// Seven characters, so it passes the length check that refuses the five of "abcde". The server's
// account and both digests in the profile are made from this one constant; if they differed, the
// login would no longer match.
constexpr const char16_t* Password = u"secret1";

// The account being edited: on the server and in the active profile.
class MenuAccountEditing : public MenuRegistration
{
protected:
    // Builds the server side first and the profile second, and enters the page last, because the
    // page shows the profile's nickname when it opens. With legacyEdition the run behaves as
    // edition K4, for which the server must hold the other digest.
    void StartEditing(bool legacyEdition = false)
    {
        GameServer::Account account = Account("Racer", Password);
        // The K4 edition sends the legacy digest in the ordinary "password" parameter, so the
        // server's account has to hold that digest there for the login to match.
        if (legacyEdition)
            account.password = account.passwordLegacy;
        account.email = "rita@example.org";
        account.firstName = "Rita";
        account.lastName = "Moser";
        account.birthDate = "1980-05-02";
        // The account counts the other way round from the form: male 0 here is gender 1 in the
        // form and the profile, and male 1 is gender 0.
        account.male = 0;
        account.country = 3;
        account.zipCode = "8010";
        account.location = 2;
        // Tournament news only.
        account.info = 6;
        server.AddAccount(account);
        Start();
        if (legacyEdition)
            start.game->GetParameters()->Set(Fm3::String("edition"), Fm3::String("K4"));
        // The nickname must be the one of the server's account, as the page logs in with it. A
        // profile with a nickname also gets a disabled nickname field and the focus on the
        // password.
        Profile* profile = ActiveProfile();
        ProfileConfig::SetNickname(profile, u"Racer");
        ProfileConfig::SetPasswords(profile, ProfileConfig::HashPassword(Password),
                                    ProfileConfig::HashPasswordLegacy(Password));
        // Starts at 1 so that a test can see a failed answer take it back to 0.
        ProfileConfig::SetRegistered(profile, 1);
        EnterState(StateMenuEditData::ClassType());
        // A failed ASSERT leaves just this helper, not the test that called it, and it needs a
        // function returning void. The same holds for SendPassword.
        ASSERT_NE(EditData(), nullptr);
    }

    // The password typed into the page and sent.
    void SendPassword(const std::u16string& password)
    {
        Type("password", password, StateDialog());
        ASSERT_TRUE(Command("send"));
    }

    // Return pressed and released on the keyboard, wherever the focus is.
    void PressReturn()
    {
        // State 1 is the press and 0 the release. The active state is looked up anew for each
        // event, so the release goes to whatever state is active after the press.
        for (int state : {1, 0})
        {
            Fm3::KeyEvent key(0, 17, u'\0', static_cast<std::uint8_t>(state), Fm3::MouseEvent(0.0f, 0.0f));
            ActiveState()->OnEvent(&key);
        }
        GuiFrame();
    }

    static std::string Shown(Fm3::GuiDialog* dialog, const char* id)
    {
        // An input field's value, which may be wider than it shows.
        if (Fm3::GuiElement* field = Find(dialog, id, Fm3::GuiInput::ClassType()))
            return GameHarness::Narrow(static_cast<Fm3::GuiInput*>(field)->GetValue());
        Fm3::GuiElement* element = Find(dialog, id, Fm3::GuiText::ClassType());
        return element ? GameHarness::Narrow(static_cast<Fm3::GuiText*>(element)->GetText()) : "<none>";
    }
    // A missing button counts as not disabled. A test that expects false should therefore first
    // make sure that the button exists, as the country arrows' test does.
    static bool Disabled(Fm3::GuiDialog* dialog, const char* id)
    {
        Fm3::GuiElement* element = Find(dialog, id, Fm3::GuiButton::ClassType());
        return element && static_cast<Fm3::GuiButton*>(element)->IsDisabled();
    }
    // Reads the pressed state that the form's check boxes and gender buttons keep. As in Disabled,
    // a missing button gives false.
    static bool Down(Fm3::GuiDialog* dialog, const char* id)
    {
        Fm3::GuiElement* element = Find(dialog, id, Fm3::GuiButton::ClassType());
        return element && static_cast<Fm3::GuiButton*>(element)->IsDown();
    }
};

} // namespace MenuRegistrationEditTestParts

using namespace MenuRegistrationEditTestParts;

// Follows one whole edit: password page, login, filled form, change, confirmation and back to the
// profiles. At the end it opens the form for a new player, to show that nothing of the edit is
// left in it.
TEST_F(MenuAccountEditing, ThePasswordFetchesTheAccountIntoTheFormWhichSendsTheChangeWithTheStoredDigests)
{
    StartEditing();
    Fm3::GuiDialog* page = StateDialog();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), Fm3::String("editdata"));
    EXPECT_EQ(Shown(page, "nickname"), "Racer");
    EXPECT_TRUE(Disabled(page, "nickname"));
    EXPECT_EQ(Focused(page), "password");

    SendPassword(Password);
    EXPECT_EQ(LastAlias("networkbox_message"), "message_register");
    ASSERT_TRUE(AwaitAnswer());
    // The data request brings a login with it, so the server sees "authorize" although the page
    // asked for the account's data. The typed password travels as its digest.
    const GameServer::Command login = Commands("authorize").front();
    EXPECT_EQ(login.Get("nickname"), "Racer");
    EXPECT_EQ(login.Get("password"), ProfileConfig::HashPassword(Password).GetText());
    EXPECT_EQ(login.Get("passwordlegacy"), "");
    EXPECT_EQ(login.Get("versionhash"), VersionHash);
    ASSERT_EQ(LastCommand("getregisterdata").name, "getregisterdata");

    // The form opens filled, the year cut from the birth date.
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");
    EXPECT_TRUE(Registration()->editing);
    // A successful fetch leaves the profile registered; a refused one sets this to 0.
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
    EXPECT_EQ(LastAlias("dialog_send"), "dialog_okay");
    RegistrationDialog* form = Form();
    ASSERT_NE(form, nullptr);
    // Titled as an edit of the account, not as a registration.
    EXPECT_EQ(Shown(form, "title"), "Change account data");
    // The password fields stay blank, and the numbers of the account appear as their texts:
    // country 3 as "Switzerland", ranking 2 as "Club racer". The year is the first part of
    // "1980-05-02".
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"registration_nickname", "Racer"},
        {"registration_password", ""},
        {"registration_confirm", ""},
        {"registration_email", "rita@example.org"},
        {"registration_name", "Rita"},
        {"registration_surname", "Moser"},
        {"registration_birthyear", "1980"},
        {"registration_zip", "8010"},
        {"registration_country", "Switzerland"},
        {"registration_ranking", "Club racer"},
    };
    for (const auto& [id, text] : fields)
        EXPECT_EQ(Shown(form, id), text) << id;
    EXPECT_TRUE(Disabled(form, "registration_nickname"));
    // The account's male 0 has to come up as the female button and as gender 1.
    EXPECT_TRUE(Down(form, "registration_female"));
    EXPECT_FALSE(Down(form, "registration_male"));
    EXPECT_EQ(form->GetGender(), 1);
    // The e-mail choice as the account keeps it.
    EXPECT_FALSE(Down(form, "registration_info"));
    // The account's info 6 stands for the second option ticked without the first. Both buttons are
    // checked, because 4 and 1 are also values with a box ticked.
    EXPECT_TRUE(Down(form, "registration_info2"));

    // The ranking's own element leaves the gender alone.
    Fm3::GuiElement* ranking = Find(form, "registration_ranking");
    ranking->SendCommand(ranking);
    EXPECT_EQ(form->GetGender(), 1);

    // Sent without a new password: the stored digest goes along and stays.
    Type("registration_zip", u"8020");
    // Empties the record so that the aliases and messages read below come from this send and not
    // from the fetch before it.
    ClearJournal();
    ASSERT_TRUE(Command("send"));
    EXPECT_EQ(LastAlias("networkbox_message"), "message_register_data");
    ASSERT_TRUE(AwaitAnswer());
    const GameServer::Command change = LastCommand("setregisterdata");
    // Names and order are both compared. The nickname is not among them: it goes with the login,
    // and the form does not let it be changed.
    EXPECT_EQ(ParameterNames(change),
              (std::vector<std::string>{"email", "firstname", "lastname", "birthyear", "fk_country",
                                        "zipcode", "male", "location", "info", "pass"}));
    // With both password fields left blank, "pass" is filled from the digest in the profile, so
    // the change does not replace the account's password.
    EXPECT_EQ(change.Get("pass"), ProfileConfig::HashPassword(Password).GetText());
    EXPECT_EQ(change.Get("zipcode"), "8020");
    // Gender 1 of the form is turned back into male 0 on the way out.
    EXPECT_EQ(change.Get("male"), "0");
    EXPECT_EQ(change.Get("fk_country"), "3");
    EXPECT_EQ(change.Get("location"), "2");
    EXPECT_EQ(change.Get("info"), "6");
    // The last login is looked at here, since the fetch already made one. It must carry the stored
    // digest too.
    EXPECT_EQ(Commands("authorize").back().Get("password"), ProfileConfig::HashPassword(Password).GetText());
    EXPECT_EQ(LastMessage(), "message_register_data_ok");
    EXPECT_EQ(server.FindAccount("Racer")->zipCode, "8020");
    // GetPasswords hands both digests back through its arguments. Each is compared, as a change
    // that rewrote one of them would break the login of one kind of edition.
    Fm3::String digest;
    Fm3::String legacy;
    ProfileConfig::GetPasswords(ActiveProfile(), digest, legacy);
    EXPECT_EQ(digest, ProfileConfig::HashPassword(Password));
    EXPECT_EQ(legacy, ProfileConfig::HashPasswordLegacy(Password));
    EXPECT_EQ(ProfileConfig::GetGender(ActiveProfile()), 1);
    // The edit works on the active profile; a second name here would mean that the answer had
    // created a new one.
    EXPECT_EQ(ProfileNames(), std::vector<std::string>{"Player1"});

    ASSERT_TRUE(PressInBox("messagebox", "okay"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsProfiles");

    // A new player's form afterwards registers and sends again.
    OpenForm();
    // Title and button text were switched for the edit, "dialog_send" to "dialog_okay". Both must
    // be back, or a new player would see the wording of a change.
    EXPECT_EQ(Shown(Form(), "title"), "Registration");
    auto* send = static_cast<Fm3::GuiButton*>(Find(Form(), "send", Fm3::GuiButton::ClassType()));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(GameHarness::Narrow(send->GetText()), "Send");
}

// Return confirms both pages of the account's change, as it does on the
// other pages: with the focus in the password field it sends the password,
// in the form's fields it sends the change.
TEST_F(MenuAccountEditing, ReturnSendsThePasswordAndTheChangedForm)
{
    StartEditing();
    Type("password", Password, StateDialog());
    ASSERT_EQ(Focused(StateDialog()), "password");
    PressReturn();
    EXPECT_EQ(LastAlias("networkbox_message"), "message_register");
    ASSERT_TRUE(AwaitAnswer());
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");

    Type("registration_zip", u"8020");
    // What Return does depends on the focus, so the field gets it explicitly and the next line
    // checks it before the key is pressed.
    Form()->FocusButton(Fm3::String("registration_zip"));
    ASSERT_EQ(Focused(Form()), "registration_zip");
    ClearJournal();
    PressReturn();
    EXPECT_EQ(LastAlias("networkbox_message"), "message_register_data");
    ASSERT_TRUE(AwaitAnswer());
    EXPECT_EQ(LastMessage(), "message_register_data_ok");
    EXPECT_EQ(server.FindAccount("Racer")->zipCode, "8020");
}

// Runs the same path with the legacy digest on the server, which makes both the fetch and the
// change depend on the edition's choice of digest.
TEST_F(MenuAccountEditing, TheK4EditionLogsInWithTheLegacyDigest)
{
    StartEditing(true);
    SendPassword(Password);
    ASSERT_TRUE(AwaitAnswer());
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");
    ASSERT_TRUE(Command("send"));
    ASSERT_TRUE(AwaitAnswer());
    EXPECT_EQ(LastMessage(), "message_register_data_ok");
    const std::vector<GameServer::Command> logins = Commands("authorize");
    // Without this the loop below would pass for an empty list.
    ASSERT_FALSE(logins.empty());
    for (const GameServer::Command& login : logins)
    {
        // In this edition the legacy digest takes the place of the ordinary one in "password", and
        // "passwordlegacy" stays empty.
        EXPECT_EQ(login.Get("password"), ProfileConfig::HashPasswordLegacy(Password).GetText());
        EXPECT_EQ(login.Get("passwordlegacy"), "");
    }
    // The digest to set is still the password's own.
    EXPECT_EQ(LastCommand("setregisterdata").Get("pass"), ProfileConfig::HashPassword(Password).GetText());
}

// Covers two ways for the fetch to fail after it was sent: the server refuses the login, or the
// answer does not have the expected columns. In both the page stays active and the profile loses
// its registered flag.
TEST_F(MenuAccountEditing, AWrongPasswordOrAShortAnswerLeavesTheProfileNotRegistered)
{
    StartEditing();
    // Seven characters long, so the page's own length check lets it through and it is the server
    // that refuses it.
    SendPassword(u"wrong12");
    ASSERT_TRUE(AwaitAnswer());
    EXPECT_EQ(ActiveStateName(), "StateMenuEditData");
    EXPECT_NE(OpenDialog("networkbox"), nullptr);
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);
    EXPECT_FALSE(EditData()->dataReceived);
    ASSERT_TRUE(PressInBox("networkbox", "cancel"));

    // An answer of seven columns is malformed.
    ProfileConfig::SetRegistered(ActiveProfile(), 1);
    Fm3::NetworkRequest answer;
    // A reference into the answer: setting its columns again further down changes what the second
    // Deliver hands over.
    Fm3::NetworkCommand& data = answer.NewCommand(Fm3::String("getregisterdata"));
    Fm3::Array<std::u16string> columns;
    for (const char16_t* column :
         {u"rita@example.org", u"0", u"Rita", u"Moser", u"1980-05-02", u"3", u"8010"})
        columns.Append(column);
    data.SetColumns(columns);
    ClearJournal();
    Deliver(answer, true);
    EXPECT_EQ(ActiveStateName(), "StateMenuEditData");
    // The journal was cleared just before, so the list must hold this one box and no other dialog.
    EXPECT_EQ(Entries("gui dialog "),
              std::vector<std::string>{"gui dialog networkbox modal 1 tag '' link 4"});
    EXPECT_EQ(LastAlias("networkbox_message"), "message_network_error");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 0);

    // With the eighth column it is the account.
    columns.Append(u"2");
    // The same answer with 2 added, the location StartEditing gave the account, now opens the form
    // and sets the flag from 0 to 1.
    data.SetColumns(columns);
    Deliver(answer, true);
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");
    EXPECT_EQ(Form()->GetBirthYear(), u"1980");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
}

// A password of five characters is stopped on the page, before any request. The box and the page
// both have an "okay", and the state must tell them apart: with mpBox set it closes the box,
// without it the page is sent.
TEST_F(MenuAccountEditing, AShortPasswordIsRefusedTheOkayOfItsBoxSendsNothingAndThePagesOwnOkaySends)
{
    StartEditing();
    SendPassword(u"abcde");
    EXPECT_EQ(LastMessage(), "message_bad_password");
    EXPECT_NE(EditData()->mpBox, nullptr);
    ASSERT_TRUE(PressInBox("messagebox", "okay"));
    EXPECT_EQ(EditData()->mpBox, nullptr);
    EXPECT_EQ(OpenDialog("messagebox"), nullptr);
    // Still 1 after the box was closed: its "okay" did not send the page again, which would have
    // brought up the same message a second time.
    EXPECT_EQ(Count("gui dialog messagebox modal 1 tag '' link 4"), 1);
    EXPECT_FALSE(client->IsBusy());
    // Nothing in this test has reached the server yet, so the list must be empty, without even a
    // login.
    EXPECT_TRUE(server.GetBatches().empty());
    // Unlike a refusal by the server, a refusal on the page leaves the flag alone.
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);

    // With the box gone, an "okay" of the page sends as "send" does (the
    // edition's page names its button "send"; a page of another layout may
    // name it "okay").
    Type("password", Password, StateDialog());
    // A dialog that merely supplies an "okay" button. It is not the state's mpBox, so the state
    // takes the command as the page's own.
    Fm3::GuiDialog* other = gui->CreateDialog(Fm3::String("ad_messagebox"), true, Fm3::String(), 0);
    GuiFrame();
    ASSERT_TRUE(Press(other, "okay"));
    ASSERT_TRUE(AwaitAnswer());
    EXPECT_FALSE(Commands("authorize").empty());
    EXPECT_EQ(LastCommand("getregisterdata").name, "getregisterdata");
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");

    // "back" returns to the profiles; a profile without nickname is asked
    // for one.
    ShowState(StateMenuEditData::ClassType());
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsProfiles");
    // An empty nickname turns the page round: the field is enabled and gets the focus, where a set
    // one is disabled and the password has it.
    ProfileConfig::SetNickname(ActiveProfile(), u"");
    ShowState(StateMenuEditData::ClassType());
    EXPECT_FALSE(Disabled(StateDialog(), "nickname"));
    EXPECT_EQ(Focused(StateDialog()), "nickname");
}

// Retry takes the password from the page again and checks it before it closes anything. The two
// cases share one run, so the second starts from what the first left behind.
TEST_F(MenuAccountEditing, RetryOfTheBoxClosesItAndSendsAgainUnlessThePasswordIsShort)
{
    struct Case
    {
        const char* title;
        const char16_t* password;
        bool sends;
    };
    const Case cases[] = {
        {"the password", Password, true},
        {"a short password", u"abcde", false},
    };
    StartEditing();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The case that sends ends in the form, so the page has to be shown again for the next
        // one.
        if (ActiveStateName() != "StateMenuEditData")
            ShowState(StateMenuEditData::ClassType());
        Type("password", c.password, StateDialog());
        // The session gave up on an earlier request: the retry box is the
        // state's.
        Fm3::NetworkRequest givenUp;
        givenUp.SetStatus(Fm3::NetworkRequest::StatusGivenUp);
        Deliver(givenUp, true);
        ASSERT_NE(OpenDialog("networkbox_retry"), nullptr);
        EXPECT_EQ(EditData()->mpBox, OpenDialog("networkbox_retry"));

        // Taken before the retry, because the requests of earlier cases are still in the list;
        // what counts is whether the number grows.
        const std::size_t asked = Commands("getregisterdata").size();
        ClearJournal();
        ASSERT_TRUE(PressInBox("networkbox_retry", "retry"));
        if (!c.sends)
        {
            // The retry box stays; the message box is stacked over it.
            EXPECT_EQ(LastMessage(), "message_bad_password");
            EXPECT_NE(OpenDialog("networkbox_retry"), nullptr);
            // mpBox follows the box on top, so the next "okay" belongs to the message while the
            // retry box waits below.
            EXPECT_EQ(EditData()->mpBox, OpenDialog("messagebox"));
            EXPECT_TRUE(Entries("gui close ").empty());
            EXPECT_FALSE(client->IsBusy());
            EXPECT_EQ(Commands("getregisterdata").size(), asked);
            continue;
        }
        EXPECT_EQ(Entries("gui close "), std::vector<std::string>{"gui close networkbox_retry -1"});
        EXPECT_EQ(OpenDialog("networkbox_retry"), nullptr);
        EXPECT_EQ(LastAlias("networkbox_message"), "message_register");
        // The state has let go of the closed retry box and now holds the box that shows the
        // sending.
        EXPECT_EQ(EditData()->mpBox, OpenDialog("networkbox"));
        ASSERT_TRUE(AwaitAnswer());
        // (A new session may be told its id first and send the batch twice.)
        EXPECT_GT(Commands("getregisterdata").size(), asked);
        EXPECT_EQ(ActiveStateName(), "StateMenuRegistration");
    }
}

class MenuAccountEditingCountry : public MenuAccountEditing, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MenuAccountEditingCountry, TheFilledFormDisablesTheCountryArrowsOnlyWhenTheCountryCannotBeChosen)
{
    const bool fixedCountry = GetParam();
    // The lambda edits the edition's texts before the form exists. Adding this one id is what
    // makes the country fixed.
    Start(
        [fixedCountry](TiXmlElement* root)
        {
            if (fixedCountry)
                AddText(root, "registration_country_invisible", "x");
        });
    OpenForm();
    RegistrationDialog* form = Form();
    // Filled directly, without server or login: the form reads the account's data from the state
    // object it is given.
    StateMenuEditData account;
    account.country = 3;
    account.male = 1;
    form->FillFromAccount(u"Racer", account);
    EXPECT_EQ(form->GetCountryNumber(), 3);
    for (const char* arrow : {"less", "more"})
    {
        // Disabled gives false for a missing button too, so the arrows must be found first or the
        // selectable case would pass without them.
        ASSERT_NE(Find(form, arrow, Fm3::GuiButton::ClassType()), nullptr) << arrow;
        EXPECT_EQ(Disabled(form, arrow), fixedCountry) << arrow;
    }
}

// Bool() runs the test with false and with true; the lambda turns each into a readable name. Such
// names must be unique and may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Countries, MenuAccountEditingCountry, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("Fixed") : std::string("Selectable"); });

// The gender chosen in the form is the account's and the profile's after OK,
// and the next edit shows it again.
TEST_F(MenuAccountEditing, TheGenderChosenInTheFormIsKeptAfterOkay)
{
    StartEditing();
    SendPassword(Password);
    ASSERT_TRUE(AwaitAnswer());
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");
    // The starting point must be female, or choosing male would change nothing and prove nothing.
    ASSERT_TRUE(Down(Form(), "registration_female"));
    Click("registration_male");
    GuiFrame();
    EXPECT_TRUE(Down(Form(), "registration_male"));
    ASSERT_TRUE(Command("send"));
    ASSERT_TRUE(AwaitAnswer());
    // Choosing male has to arrive as male 1 in the command and the account but as gender 0 in the
    // profile.
    EXPECT_EQ(LastCommand("setregisterdata").Get("male"), "1");
    EXPECT_EQ(server.FindAccount("Racer")->male, 1);
    EXPECT_EQ(ProfileConfig::GetGender(ActiveProfile()), 0);
    ASSERT_TRUE(PressInBox("messagebox", "okay"));

    // The second edit fetches the account anew, so the button shown now comes from the server's
    // answer and not from the form used before.
    EnterState(StateMenuEditData::ClassType());
    SendPassword(Password);
    ASSERT_TRUE(AwaitAnswer());
    ASSERT_EQ(ActiveStateName(), "StateMenuRegistration");
    EXPECT_TRUE(Down(Form(), "registration_male"));
    EXPECT_FALSE(Down(Form(), "registration_female"));
    EXPECT_EQ(ProfileConfig::GetGender(ActiveProfile()), 0);
}
