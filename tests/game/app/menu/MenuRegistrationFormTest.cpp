/*
 * Checks the registration of a new player: the terms page, the form's choices and entry checks,
 * and the "register" command that leaves for the server. Each test starts the menu, often with
 * texts or configuration altered first, since the form takes its countries, rankings and info
 * options from them. It then fills the form from FormEntries or clicks its buttons, and compares
 * the messages shown with what the server received. Entries that fail a check stay in the form and
 * send nothing; a form that passes registers without a login before it.
 */
#include "game/app/menu/MenuRegistrationSupport.h"

#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkSession.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "GccStringWarnings.h"

using namespace MenuRegistrationTesting;

namespace MenuRegistrationFormTestParts
{

// One entry of the form changed from a form that passes, and the message
// it is refused with.
struct CheckCase
{
    // Names the case in the output when one of its checks fails.
    const char* title;
    // Applied to fresh default entries, which pass every check, so a case states just what is
    // wrong with it.
    std::function<void(MenuRegistration::FormEntries&)> change;
    const char* message;
};

// Searches by the base class, so the id may belong to any kind of element. A missing dialog or
// element gives false, the same as a hidden one.
bool FormElementVisible(Fm3::GuiDialog* dialog, const char* id)
{
    Fm3::GuiElement* element =
        dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiElement::ClassType()) : nullptr;
    return element && element->IsVisible();
}

std::string FormText(Fm3::GuiDialog* dialog, const char* id)
{
    Fm3::GuiElement* element =
        dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiText::ClassType()) : nullptr;
    return element ? GameHarness::Narrow(static_cast<Fm3::GuiText*>(element)->GetText()) : "<none>";
}

// Gives false for a missing button as well, so false alone does not prove that the button is
// there.
bool FormButtonDisabled(Fm3::GuiDialog* dialog, const char* id)
{
    Fm3::GuiElement* element =
        dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiButton::ClassType()) : nullptr;
    return element && static_cast<Fm3::GuiButton*>(element)->IsDisabled();
}

// The "info" value the form adds; -1 when it adds none.
int InfoSent(const RegistrationDialog& form)
{
    // Lets the form fill a request that is never sent, which shows the value without a server. The
    // "register" command is added first, and command 0 is the one read back.
    Fm3::NetworkRequest request;
    request.NewCommand(Fm3::String("register"));
    form.FillRequest(request);
    const Fm3::NetworkCommand& command = request.GetCommand(0);
    for (int i = 0; i < command.GetParameterQuantity(); ++i)
    {
        if (command.GetParameterName(i) == Fm3::String("info"))
            return std::atoi(GameHarness::Narrow(command.GetParameterValue(i)).c_str());
    }
    // None of the values the form's options give here (0, 1, 4 and 6) is negative, so -1 is free
    // to mean that the parameter was left out.
    return -1;
}

} // namespace MenuRegistrationFormTestParts

using namespace MenuRegistrationFormTestParts;

