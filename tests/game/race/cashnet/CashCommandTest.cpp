// The cash commands: their run-time types, the request lines they send, the
// login the game builds for a profile, and the reply check that decides
// between delivering a reply and closing the connection.

#include "CashTestSupport.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/object/Rtti.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/app/ParameterList.h"
#include "game/race/cashnet/CashCmdAcquireGame.h"
#include "game/race/cashnet/CashCmdConfirmGame.h"
#include "game/race/cashnet/CashCmdFinishedRace.h"
#include "game/race/cashnet/CashCmdGetGame.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/race/cashnet/CashCmdLogout.h"
#include "game/race/cashnet/CashCmdValGetRace.h"
#include "game/race/cashnet/CashCmdValLogin.h"
#include "game/race/cashnet/CashCmdValSetRace.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <tinyxml.h>

#include <functional>
#include <utility>

using namespace CashTesting;
using Fm3::String;

namespace CashTesting
{
FM3_IMPLEMENT_TYPE(RecordingState, "CashTesting.RecordingState", Fm3::ModeState)
} // namespace CashTesting

namespace CashCommandTesting
{

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The request list's pairs, values in UTF-8.
Pairs PairsOf(const Fm3::MmxNameValueList& list)
{
    // The pairs keep the order of the list and any repeated names, so comparing them with an
    // expected vector checks the sequence of the parameters as well as their values.
    Pairs pairs;
    for (int i = 0; i < list.GetQuantity(); ++i)
    {
        std::string value;
        Fm3::WideToUtf8(value, list.GetValueAt(i));
        pairs.emplace_back(list.GetName(i).GetText(), value);
    }
    return pairs;
}

// What a command read of its reply, in its own terms.
std::string Fields(CashCommand& command)
{
    // The error code, message and url come first for whatever command is passed in. A command that
    // matches none of the casts below, such as the logout, yields just this part. Spelling and
    // spacing matter, since the reply test compares the whole text with its table.
    std::string text = "code " + std::to_string(command.GetErrorCode()) + " message '" +
                       Narrow(command.GetErrorMessage()) + "' url '" + Narrow(command.GetErrorUrl()) + "'";
    // A cast to a class the command does not have gives null and adds nothing. The classes tested
    // here are siblings directly under CashCommand, so at most one of these blocks adds its
    // fields.
    if (auto* login = dynamic_cast<CashCmdLogin*>(&command))
        text += " motd '" + Narrow(login->GetMotd()) + "' depositurl '" + login->GetDepositUrl().GetText() + "'";
    if (auto* acquire = dynamic_cast<CashCmdAcquireGame*>(&command))
        text += " alternative '" + Narrow(acquire->GetAlternative()) + "'";
    if (auto* confirm = dynamic_cast<CashCmdConfirmGame*>(&command))
        text += " hash " + std::to_string(confirm->GetHash()) + " maxtime " + std::to_string(confirm->GetMaxTime()) +
                " opponentdata '" + confirm->GetOpponentData().GetText() + "' opponentnick '" +
                Narrow(confirm->GetOpponentNick()) + "' opponentbesttime " +
                std::to_string(confirm->GetOpponentBestTime());
    // The text then holds the word message twice: first the error message, then the command's own
    // message from a successful reply, as in "code 0 message '' url '' message 'You won'".
    if (auto* finished = dynamic_cast<CashCmdFinishedRace*>(&command))
        text += " message '" + Narrow(finished->GetMessage()) + "'";
    // The first value is wrapped in a std::string because two plain C strings cannot be joined
    // with +; the rest of the chain then follows from that string.
    if (auto* game = dynamic_cast<CashCmdGetGame*>(&command))
        text += " data0 '" + std::string(game->GetData0().GetText()) + "' data1 '" + game->GetData1().GetText() +
                "'";
    if (auto* race = dynamic_cast<CashCmdValGetRace*>(&command))
        text += " hash " + std::to_string(race->GetHash()) + " data '" + Narrow(race->GetData()) + "' besttime " +
                std::to_string(race->GetBestTime());
    return text;
}

// A configuration with one edition of that id and "onlinemodes".
AppConfig* MakeConfig(const std::string& edition, int onlineModes, Fm3::ParameterList& parameters)
{
    // The edition id goes into the XML unescaped, so it must hold no quote, ampersand or angle
    // bracket. The other attributes are fixed fillers; a caller varies just the id and the online
    // modes.
    const std::string text = "<appconfig><editions><edition id=\"" + edition + "\" name=\"E\" "
                             "menubackground=\"m\" changeuserdata=\"1\" onlinemodes=\"" +
                             std::to_string(onlineModes) +
                             "\" registrationurl=\"r\" exitbanner=\"1\" flagsource=\"f\" country=\"49\"/>"
                             "</editions></appconfig>";
    // The name given to the constructor does not load a file; the content comes from the text
    // parsed on the next line.
    auto* document = new TiXmlDocument("AppConfig.xml");
    document->Parse(text.c_str());
    auto* config = new AppConfig(document);
    // An EXPECT is used because the ASSERT macros return without a value and so do not compile in
    // a function that returns a pointer. After a failure the configuration is still handed back
    // and the test goes on, marked as failed.
    EXPECT_TRUE(config->SetAppContext(&parameters));
    return config;
}

// Adds nothing to the shared fixture; it gives the tests below their own suite name.
class CashCommandTest : public CashFixture
{
};

} // namespace CashCommandTesting

