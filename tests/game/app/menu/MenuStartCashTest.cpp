// The cash-game entry against the cash platform behind the loopback
// multiplexer: the login and logout in one batch, the message of the day,
// the answers that show a box (updater, underage, activation, errors), a
// lost connection and the way back.

#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiText.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/network/mmx/MmxPushEvent.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/runtime/startup/CommandLine.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuStartCash.h"
#include "game/app/menu/StateMenuUpdater.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/race/cashnet/CashCmdLogout.h"
#include "tools/servers/CashServer.h"

using namespace MenuTesting;

namespace MenuStartCashTestParts
{

// The fixture stores this value both as the profile's password and as the platform account's, so a
// login succeeds unless a test scripts an error.
constexpr const char* Digest = "0123456789abcdef0123456789abcdef";

// The entry runs end to end here: ShowState opens the state, Pump moves the connection and the
// GUI, and the loopback server answers. Tests that need an exact order of answers skip the network
// and hand them to the state through Answer. Results are read from the journal, the open dialog,
// the profile and the recorded race mode requests.
class MenuStartCash : public MenuFixture
{
protected:
    void SetUp() override
    {
        start.watchdog.versionHash = "4.5.6";
        UseTexts();
        StartGame();
        // An ASSERT in a helper returns from that helper only, so SetUp has to look for the
        // failure itself before it goes on with a game that did not start.
        ASSERT_FALSE(HasFatalFailure());
        profile = ActiveProfile();
        ProfileConfig::SetNickname(profile, u"Hanna");
        // The two values differ so that a test can tell which of them the login sends.
        ProfileConfig::SetPasswords(profile, Fm3::String(Digest), Fm3::String("legacy"));

        // The server has to run before Aim asks it for its port.
        ASSERT_TRUE(server.Start());
        Fm3::CashPlatform::Account account;
        account.nick = "Hanna";
        account.password = Digest;
        server.GetPlatform().AddAccount(account);
        Fm3::MuxSettings settings;
        settings.preamble = server.GetMux().GetPreambleHex().c_str();
        settings.rsaExponent = server.GetMux().GetExponentHex().c_str();
        settings.rsaModulus = server.GetMux().GetModulusHex().c_str();
        Fm3::MuxSettings::Install(settings);
        // The manager is shared through Instance(), so it is destroyed once the new settings are
        // installed, and again in TearDown, to keep one test's state out of the next.
        Fm3::MuxManager::Instance().Destroy();
        connection = dynamic_cast<Fm3::GameConnection*>(start.system.GetConnection());
        ASSERT_NE(connection, nullptr);
        // The connection is aimed before the menu becomes active, so nothing the menu starts can
        // go to another endpoint.
        Aim();
        ActivateMenu();
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at an earlier ASSERT, because TearDown runs
        // even then.
        if (connection)
            connection->Destroy();
        start.game->SetMode(nullptr);
        Fm3::MuxManager::Instance().Destroy();
        // The server stops last, after the connection, the mode and the multiplexer manager are
        // gone, so the client side does not see it vanish.
        server.Stop();
    }

    // The game's connection goes to the loopback multiplexer.
    void Aim() { connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0); }