// Each case breaks the form in one place, or in two to show which check comes first, and expects
// one message, no traffic and the entries kept. The last part sends the shortest entries that
// pass, which fixes the limits from the other side.
TEST_F(MenuRegistration, TheFormIsCheckedInItsOrderAndNothingIsSentUntilEveryCheckPasses)
{
    Start();
    // An account of this computer (a profile a login only made is not one).
    Profile* taken = Profiles()->Add(Fm3::String("taken"));
    ASSERT_NE(taken, nullptr);
    ProfileConfig::SetRegistered(taken, 1);
    OpenForm();
    using E = FormEntries;
    // The cases with two faults fix the order: a short nickname is reported before a short
    // password, and a short zip code before a wrong confirmation. "TAKEN" is refused for the
    // profile "taken", so case does not matter. An empty password gets the message of a short one,
    // not the one for empty fields.
    FM_STRING_CONCAT_BEGIN
    const CheckCase cases[] = {
        // First, while the fresh form has no gender chosen yet.
        {"no gender", [](E& e) { e.gender = nullptr; }, "message_bad_sex"},
        {"no nickname", [](E& e) { e.nickname.clear(); }, "message_noemptyfields"},
        {"no e-mail", [](E& e) { e.email.clear(); }, "message_noemptyfields"},
        {"no zip code", [](E& e) { e.zipCode.clear(); }, "message_noemptyfields"},
        {"a nickname of 2", [](E& e) { e.nickname = u"Ab"; }, "message_bad_nickname"},
        {"nickname and password short", [](E& e) { e.nickname = u"Ab", e.password = e.confirmation = u"1"; },
         "message_bad_nickname"},
        {"a local profile's nickname", [](E& e) { e.nickname = u"TAKEN"; }, "message_profileexists"},
        {"a password of 5", [](E& e) { e.password = e.confirmation = u"12345"; }, "message_bad_password"},
        {"no password", [](E& e) { e.password = e.confirmation = u""; }, "message_bad_password"},
        {"a first name of 1", [](E& e) { e.firstName = u"A"; }, "message_bad_name"},
        {"a last name of 1", [](E& e) { e.lastName = u"B"; }, "message_bad_surname"},
        {"an e-mail without @", [](E& e) { e.email = u"anna.example.org"; }, "message_bad_email"},
        {"the current year", [](E& e) { e.birthYear = u"2026"; }, "message_bad_birthyear"},
        {"1899", [](E& e) { e.birthYear = u"1899"; }, "message_bad_birthyear"},
        {"19a0", [](E& e) { e.birthYear = u"19a0"; }, "message_bad_birthyear"},
        {"a zip code of 3", [](E& e) { e.zipCode = u"101"; }, "message_bad_zip"},
        {"zip code and confirmation", [](E& e) { e.zipCode = u"101", e.confirmation = u"other1"; },
         "message_bad_zip"},
        {"another confirmation", [](E& e) { e.confirmation = u"secret2"; },
         "message_password_confirm_missmatch"},
    };
    FM_STRING_CONCAT_END
    for (const CheckCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Made anew in every round, so a fault of one case cannot reach the next.
        FormEntries entries;
        c.change(entries);
        Fill(entries);
        // Clearing here makes the count of 1 below mean one box for this case.
        ClearJournal();
        ASSERT_TRUE(Command("send"));
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(Count("gui dialog messagebox modal 1 tag '' link 4"), 1);
        EXPECT_NE(Registration()->mpBox, nullptr);
        EXPECT_FALSE(client->IsBusy());
        // "okay" closes the box; the form keeps its entries.
        ASSERT_TRUE(PressInBox("messagebox", "okay"));
        EXPECT_EQ(Registration()->mpBox, nullptr);
        EXPECT_EQ(ActiveStateName(), "StateMenuRegistration");
        // The nickname is compared with the case's own entry, so even a refused one such as "Ab"
        // must still be in the form.
        EXPECT_EQ(Form()->GetNickname(), entries.nickname);
    }
    // Looks back over all the cases together: not one of them may have reached the server.
    EXPECT_TRUE(server.GetBatches().empty());

    // The shortest entries that pass.
    FormEntries shortest;
    // Each value lies one step past a refused one: nickname 3 characters against 2, password 6
    // against 5, names 2 against 1, zip code 4 against 3, and the year 2025 against 2026.
    shortest.nickname = u"Abc";
    shortest.password = shortest.confirmation = u"123456";
    shortest.firstName = u"Al";
    shortest.lastName = u"Bo";
    shortest.zipCode = u"1234";
    shortest.birthYear = u"2025";
    Fill(shortest);
    ClearJournal();
    ASSERT_TRUE(Command("send"));
    EXPECT_EQ(LastAlias("networkbox_message"), "message_register");
    EXPECT_EQ(Count("gui dialog networkbox modal 1 tag '' link 4"), 1);
    ASSERT_TRUE(AwaitAnswer());
    // A registration needs no account, so no "authorize" goes with it.
    EXPECT_EQ(CommandNames(), std::vector<std::string>{"register"});
    EXPECT_EQ(LastMessage(), "message_register_ok");
    ASSERT_TRUE(server.FindAccount("Abc").has_value());
}