using namespace CashCommandTesting;

TEST_F(CashCommandTest, EveryClassHasItsRunTimeTypeUnderTheCashCommandOrPushEvent)
{
    // Type name first, then the name of its direct base. The two concrete push events therefore
    // list CashPushEvent, not the engine's Fm3.MmxPushEvent one level further up.
    const std::pair<const char*, const char*> types[] = {
        {"CashCommand", "Fm3.MmxClientRequest"},
        {"CashCmdLogin", "CashCommand"},
        {"CashCmdLogout", "CashCommand"},
        {"CashCmdAcquireGame", "CashCommand"},
        {"CashCmdConfirmGame", "CashCommand"},
        {"CashCmdFinishedRace", "CashCommand"},
        {"CashCmdGetGame", "CashCommand"},
        {"CashCmdWait", "CashCommand"},
        {"CashCmdValLogin", "CashCommand"},
        {"CashCmdValLogout", "CashCommand"},
        {"CashCmdValGetRace", "CashCommand"},
        {"CashCmdValSetRace", "CashCommand"},
        {"CashPushEvent", "Fm3.MmxPushEvent"},
        {"CashPushEventUpdate", "CashPushEvent"},
        {"CashPushEventGameAvailable", "CashPushEvent"},
    };
    for (const auto& [name, base] : types)
    {
        SCOPED_TRACE(name);
        const Fm3::Rtti* type = Fm3::FindRtti(String(name));
        // Both pointers are checked with ASSERT before they are followed. A missing type or base
        // ends the whole test there, so the rows after it are not examined in that run.
        ASSERT_NE(type, nullptr);
        ASSERT_NE(type->GetBase(), nullptr);
        // Compares the characters of the names, not the pointers.
        EXPECT_STREQ(type->GetBase()->GetName(), base);
    }
}