    // Updates the connection and the GUI until the condition holds; false
    // after ten seconds.
    bool Pump(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested after a full round and before the deadline. One round therefore
        // runs even if the condition already holds, and a condition met in the last round still
        // counts.
        for (;;)
        {
            connection->Update(0.0);
            GuiFrame();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The entry, until a box of the answer opens or the cash mode starts.
    bool Enter()
    {
        // Boxes of an earlier entry would end the wait at once, so the journal is emptied before
        // the state is shown. Tests that enter in a loop depend on this.
        ClearJournal();
        ShowState(StateMenuStartCash::ClassType());
        return Pump(
            [this]
            {
                const std::vector<std::string> opened = Entries("gui dialog ");
                return CashStarts() > 0 || std::any_of(opened.begin(), opened.end(),
                                                       [](const std::string& line) {
                                                           // The waiting box is logged with "modal 0" and the
                                                           // boxes of an answer with "modal 1". The name alone
                                                           // would not do, since both can be a "networkbox".
                                                           return line.find(" modal 1 ") != std::string::npos;
                                                       });
            });
    }
    // The times the cash mode was asked for.
    int CashStarts() const
    {
        int starts = 0;
        for (const RaceModeRequest& request : menuParts->requests)
            starts += request.kind == RaceModeRequest::Cash ? 1 : 0;
        return starts;
    }
    // Gives an empty string when the state has no dialog, so a comparison with a name fails
    // instead of reading through null.
    std::string DialogName() const
    {
        Fm3::GuiDialog* dialog = StateDialog();
        return dialog ? dialog->GetName().GetText() : std::string();
    }
    // What the element shows in the state's dialog; "<none>" without it.
    std::string Shown(const char* id) const
    {
        Fm3::GuiElement* element = StateElement(id);
        if (auto* text = dynamic_cast<Fm3::GuiText*>(element))
            return SystemDoubles::Narrow(text->GetText());
        if (auto* inner = dynamic_cast<Fm3::GuiContainer*>(element))
        {
            Fm3::Array<Fm3::GuiElement*> texts;
            inner->CollectElements(Fm3::GuiText::ClassType(), texts);
            if (texts.GetQuantity() > 0)
                return SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(texts[0])->GetText());
        }
        return "<none>";
    }
    // The text id the waiting box's message was aliased to last.
    std::string BoxMessage() const
    {
        // The closing space keeps longer ids with the same beginning out, and its length is what
        // substr cuts off: "gui alias networkbox_message message_cash_connecting" gives
        // "message_cash_connecting". The last entry wins.
        const std::string prefix = "gui alias networkbox_message ";
        const std::vector<std::string> aliases = Entries(prefix);
        return aliases.empty() ? std::string() : aliases.back().substr(prefix.size());
    }
    // Compares with the whole journal line, empty tag and link 4 included, and counts what was
    // logged since the journal was last cleared. It does not tell whether the box is still open.
    bool Modal(const char* dialog) const
    {
        return Count(std::string("gui dialog ") + dialog + " modal 1 tag '' link 4") > 0;
    }
    // The reply of the command, as the connection hands it to the state.
    void Answer(CashCommand* command, const std::vector<std::pair<const char*, std::u16string>>& pairs)
    {
        // The pairs go in as raw response fields, so ParseResponse reads them as it would a reply
        // from the platform.
        for (const auto& [name, value] : pairs)
            command->GetResponseList().Add(Fm3::String(name), value);
        ASSERT_TRUE(command->ParseResponse());
        Fm3::MmxResponseEvent event(command);
        ActiveState()->OnEvent(&event);
        GuiFrame();
        // Answer takes over the command its caller made with new. The event refers to it, so it is
        // freed only after the state has handled the event and a frame has run.
        delete command;
    }

    Fm3::CashServer server;
    // Owned by the game's system, not by the fixture.
    Fm3::GameConnection* connection = nullptr;
    Profile* profile = nullptr;
};

} // namespace MenuStartCashTestParts

using namespace MenuStartCashTestParts;

TEST(MenuStartCashLabel, TheActivationLabelIsTheHostWithoutSchemePathOrPort)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"http://www.example.com/activate?id=7", u"www.example.com"},
        {u"http://pay.example.com:8080/x", u"pay.example.com"},
        {u"http://host", u"host"},
        {u"www.example.com/a", u"www.example.com"},
        // Without "http://" the scheme stays up to its ':'.
        {u"https://secure.example.com/a", u"https"},
        {u"", u""},
    };
    for (const auto& [url, label] : cases)
        EXPECT_EQ(StateMenuStartCash::ActivationLabel(url), label);
}

TEST_F(MenuStartCash, ALoginWithoutMessageStartsTheCashModeWithTheLogoutsAnswerAfterOneBatch)
{
    ShowState(StateMenuStartCash::ClassType());
    // Checked before the first Pump, while no answer can have replaced the waiting box.
    EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);
    EXPECT_EQ(BoxMessage(), "message_cash_connecting");
    ASSERT_TRUE(Pump([this] { return CashStarts() > 0; }));
    EXPECT_EQ(CashStarts(), 1);
    EXPECT_TRUE(connection->IsEncrypted());
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 1);
    EXPECT_EQ(StateDialog(), nullptr);

    const auto record = server.GetPlatform().GetRecord();
    ASSERT_EQ(record.size(), 2u);
    // Each record is a list of name and value pairs, and the value of its first pair is the
    // command's name.
    EXPECT_EQ(record[0][0].second, "login");
    EXPECT_EQ(record[1][0].second, "logout");
    // A map allows lookup by name. A parameter that was not sent reads as an empty string, so the
    // comparisons below fail instead of throwing, and the hardware info check catches both a
    // missing and an empty value.
    std::map<std::string, std::string> login(record[0].begin(), record[0].end());
    EXPECT_EQ(login["nick"], "Hanna");
    // Online mode 0: the ordinary digest.
    EXPECT_EQ(login["password"], Digest);
    EXPECT_EQ(login["developer"], "0");
    EXPECT_EQ(login["versionhash"], "4.5.6");
    EXPECT_EQ(login["edition"], "demo");
    EXPECT_EQ(login["language"], "en");
    EXPECT_EQ(login["installationid"], start.system.GetInstallationId().GetText());
    EXPECT_FALSE(login["hardwareinfo"].empty());
}