TEST_F(MenuRegistration, TheFormListsTheTextsCountriesAndHidesARankingOfOneAndMissingInfoOptions)
{
    // The configuration is replaced before Start, so that the menu starts with country 49. The 11
    // is the length of country="0" with its quotes; if the text were not found, replace would
    // throw.
    start.fileIO->files["AppConfig.xml"] = GameHarness::DemoAppConfig().replace(
        GameHarness::DemoAppConfig().find("country=\"0\""), 11, "country=\"49\"");
    Start(
        [](TiXmlElement* root)
        {
            RemoveTexts(root,
                        [](const std::string& id)
                        {
                            // "registration_ranking" has 20 characters, so index 20 is the first
                            // one after it. A digit there marks a numbered ranking such as
                            // "registration_ranking0", which goes, while the plain id stays. The
                            // size is tested first to keep the index in range, and isdigit needs
                            // the cast for characters that are negative as char.
                            return StartsWith(id, "country") ||
                                   (StartsWith(id, "registration_ranking") && id.size() > 20 &&
                                    std::isdigit(static_cast<unsigned char>(id[20]))) ||
                                   id == "registration_info" || id == "registration_info2";
                        });
            // Two numbers with a gap between them show that the form takes the country numbers
            // from the text ids and does not count them from the start of its list.
            AddText(root, "country41", "Fortyone");
            AddText(root, "country49", "Fortynine");
            AddText(root, "registration_ranking0", "Only");
        });
    OpenForm();
    RegistrationDialog* form = Form();
    ASSERT_EQ(form->GetCountryNumbers().GetQuantity(), 2);
    EXPECT_EQ(form->GetCountryNumbers()[0], 41);
    EXPECT_EQ(form->GetCountryNumbers()[1], 49);
    EXPECT_EQ(form->GetCountryNumber(), 49);
    EXPECT_EQ(FormText(form, "registration_country"), "Fortynine");
    // "more" on the last wraps to the first, "less" back.
    Click("more");
    EXPECT_EQ(form->GetCountryNumber(), 41);
    EXPECT_EQ(FormText(form, "registration_country"), "Fortyone");
    Click("less");
    EXPECT_EQ(FormText(form, "registration_country"), "Fortynine");

    // The arrows and captions must go together with the values they belong to. The country's
    // arrows stay, as there are two countries to choose from.
    for (const char* id : {"ranking", "registration_ranking", "ranking_more", "ranking_less", "info", "info2",
                           "registration_info", "registration_info2"})
        EXPECT_FALSE(FormElementVisible(form, id)) << id;
    EXPECT_TRUE(FormElementVisible(form, "more"));
    EXPECT_TRUE(FormElementVisible(form, "less"));

    // The one ranking's value is still sent, "info" is not.
    Fill(FormEntries());
    ASSERT_TRUE(Command("send"));
    ASSERT_TRUE(AwaitAnswer());
    const GameServer::Command sent = LastCommand("register");
    EXPECT_EQ(sent.Get("fk_country"), "49");
    // The 0 comes from "registration_ranking0": a hidden ranking still has its value.
    EXPECT_EQ(sent.Get("location"), "0");
    EXPECT_FALSE(sent.Has("info"));
}