TEST_F(CashCommandTest, EachCommandSendsItsWordThenItsParametersInOrder)
{
    struct Case
    {
        // A factory instead of a finished command, because the owner belongs to the running test
        // and is passed in when the row's turn comes.
        std::function<CashCommand*(Fm3::ModeState*)> make;
        const char* line;
    };
    const Case cases[] = {
        // The race-data text travels escaped as every batch value is.
        {[](Fm3::ModeState* s) { return new CashCmdFinishedRace(s, true, 83456, 2, String("QUJD;x=y&z\\w==")); },
         "command=finishedrace&finished=1&time=83456&crashes=2&data=QUJD\\59x\\61y\\38z\\92w\\61\\61"},
        {[](Fm3::ModeState* s) { return new CashCmdFinishedRace(s, false, -1, 0, String()); },
         "command=finishedrace&finished=0&time=-1&crashes=0&data="},
        {[](Fm3::ModeState* s) { return new CashCmdLogout(s); }, "command=logout"},
        {[](Fm3::ModeState* s) { return new CashCmdAcquireGame(s, 2, 1, 17); },
         "command=acquiregame&ante=2&mode=1&acquireid=17"},
        {[](Fm3::ModeState* s) { return new CashCmdConfirmGame(s); }, "command=confirmgame"},
        {[](Fm3::ModeState* s) { return new CashCmdGetGame(s, u"m\u00e48"); },
         "command=getgame&gameid=m\xc3\xa4"
         "8"},
        {[](Fm3::ModeState* s) { return new CashCmdValLogin(s, 18, 3); },
         "command=vallogin&trackid=18&weatherid=3&physicsversion=1"},
        {[](Fm3::ModeState* s) { return new CashCmdValGetRace(s); }, "command=valgetrace"},
        {[](Fm3::ModeState* s) { return new CashCmdValSetRace(s, true, u"ok; fine"); },
         "command=valsetrace&isvalid=1&comment=ok\\59 fine"},
        {[](Fm3::ModeState* s) { return new CashCmdValSetRace(s, false, u""); },
         "command=valsetrace&isvalid=0&comment="},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::unique_ptr<CashCommand> command(c.make(owner.Get()));
        EXPECT_EQ(command->GetOwner(), owner.Get());
        Fm3::ByteArray line;
        command->Encode(line);
        // The string is built from the array's own length rather than up to a zero byte, so a
        // surplus byte at the end of the encoded line would fail the comparison.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.GetArray()),
                              static_cast<std::size_t>(line.GetQuantity())),
                  c.line);
        // Before any reply is decoded the command reports no error.
        EXPECT_EQ(command->GetErrorCode(), 0);
    }
}

TEST_F(CashCommandTest, LoginOfAProfileSendsTheDigestTheEditionAsksForAndTheMachinesDescription)
{
    struct Case
    {
        const char* what;
        const char* edition;
        int onlineModes;
        bool cashMode;
        bool testServer;
        const char* password;
        const char* developer;
    };
    // The rows expect the legacy digest in two situations: online modes 2, whether or not it is
    // the cash mode, and edition K4 in the cash mode. K4 outside the cash mode sends the ordinary
    // digest again. The developer field depends on the test server setting and is 1 in the last
    // row alone.
    const Case cases[] = {
        {"ordinary", "demo", 0, true, false, "ordinarydigest", "0"},
        {"online modes 2", "demo", 2, false, false, "legacydigest", "0"},
        {"online modes 2 in the cash mode", "demo", 2, true, false, "legacydigest", "0"},
        {"K4 in the cash mode", "K4", 1, true, false, "legacydigest", "0"},
        {"K4 in the menu", "K4", 1, false, false, "ordinarydigest", "0"},
        {"test server", "demo", 3, false, true, "ordinarydigest", "1"},
    };
    // Declared before the profile that receives its address, so it is destroyed after the profile.
    TiXmlElement element("profile");
    Profile profile(&element, String("joerg"));
    ASSERT_TRUE(ProfileConfig::SetNickname(&profile, u"J\u00f6rg&Co"));
    // The two digests differ, so the password in the request shows which one was chosen.
    ASSERT_TRUE(ProfileConfig::SetPasswords(&profile, String("ordinarydigest"), String("legacydigest")));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The edition and language must be in the parameters before MakeConfig runs, because it
        // hands these same parameters to SetAppContext. Both steps are repeated for each row,
        // since edition and online modes change from row to row.
        application.parameters.Set(String("edition"), String(c.edition));
        application.parameters.Set(String("language"), String("de"));
        application.SetAppConfig(MakeConfig(c.edition, c.onlineModes, application.parameters));
        application.testServer = c.testServer;

        // The version text contains = and ; on purpose: the request list must hold it unchanged,
        // as escaping belongs to the encoding of the line.
        std::unique_ptr<CashCmdLogin> login(CashCmdLogin::Create(owner.Get(), &profile, String("a=b;c"), c.cashMode));
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(login->GetOwner(), owner.Get());

        // The machine's description is the one the game server's login
        // sends.
        Fm3::NetworkSession session(nullptr);
        std::unique_ptr<Fm3::NetworkRequest> authorize(session.BuildRequest(nullptr));
        const Fm3::NetworkCommand& first = authorize->GetCommand(0);
        // The placeholder has six characters, so the length check after the loop fails if the
        // session's request has no hardwareinfo parameter. Without that check, a missing
        // description would show up merely as a confusing mismatch in the pairs.
        std::string hardware = "(none)";
        for (int i = 0; i < first.GetParameterQuantity(); ++i)
        {
            if (first.GetParameterName(i) == String("hardwareinfo"))
                hardware = Narrow(first.GetParameterValue(i));
        }
        EXPECT_GT(hardware.size(), 8u);

        // The comparison covers order and count too: a parameter added, dropped or moved in the
        // login fails here.
        const Pairs expected = {{"command", "login"},
                                {"nick", "J\xc3\xb6rg&Co"},
                                {"password", c.password},
                                {"developer", c.developer},
                                {"versionhash", "a=b;c"},
                                {"physicsversion", "1"},
                                {"language", "de"},
                                {"edition", c.edition},
                                {"installationid", system.GetInstallationId().GetText()},
                                {"hardwareinfo", hardware}};
        EXPECT_EQ(PairsOf(login->GetRequestList()), expected);
    }
    // The loop compares the installation id with the system's own answer, which would also match
    // if both were empty; this line rules that out.
    EXPECT_GT(std::string(system.GetInstallationId().GetText()).size(), 0u);
}