TEST_F(MenuStartCash, AMessageOfTheDayWaitsForOkayAndOnlyThenTheCashModeStarts)
{
    ShowState(StateMenuStartCash::ClassType());
    // The answers as the batch hands them over, one by one.
    Answer(new CashCmdLogin(ActiveState(), u"Hanna", Fm3::String(Digest), 0, Fm3::String("h"),
                            Fm3::String("en"), Fm3::String("demo"), Fm3::String("i"), Fm3::String("w")),
           {{"errorcode", u"0"}, {"motd", u"Snow at last"}});
    EXPECT_EQ(DialogName(), "messagebox");
    EXPECT_TRUE(Modal("messagebox"));
    EXPECT_EQ(Shown("message"), "Snow at last");
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 1);
    // The logout's answer arrives while the message is still open. It must not start the mode,
    // which is left to "okay".
    Answer(new CashCmdLogout(ActiveState()), {{"errorcode", u"0"}});
    EXPECT_EQ(CashStarts(), 0);
    ASSERT_TRUE(Command("okay"));
    EXPECT_EQ(CashStarts(), 1);

    // Without a message the login's answer only closes the box: the
    // logout's answer starts the mode.
    ShowState(StateMenuStartCash::ClassType());
    Answer(new CashCmdLogin(ActiveState(), u"Hanna", Fm3::String(Digest), 0, Fm3::String("h"),
                            Fm3::String("en"), Fm3::String("demo"), Fm3::String("i"), Fm3::String("w")),
           {{"errorcode", u"0"}, {"motd", u""}});
    EXPECT_EQ(StateDialog(), nullptr);
    // Still the one start of the first half, as the count runs on through the test. The logout's
    // answer below makes it two.
    EXPECT_EQ(CashStarts(), 1);
    Answer(new CashCmdLogout(ActiveState()), {{"errorcode", u"0"}});
    EXPECT_EQ(CashStarts(), 2);
}

TEST_F(MenuStartCash, ThePlatformsMessageOfTheDayHoldsTheCashModeBackPastTheLogoutsAnswerUntilOkay)
{
    Fm3::CashPlatform::Account account;
    account.nick = "Hanna";
    account.password = Digest;
    account.motd = "Fresh snow on every slope";
    // This account has the nickname SetUp already added, and the test relies on its taking the
    // earlier one's place, since that one has no message.
    server.GetPlatform().AddAccount(account);
    ASSERT_TRUE(Enter());
    EXPECT_EQ(DialogName(), "messagebox");
    EXPECT_TRUE(Modal("messagebox"));
    EXPECT_EQ(Shown("message"), "Fresh snow on every slope");
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 1);
    // Both answers of the batch are in: the logout's started nothing.
    ASSERT_TRUE(Pump([this] { return connection->GetCurrentBatch() == nullptr; }));
    // Enter returns as soon as the box opens, which may be before the logout's answer. Without the
    // wait above, a count of zero starts would prove nothing.
    ASSERT_EQ(server.GetPlatform().GetRecord().size(), 2u);
    EXPECT_EQ(CashStarts(), 0);
    ASSERT_TRUE(Command("okay"));
    EXPECT_EQ(CashStarts(), 1);
}