TEST_F(MenuRegistration, TheEditionsRankingsAndInfoOptionsAreChosenOnTheForm)
{
    // The presence of this text takes the choice of country away.
    Start([](TiXmlElement* root) { AddText(root, "registration_country_invisible", "x"); });
    OpenForm();
    RegistrationDialog* form = Form();
    // The demo's twelve countries, the first chosen for the edition's 0;
    // without choice the arrows are hidden.
    EXPECT_EQ(form->GetCountryNumbers().GetQuantity(), 12);
    EXPECT_EQ(form->GetCountryNumber(), 1);
    EXPECT_FALSE(FormElementVisible(form, "more"));
    EXPECT_FALSE(FormElementVisible(form, "less"));

    ASSERT_EQ(form->GetRankingValues().GetQuantity(), 5);
    EXPECT_TRUE(FormElementVisible(form, "registration_ranking"));
    EXPECT_EQ(FormText(form, "registration_ranking"), "Beginner");
    // One step back from the first of five wraps to index 4. The two steps forward that follow go
    // over 0 to index 1, "Holiday skier".
    Click("ranking_less");
    EXPECT_EQ(form->GetRankingIndex(), 4);
    EXPECT_EQ(FormText(form, "registration_ranking"), "Professional");
    Click("ranking_more");
    Click("ranking_more");
    EXPECT_EQ(FormText(form, "registration_ranking"), "Holiday skier");

    // Both options exist and start unticked (e-mails only when asked for);
    // each check box changes its flag, and the value sent follows.
    struct InfoCase
    {
        const char* toggle;
        int info;
    };
    EXPECT_EQ(InfoSent(*form), 0);
    // The boxes are toggled in turn, so each step builds on the last: the first alone gives 4,
    // both give 1, the second alone gives 6, none gives 0. The value for both is not the sum of
    // the single ones, so it cannot be read as one flag for each box.
    const InfoCase steps[] = {{"registration_info", 4},
                              {"registration_info2", 1},
                              {"registration_info", 6},
                              {"registration_info2", 0}};
    for (const InfoCase& step : steps)
    {
        SCOPED_TRACE(step.toggle);
        Click(step.toggle);
        EXPECT_EQ(InfoSent(*form), step.info);
    }

    // The ranking's own element changes nothing, not the gender either.
    Click("registration_female");
    // Female is 1 and male 0 in the form, the reverse of the "male" parameter that is sent.
    EXPECT_EQ(form->GetGender(), 1);
    Click("registration_male");
    EXPECT_EQ(form->GetGender(), 0);
    Fm3::GuiElement* ranking = Find(form, "registration_ranking");
    ranking->SendCommand(ranking);
    EXPECT_EQ(form->GetGender(), 0);
}

TEST_F(MenuRegistration, TheTermsScrollByPagesAndLeadBackWhereTheyWereEnteredFrom)
{
    // 25 lines, of which the page shows 10.
    std::string terms = "<text id=\"agb_agb\">Line 1";
    for (int line = 2; line <= 40; ++line)
        terms += "<br/>Line " + std::to_string(line);
    Start(
        [&](TiXmlElement* root)
        {
            // The edition's own terms go first, so that the id belongs to the new text alone.
            RemoveTexts(root, [](const std::string& id) { return id == "agb_agb"; });
            AddTextXml(root, terms + "</text>");
        });

    EnterState(StateMenuRegistration::ClassType());
    Fm3::GuiDialog* page = StateDialog();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), Fm3::String("agb"));
    auto* text = static_cast<Fm3::GuiText*>(Find(page, "agb", Fm3::GuiText::ClassType()));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->GetLineQuantity(), 40) << GameHarness::Narrow(text->GetText());
    // With 18 lines to a page and 40 in all, the pages start at 0, 18 and 36. The last shows four
    // lines, and as 36 + 18 is past the end, "page_down" is disabled there.
    ASSERT_EQ(text->GetMaxLines(), 18);
    EXPECT_TRUE(FormButtonDisabled(page, "page_up"));
    EXPECT_FALSE(FormButtonDisabled(page, "page_down"));
    EXPECT_EQ(Focused(page), "next");

    ASSERT_TRUE(Command("page_down"));
    EXPECT_EQ(text->GetFirstLine(), 18);
    EXPECT_FALSE(FormButtonDisabled(page, "page_up"));
    ASSERT_TRUE(Command("page_down"));
    EXPECT_EQ(text->GetFirstLine(), 36);
    EXPECT_TRUE(FormButtonDisabled(page, "page_down"));
    // Two steps back from 36 go over 18 to 0, where "page_up" is disabled again.
    ASSERT_TRUE(Command("page_up"));
    ASSERT_TRUE(Command("page_up"));
    EXPECT_EQ(text->GetFirstLine(), 0);
    EXPECT_TRUE(FormButtonDisabled(page, "page_up"));

    // Entered from the profiles, "back" returns there; from the login, to
    // the login.
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsProfiles");
    ShowState(StateMenuLogin::ClassType());
    ShowState(StateMenuRegistration::ClassType());
    // The state remembers where it was entered from, and "back" relies on this flag; without it
    // both ways would lead to the profiles.
    EXPECT_TRUE(Registration()->enteredFromLogin);
    ASSERT_TRUE(Command("back"));
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
}