TEST_F(CashCommandTest, ReplyThatPassesItsCheckReachesTheOwnerAndAnyOtherClosesTheConnection)
{
    struct Case
    {
        const char* what;
        std::function<CashCommand*(Fm3::ModeState*)> make;
        const char* reply;
        // True expects one response event at the owner and no close; false expects no event and
        // one close.
        bool delivered;
        // What the command holds afterwards, in the wording of Fields. Refused replies are
        // compared as well, so the rows also fix how much of a faulty reply is kept.
        const char* fields;
    };
    // The arguments are arbitrary, because the reply check concerns what comes back and not what
    // was sent.
    auto login = [](Fm3::ModeState* s)
    {
        return new CashCmdLogin(s, u"n", String("p"), 0, String("h"), String("de"), String("demo"), String("i"),
                                String("w"));
    };
    auto acquire = [](Fm3::ModeState* s) { return new CashCmdAcquireGame(s, 0, 0, 1); };
    auto confirm = [](Fm3::ModeState* s) { return new CashCmdConfirmGame(s); };
    auto finished = [](Fm3::ModeState* s) { return new CashCmdFinishedRace(s, true, 1, 0, String("d")); };
    auto getGame = [](Fm3::ModeState* s) { return new CashCmdGetGame(s, u"m1"); };
    auto valGetRace = [](Fm3::ModeState* s) { return new CashCmdValGetRace(s); };
    auto logout = [](Fm3::ModeState* s) { return new CashCmdLogout(s); };
    // An errorcode must be a complete number: x1, 0x and an empty value are refused. With code 0
    // the command's required fields must be present, though motd may be empty. With another code,
    // negative ones included, an errormessage is required instead, so acquiregame with code 200
    // passes without alternative. A hash of x, by contrast, reads as 0 and the reply is still
    // delivered. In the deposit url, a\611 is \61 followed by 1 and gives a=1.
    const Case cases[] = {
        {"login with an empty motd and no deposit url", login, "errorcode=0&motd=", true,
         "code 0 message '' url '' motd '' depositurl ''"},
        {"login with both", login, "errorcode=0&motd=Hi \\38 welcome&depositurl=http://pay.example/d?a\\611", true,
         "code 0 message '' url '' motd 'Hi & welcome' depositurl 'http://pay.example/d?a=1'"},
        {"login without motd", login, "errorcode=0&depositurl=x", false,
         "code 0 message '' url '' motd '' depositurl ''"},
        {"acquiregame without alternative", acquire, "errorcode=0", false, "code 0 message '' url '' alternative ''"},
        {"acquiregame error needs no alternative", acquire, "errorcode=200&errormessage=no money", true,
         "code 200 message 'no money' url '' alternative ''"},
        {"error without errormessage", login, "errorcode=100&errorurl=http://x", false,
         "code 100 message '' url '' motd '' depositurl ''"},
        {"error with a message and an url", login, "errorcode=101&errormessage=banned&errorurl=http://help", true,
         "code 101 message 'banned' url 'http://help' motd '' depositurl ''"},
        {"negative error code with a message", logout, "errorcode=-3&errormessage=m", true,
         "code -3 message 'm' url ''"},
        {"no errorcode", logout, "motd=x", false, "code 0 message '' url ''"},
        {"errorcode that is no number", logout, "errorcode=x1", false, "code 0 message '' url ''"},
        {"errorcode with a number and more", logout, "errorcode=0x", false, "code 0 message '' url ''"},
        {"empty errorcode", logout, "errorcode=", false, "code 0 message '' url ''"},
        {"logout", logout, "errorcode=0", true, "code 0 message '' url ''"},
        {"confirmgame whole", confirm,
         "errorcode=0&hash=77&maxtime=240&opponentdata=QUJD&opponentnick=Rival&opponentbesttime=61000", true,
         "code 0 message '' url '' hash 77 maxtime 240 opponentdata 'QUJD' opponentnick 'Rival' opponentbesttime "
         "61000"},
        {"confirmgame with only what it needs", confirm, "errorcode=0&hash=x&maxtime=240", true,
         "code 0 message '' url '' hash 0 maxtime 240 opponentdata '' opponentnick '' opponentbesttime 0"},
        {"confirmgame without maxtime", confirm, "errorcode=0&hash=77", false,
         "code 0 message '' url '' hash 77 maxtime 0 opponentdata '' opponentnick '' opponentbesttime 0"},
        {"finishedrace", finished, "errorcode=0&message=You won", true,
         "code 0 message '' url '' message 'You won'"},
        {"finishedrace without message", finished, "errorcode=0", false,
         "code 0 message '' url '' message ''"},
        {"getgame", getGame, "errorcode=0&data0=AA&data1=BB", true,
         "code 0 message '' url '' data0 'AA' data1 'BB'"},
        {"getgame without data1", getGame, "errorcode=0&data0=AA", false,
         "code 0 message '' url '' data0 'AA' data1 ''"},
        {"valgetrace", valGetRace, "errorcode=0&hash=4711&data=d&besttime=59000", true,
         "code 0 message '' url '' hash 4711 data 'd' besttime 59000"},
        // Every field is looked up, even after one that is missing.
        {"valgetrace without hash", valGetRace, "errorcode=0&data=d&besttime=59000", false,
         "code 0 message '' url '' hash 0 data 'd' besttime 59000"},
        {"valgetrace without data", valGetRace, "errorcode=0&hash=4711&besttime=59000", false,
         "code 0 message '' url '' hash 4711 data '' besttime 59000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The owner is shared by all rows, so events of the previous one must go before the exact
        // comparison below.
        owner->events.clear();
        ClosingConnection connection;
        std::unique_ptr<CashCommand> command(c.make(owner.Get()));
        // Decoding succeeds even for the replies that are refused later; the decision falls in
        // OnServerResponse, which delivers to the owner given at construction or closes the
        // connection passed to it.
        ASSERT_TRUE(command->Decode(Bytes(c.reply)));
        command->OnServerResponse(&connection);
        EXPECT_EQ(owner->events, c.delivered ? std::vector<std::string>{"Fm3.MmxResponseEvent"}
                                             : std::vector<std::string>{});
        EXPECT_EQ(connection.closes, c.delivered ? 0 : 1);
        EXPECT_EQ(Fields(*command), c.fields);
    }
}