TEST_F(MenuStartCash, TheLoginsErrorsShowTheirBoxesAndMarkTheProfileUnregistered)
{
    struct Case
    {
        int code;
        const char* dialog;
        // The element and what it shows.
        const char* element;
        const char* shown;
        bool underaged;
    };
    // Code 102 comes twice because its box has two elements to check. Code 77 stands for an error
    // without a box of its own: the platform's text is dropped for the general network message.
    const Case cases[] = {
        {100, "networkbox", "message", "Wrong password", false},
        {103, "networkbox", "message", "Wrong password", false},
        {4, "updater_error", "message", "Wrong password", false},
        {102, "cash_activate", "url", "activate.example.com", false},
        {102, "cash_activate", "message", "Wrong password", false},
        {77, "networkbox", "message", "<network error>", false},
        // Last: the flag stays.
        {101, "networkbox", "message", "Wrong password", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Set anew in each round, so the 0 expected below comes from this round's answer and not
        // from the one before.
        ProfileConfig::SetRegistered(profile, 1);
        // The address has a scheme, a port and a path, so the "url" element of the activation box
        // must show the shortened "activate.example.com".
        server.GetPlatform().ScriptError("login", c.code, "Wrong password",
                                         "http://activate.example.com:81/a?id=1");
        ASSERT_TRUE(Enter());
        EXPECT_EQ(DialogName(), c.dialog);
        EXPECT_TRUE(Modal(c.dialog));
        const std::string shown = c.shown;
        // The general message is checked by its text id, not by its wording, which belongs to the
        // edition's texts.
        if (shown == "<network error>")
            EXPECT_EQ(BoxMessage(), "message_network_error");
        else
            EXPECT_EQ(Shown(c.element), shown);
        EXPECT_EQ(ProfileConfig::GetRegistered(profile), 0);
        EXPECT_EQ(ProfileConfig::GetUnderaged(profile), c.underaged ? 1 : 0);
        EXPECT_EQ(CashStarts(), 0);
        ASSERT_TRUE(Command("cancel"));
        EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
        // Cancel gives the connection up, so it is pointed at the loopback again for the next
        // round.
        Aim();
    }
    ASSERT_EQ(ProfileConfig::GetUnderaged(profile), 1);
    // The underaged player no longer sees the cash game in the main menu.
    ShowState(StateMenuMain::ClassType());
    Fm3::GuiElement* cash = StateElement("cashgame");
    ASSERT_NE(cash, nullptr);
    EXPECT_FALSE(cash->IsVisible());
}

TEST_F(MenuStartCash, UpdateEndsTheGameWithTheUpdatersCommandLine)
{
    server.GetPlatform().ScriptError("login", 4, "Get the new version");
    ASSERT_TRUE(Enter());
    ASSERT_EQ(DialogName(), "updater_error");
    EXPECT_EQ(Shown("message"), "Get the new version");
    ASSERT_TRUE(Command("update"));
    const std::string command = start.system.GetExitCommand().GetText();
    EXPECT_EQ(command, StateMenuUpdater::UpdaterCommand(start.system.GetCommandLine()).GetText());
    // The prefix "./updater " is 10 characters long. What follows it are the arguments, which the
    // log line repeats behind the name "Updater.exe".
    ASSERT_EQ(command.compare(0, 10, "./updater "), 0) << command;
    EXPECT_TRUE(
        start.Logged("System::Shutdown() StateMenuStartCash: starting Updater.exe " + command.substr(10)));
    EXPECT_EQ(start.system.quits, 1);
}

TEST_F(MenuStartCash, TheActivationLinkEndsTheGameAndOnlyAWebAddressIsOpened)
{
    // The button and the link itself take the same road.
    struct Case
    {
        const char* command;
        const char* url;
        const char16_t* opened;
    };
    // An empty third column means that no address is handed over: other schemes and an address
    // with a space are refused. The game ends in those cases too.
    const Case cases[] = {
        {"activate", "https://activate.example.com/a?id=1", u"https://activate.example.com/a?id=1"},
        {"activate", "javascript:alert(1)", u""},
        {"activate", "http://activate.example.com/a b", u""},
        {"url", "http://activate.example.com/b?id=2", u"http://activate.example.com/b?id=2"},
        {"url", "javascript:alert(1)", u""},
        {"url", "ftp://activate.example.com/f", u""},
    };
    // A running total: each case must add exactly one quit, whether or not its address was
    // accepted.
    int quits = 0;
    for (const auto& [command, url, opened] : cases)
    {
        SCOPED_TRACE(std::string(command) + " " + url);
        // Without this, the address accepted in an earlier case would still be there when a
        // refused one expects an empty string.
        start.system.SetExitUrl(u"");
        server.GetPlatform().ScriptError("login", 102, "Activate first", url);
        ASSERT_TRUE(Enter());
        ASSERT_EQ(DialogName(), "cash_activate");
        ASSERT_TRUE(Command(command));
        EXPECT_EQ(start.system.GetExitUrl(), opened);
        EXPECT_EQ(start.system.quits, ++quits);
        EXPECT_TRUE(start.Logged("System::Shutdown() StateMenuStartCash Activate"));
        // The test's system only counts the quit, so the state is still active and has to be left
        // before the next entry.
        ASSERT_TRUE(Command("cancel"));
        Aim();
    }
}

TEST_F(MenuStartCash, AClosedConnectionResetsTheEndpointAndOffersARetryThatLogsInAgain)
{
    const int alternation = start.game->GetMuxAlternation();
    ProfileConfig::SetRegistered(profile, 1);
    // The connection goes down while the entry waits.
    ShowState(StateMenuStartCash::ClassType());
    connection->Destroy();
    ASSERT_TRUE(connection->IsClosed());
    // The endpoint is set again before the retry box is made.
    int alternationAtBox = alternation;
    // The hook sees the box at the moment it is made, which a check after the event could not. It
    // captures locals by reference and is therefore taken off again below.
    gui->onDialog = [&](const Fm3::String& name)
    {
        if (name == Fm3::String("networkbox_retry"))
            alternationAtBox = start.game->GetMuxAlternation();
    };
    Fm3::MmxConnectionClosedEvent closed;
    ActiveState()->OnEvent(&closed);
    GuiFrame();
    gui->onDialog = nullptr;
    ASSERT_EQ(DialogName(), "networkbox_retry");
    EXPECT_TRUE(Modal("networkbox_retry"));
    EXPECT_NE(alternationAtBox, alternation);
    // The endpoint was switched once, before the box, and not a second time after it.
    EXPECT_EQ(start.game->GetMuxAlternation(), alternationAtBox);
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 0);
    EXPECT_EQ(CashStarts(), 0);

    // Retry opens the connection again (to the endpoint the game set; here
    // the loopback again) and logs in.
    Aim();
    // Aiming sets the address but opens nothing, so the login below shows that "retry" itself
    // opened the connection.
    ASSERT_TRUE(connection->IsClosed());
    ClearJournal();
    ASSERT_TRUE(Command("retry"));
    EXPECT_EQ(BoxMessage(), "message_cash_connecting");
    ASSERT_TRUE(Pump([this] { return CashStarts() > 0; }));
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 1);
}