// Compares the whole "register" command, names, order and values, with the entries and clicks that
// led to it, and its machine description with the one a login sends.
TEST_F(MenuRegistration, RegisterGoesStraightToTheServerWithTheFormAndTheMachineAsTheSessionDescribesIt)
{
    Start();
    OpenForm();
    Fill(FormEntries());
    // Two steps from the first ranking give location 2, and the second info option alone gives
    // info 6; both values are expected below.
    Click("ranking_more");
    Click("ranking_more");
    Click("registration_info2");
    ASSERT_TRUE(Command("send"));
    ASSERT_TRUE(AwaitAnswer());

    // One batch holding one command: no login and no second request come with the registration.
    ASSERT_EQ(server.GetBatches().size(), 1u);
    const GameServer::Command sent = LastCommand("register");
    EXPECT_EQ(CommandNames(), std::vector<std::string>{"register"});
    EXPECT_EQ(ParameterNames(sent),
              (std::vector<std::string>{"nick", "pass", "email", "firstname", "lastname", "birthyear",
                                        "fk_country", "zipcode", "male", "location", "info", "clientedition",
                                        "language", "hardwareinfo", "installationid"}));
    // "hardwareinfo" is left out because it has no fixed text to compare with; it is checked
    // against the login's further down. The password is expected as its digest, not as typed.
    const std::map<std::string, std::string> expected = {
        {"nick", "Racer"},
        {"pass", ProfileConfig::HashPassword(u"secret1").GetText()},
        {"email", "anna@example.org"},
        {"firstname", "Anna"},
        {"lastname", "Berg"},
        {"birthyear", "1990"},
        {"fk_country", "1"},
        {"zipcode", "1010"},
        {"male", "0"},
        {"location", "2"},
        {"info", "6"},
        {"clientedition", "demo"},
        {"language", "en"},
        {"installationid", start.system.GetInstallationId().GetText()},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(sent.Get(name), value) << name;
    // The server keeps the e-mail choice: tournament news only.
    ASSERT_TRUE(server.FindAccount("Racer").has_value());
    EXPECT_EQ(server.FindAccount("Racer")->info, 6);

    // The session's "authorize" of a new session describes the machine the
    // same way.
    auto request = std::make_shared<Fm3::NetworkRequest>();
    // Asking for the account's data needs a login, so this request makes the session send the
    // "authorize" that is compared here.
    request->NewCommand(Fm3::String("getregisterdata"));
    start.game->GetGameSession()->Send(request, menu, nullptr);
    ASSERT_TRUE(AwaitAnswer());
    ASSERT_FALSE(Commands("authorize").empty());
    const GameServer::Command login = Commands("authorize").front();
    ASSERT_TRUE(login.Has("hardwareinfo"));
    // Keeps the comparison below from passing with two empty descriptions.
    EXPECT_FALSE(sent.Get("hardwareinfo").empty());
    EXPECT_EQ(sent.Get("hardwareinfo"), login.Get("hardwareinfo"));
}