TEST_F(MenuStartCash, ABadConnectionOffersARetryOfTheSameConnectionAndPushesAreIgnored)
{
    ShowState(StateMenuStartCash::ClassType());
    ASSERT_TRUE(Pump([this] { return connection->IsOpen(); }));
    const int alternation = start.game->GetMuxAlternation();
    // The braces matter: with parentheses after the list's type this line would declare a function
    // instead of an event.
    Fm3::MmxPushEvent push(Fm3::MmxNameValueList{});
    ActiveState()->OnEvent(&push);
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(ActiveStateName(), "StateMenuStartCash");

    // The login was accepted with a message before the connection went
    // bad: the retry shows the message again in place of the waiting box.
    Answer(new CashCmdLogin(ActiveState(), u"Hanna", Fm3::String(Digest), 0, Fm3::String("h"),
                            Fm3::String("en"), Fm3::String("demo"), Fm3::String("i"), Fm3::String("w")),
           {{"errorcode", u"0"}, {"motd", u"Snow at last"}});
    Fm3::MmxBadConnectionEvent bad;
    ActiveState()->OnEvent(&bad);
    GuiFrame();
    EXPECT_EQ(DialogName(), "networkbox_retry");
    // A bad connection keeps its endpoint, unlike a closed one, which moves on to another before
    // the retry box.
    EXPECT_EQ(start.game->GetMuxAlternation(), alternation);
    EXPECT_EQ(ProfileConfig::GetRegistered(profile), 0);
    ClearJournal();
    ASSERT_TRUE(Command("retry"));
    // The whole list is compared, so the order counts: the waiting box comes first, then the
    // message that replaces it, and no other box.
    EXPECT_EQ(Entries("gui dialog "),
              (std::vector<std::string>{"gui dialog networkbox modal 0 tag '' link 4",
                                        "gui dialog messagebox modal 1 tag '' link 4"}));
    EXPECT_EQ(DialogName(), "messagebox");
    EXPECT_EQ(Shown("message"), "Snow at last");
    ASSERT_TRUE(Command("okay"));
    EXPECT_EQ(CashStarts(), 1);
}

TEST_F(MenuStartCash, CancelDestroysTheConnectionWithoutAFurtherBox)
{
    ShowState(StateMenuStartCash::ClassType());
    ASSERT_TRUE(Pump([this] { return connection->IsOpen(); }));
    ClearJournal();
    ASSERT_TRUE(Command("cancel"));
    // Each Pump with a condition that is true runs one round. Twenty of them give a late closing
    // event the chance to open the retry box, which must not appear.
    for (int i = 0; i < 20; ++i)
        Pump([] { return true; });
    EXPECT_TRUE(connection->IsClosed());
    EXPECT_EQ(ActiveStateName(), "StateMenuLogin");
    EXPECT_EQ(Count("gui dialog networkbox_retry modal 1 tag '' link 4"), 0);
    EXPECT_EQ(CashStarts(), 0);
}
