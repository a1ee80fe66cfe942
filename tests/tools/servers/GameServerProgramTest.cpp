// The gameserver program as a hostile local client meets it: a seeded
// pilot's account, impossible results, the operator's validation commands
// asked by a player and nicknames of bad text, each over the road a client
// takes (the batch port, the multiplexer's TCP and HTTP roads).
#include "tools/servers/BatchCodec.h"

#include "LoopbackClient.h"
#include "compat/os/ChildProcess.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/platform/TempDirectory.h"
#include "engine/services/files/FileIO.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Fm3::BatchCodec;

namespace
{

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The body of the answer to an HTTP/1.0 POST.
std::string PostTo(int port, const std::string& path, const std::string& body)
{
    const std::string whole =
        ExchangeRaw(port, "POST " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body)
            .bytes;
    const std::size_t at = whole.find("\r\n\r\n");
    return at == std::string::npos ? "no answer: " + whole : whole.substr(at + 4);
}

// One plain session on the multiplexer's HTTP road: a request line's answer
// and the pushes after it.
class HttpMuxSession
{
public:
    explicit HttpMuxSession(int muxPort) : port(muxPort)
    {
        const std::string opened = PostTo(port, "/mux", "open&199&5");
        id = opened.compare(0, 4, "open") == 0 ? opened.substr(4) : "";
    }

    std::string Ask(const std::string& line, std::vector<std::string>* pushes = nullptr)
    {
        if (PostTo(port, "/mux", "send&" + id + "&" + std::to_string(sent) + "&*" + SixBitText(line)) != "ok")
            return "not taken";
        ++sent;
        const std::string data =
            PostTo(port, "/mux", "receive&" + id + "&" + std::to_string(received) + "&0&0");
        if (data.compare(0, 4, "data") != 0)
            return "receive: " + data;
        std::vector<std::string> packets;
        for (std::size_t at = 4; at + 2 <= data.size();)
        {
            const std::size_t size =
                static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
            packets.push_back(data.substr(at + 2, size));
            at += 2 + size;
        }
        received += static_cast<int>(packets.size());
        if (packets.empty() || packets[0].empty() || packets[0][0] != '1')
            return "no answer";
        if (pushes)
            for (std::size_t i = 1; i < packets.size(); ++i)
                pushes->push_back(packets[i].substr(1));
        return packets[0].substr(1);
    }

    bool IsOpen() const { return !id.empty(); }

private:
    int port;
    std::string id;
    int sent = 0;
    int received = 0;
};

// One plain session on a multiplexer TCP port: the answer to each request.
class TcpMuxSession
{
public:
    TcpMuxSession(int port, const std::string& preamble) : socket(ConnectLoopback(port))
    {
        const std::string open = preamble + "direct&199&5 HTTP/1.1\r\n\r\n";
        (void)!::send(socket, open.data(), open.size(), MSG_NOSIGNAL);
        opened = Read(9).size() == 9;
    }
    ~TcpMuxSession() { ::close(socket); }
    TcpMuxSession(const TcpMuxSession&) = delete;
    TcpMuxSession& operator=(const TcpMuxSession&) = delete;

    // The answer packet; acknowledgements and pushes before it are passed
    // over.
    std::string Ask(const std::string& line)
    {
        const std::string frame = std::string(1, '\0') + static_cast<char>(line.size() & 0xff) +
                                  static_cast<char>(line.size() >> 8) + line;
        (void)!::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL);
        for (;;)
        {
            const std::string type = Read(1);
            if (type.empty())
                return "closed";
            if (type[0] != 0)
            {
                Read(4);
                continue;
            }
            const std::string length = Read(2);
            if (length.size() != 2)
                return "closed";
            const std::string payload =
                Read(static_cast<unsigned char>(length[0]) | static_cast<unsigned char>(length[1]) << 8);
            if (!payload.empty() && payload[0] == '1')
                return payload.substr(1);
        }
    }

    bool IsOpen() const { return opened; }

private:
    std::string Read(std::size_t count)
    {
        std::string bytes(count, '\0');
        const ssize_t got = count ? ::recv(socket, bytes.data(), count, MSG_WAITALL) : 0;
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    int socket;
    bool opened = false;
};

// The seed's pilots and their runs, as a seed file holds them.
const char* const PilotSeed = "run\tBirch\t18\t3\t-1\t2\t35000\tbirch-data\n"
                              "opponent\tBirch\t50000\tbirch-cash\n"
                              "opponent\tCornice\t90000\tcornice-cash\n";

// A registration of the nickname (and e-mail address), its fields otherwise
// good.
std::string RegistrationOf(const std::string& nickname, const std::string& email = "skier@example.org")
{
    return BatchCodec::SignedBody(
        {BatchCodec::CommandLine("register", {{"nick", nickname},
                                              {"pass", "0123456789abcdef0123456789abcdef"},
                                              {"email", email},
                                              {"firstname", "Fi"},
                                              {"lastname", "La"},
                                              {"birthyear", "1990"},
                                              {"fk_country", "1"},
                                              {"zipcode", "1234"},
                                              {"male", "1"}})});
}

// The program started on free ports with a data folder (whose database an
// earlier server may have written), the seed and an operator's port.
class GameServerProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempDirectory("gameserverprogram");
        ASSERT_FALSE(folder.empty());
        std::ofstream(folder + "/seed.txt", std::ios::binary) << PilotSeed;
    }

    void TearDown() override { Stop(); }

    // Ended as an operator ends it; it ends cleanly.
    void Stop()
    {
        if (!server)
            return;
        ::kill(server->GetId(), SIGTERM);
        int code = -1;
        EXPECT_TRUE(server->Wait(10000, code));
        EXPECT_EQ(code, 0);
        server.reset();
    }

    void Start()
    {
        const std::string output = folder + "/stdout";
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int error = 0;
        server.reset(Fm3::ChildProcess::Spawn({GAMESERVER_PROGRAM, "--port", "0", "--mux-port", "0",
                                               "--validation-port", "0", "--data", folder + "/data", "--seed",
                                               folder + "/seed.txt", "--mux-config", folder},
                                              input, log, error));
        ::close(input);
        ::close(log);
        ASSERT_TRUE(server) << error;
        const std::regex started("listening on [0-9.]+:([0-9]+)/[^\n]*\nvalidation on [0-9.]+:([0-9]+)\n"
                                 "multiplexer on [0-9.]+:([0-9]+)\n");
        std::smatch found;
        std::string text;
        for (int wait = 0; wait < 400 && !std::regex_search(text, found, started); ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            text = ReadWhole(output);
        }
        ASSERT_TRUE(std::regex_search(text, found, started)) << text;
        port = std::stoi(found[1]);
        operatorPort = std::stoi(found[2]);
        muxPort = std::stoi(found[3]);
    }

    // The preamble of the sessions, from the "MuxConfig.xml" written for the
    // game (scrambled as the game's run folder holds it).
    std::string Preamble()
    {
        Fm3::FileIO files;
        files.AddSearchPath(Fm3::String((folder + "/").c_str()), true);
        char* data = nullptr;
        int length = 0;
        if (!files.Load(Fm3::String(Fm3::MuxSettings::FileName), data, length))
            return {};
        const std::string xml(data, static_cast<std::size_t>(length));
        Fm3::SystemCalls::Deallocate(data);
        const std::size_t at = xml.find("preamble=\"") + 10;
        const std::string hex = xml.substr(at, xml.find('"', at) - at);
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        return bytes;
    }

    std::string Batch(const std::string& body) { return PostTo(port, "/qv47/server", body); }

    // A batch session id for the next authorize.
    std::string NewSession()
    {
        const std::string answer =
            Batch(BatchCodec::SignedBody({BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})}));
        return answer.compare(0, 12, "authorize;2;") == 0 ? answer.substr(12, answer.size() - 13) : "";
    }

    // The answers to the commands after an authorize of the player.
    std::string AsPlayer(const std::string& nickname, const std::string& password,
                         const std::vector<std::string>& commands)
    {
        if (batchSession.empty())
            batchSession = NewSession();
        std::vector<std::string> lines = {
            BatchCodec::CommandLine("authorize", {{"nickname", nickname},
                                                  {"password", password},
                                                  {"passwordlegacy", password},
                                                  {"sessionid", batchSession},
                                                  {"timestamp", std::to_string(++timestamp)}})};
        lines.insert(lines.end(), commands.begin(), commands.end());
        return Batch(BatchCodec::SignedBody(lines));
    }

    std::string folder;
    std::unique_ptr<Fm3::ChildProcess> server;
    int port = 0;
    int operatorPort = 0;
    int muxPort = 0;
    std::string batchSession;
    int timestamp = 0;
};

const char* const PlayerDigest = "0123456789abcdef0123456789abcdef";

} // namespace

// The pilots of the seed and of a database an earlier server wrote with its
// old marker for a locked password: no password logs in as one of them, on
// the batch road nor on either cash road, and nobody takes one's nickname.
TEST_F(GameServerProgramTest, NoPasswordLogsInAsAPilot)
{
    std::filesystem::create_directories(folder + "/data");
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &old), SQLITE_OK);
    // The tables as the earlier server made them.
    ASSERT_EQ(
        sqlite3_exec(old,
                     "CREATE TABLE accounts (nickname TEXT PRIMARY KEY, password TEXT, password_legacy TEXT,"
                     " legacy INTEGER, email TEXT, first_name TEXT, last_name TEXT, birth_date TEXT,"
                     " male INTEGER, country INTEGER, zip_code TEXT, location INTEGER, friends TEXT);"
                     "INSERT INTO accounts VALUES ('Avalanche', '!locked', '!locked', 0, 'a@example.org',"
                     " 'F', 'L', '1980-01-01', 1, 1, '1000', 0, '');"
                     "CREATE TABLE cash_accounts (nick TEXT PRIMARY KEY, password TEXT, legacy_password TEXT,"
                     " balance TEXT, ante0 TEXT, ante1 TEXT, ante2 TEXT, top_time INTEGER,"
                     " top_time_fast INTEGER, top_time_slow INTEGER, motd TEXT, deposit_url TEXT);"
                     "INSERT INTO cash_accounts VALUES ('Avalanche', '!locked', '!locked', '20.00', '1.00',"
                     " '2.00', '5.00', 0, 0, 0, '', '');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(old);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    for (const char* pilot : {"Avalanche", "Birch", "Cornice"})
    {
        for (const char* password : {"!locked", "", PlayerDigest})
        {
            SCOPED_TRACE(std::string(pilot) + " with \"" + password + "\"");
            EXPECT_EQ(AsPlayer(pilot, password, {BatchCodec::CommandLine("getregisterdata", {})}),
                      "authorize;5;Wrong password\n");
            const std::string login =
                std::string("command=login&nick=") + pilot + "&password=" + password + "&edition=full";
            HttpMuxSession http(muxPort);
            ASSERT_TRUE(http.IsOpen());
            EXPECT_EQ(http.Ask(login), "errorcode=100&errormessage=wrong nickname or password");
            TcpMuxSession tcp(muxPort, preamble);
            ASSERT_TRUE(tcp.IsOpen());
            EXPECT_EQ(tcp.Ask(login), "errorcode=100&errormessage=wrong nickname or password");
        }
        EXPECT_EQ(Batch(RegistrationOf(pilot)), "register;17;Nickname taken\n");
    }
    // The accounts stay locked in the database: after a restart, which
    // seeds no pilot that has an account, they are as closed.
    Stop();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    batchSession.clear();
    for (const char* pilot : {"Avalanche", "Birch", "Cornice"})
    {
        SCOPED_TRACE(pilot);
        EXPECT_EQ(AsPlayer(pilot, "", {BatchCodec::CommandLine("getregisterdata", {})}),
                  "authorize;5;Wrong password\n");
        HttpMuxSession http(muxPort);
        EXPECT_EQ(http.Ask(std::string("command=login&nick=") + pilot + "&password=&edition=full"),
                  "errorcode=100&errormessage=wrong nickname or password");
    }
}

// Times no run takes, stakes the game has not, results of a confirmed game
// walked away from and tracks that do not exist are refused with the
// command's error (nothing stored, the credit still good); a new acquisition
// ends the confirmed game as given up, its stake lost.
TEST_F(GameServerProgramTest, ImpossibleResultsAreRefused)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    const auto command = [](const std::string& name, const BatchCodec::Pairs& pairs)
    { return BatchCodec::CommandLine(name, pairs); };
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {command("newgame", {{"track", "7"}, {"weather", "3"}})}),
              "authorize;0\nnewgame;7;Unknown track\n");
    const std::string credit =
        AsPlayer("Racer", PlayerDigest, {command("newgame", {{"track", "18"}, {"weather", "3"}})});
    ASSERT_EQ(credit.substr(0, 22), "authorize;0\nnewgame;0;") << credit;
    const std::string id = credit.substr(22, credit.find(';', 22) - 22);
    for (const char* time :
         {"-1", "0", "2147483648", "1099511627776", "100000000000000000000", "3600001", "12x", ""})
    {
        SCOPED_TRACE(time);
        EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                           {command("sendgame", {{"credit", id}, {"data", "d"}, {"time", time}})}),
                  "authorize;0\nsendgame;7;Invalid time\n");
    }
    // Nothing was ranked; the credit is still good for the run it was for.
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {command("getranking", {{"track", "18"}, {"weather", "3"}})}),
              "authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                       {command("sendgame", {{"credit", id}, {"data", "d"}, {"time", "36000"}})}),
              "authorize;0\nsendgame;0;B" + id + ";1;Run of 0:36.000 stored\n");

    HttpMuxSession cash(muxPort);
    ASSERT_EQ(cash.Ask("command=login&nick=Racer&password=" + std::string(PlayerDigest) + "&edition=full")
                  .substr(0, 11),
              "errorcode=0");
    for (const char* ante : {"-1", "3", "4294967296", "1x", ""})
    {
        SCOPED_TRACE(ante);
        EXPECT_EQ(cash.Ask("command=acquiregame&ante=" + std::string(ante) + "&mode=0&acquireid=1"),
                  "errorcode=1&errormessage=no such stake");
    }
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=1&mode=0&acquireid=1").substr(0, 11), "errorcode=0");
    ASSERT_EQ(cash.Ask("command=confirmgame").substr(0, 11), "errorcode=0");
    for (const char* result :
         {"finished=1&time=0", "finished=1&time=-1", "finished=1&time=1099511627776",
          "finished=1&time=4294967296", "finished=1&time=240001", "finished=1&time=", "finished=2&time=40000",
          "finished=0&time=-5", "finished=1&time=40000&crashes=-1"})
    {
        SCOPED_TRACE(result);
        const std::string crashes =
            std::string(result).find("crashes") == std::string::npos ? "&crashes=0" : "";
        EXPECT_EQ(cash.Ask("command=finishedrace&" + std::string(result) + crashes + "&data=own"),
                  "errorcode=1&errormessage=impossible result");
    }
    // Walked away from: the next acquisition gives the game up, lost at its
    // stake of 2.00, and the result of the game before is taken no more.
    std::vector<std::string> pushes;
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=0&mode=0&acquireid=2", &pushes).substr(0, 11),
              "errorcode=0");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NE(pushes[0].find("&balance=18.00&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[0].find("&state0=lost&ma0=2.00&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[0].find("&mp0=-2.00&ms0=gave up&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[1].find("command=gameavailable&errorcode=0"), std::string::npos) << pushes[1];
    EXPECT_EQ(cash.Ask("command=finishedrace&finished=1&time=1&crashes=0&data=own"),
              "errorcode=1&errormessage=no game confirmed");
}

// The validation commands are the operator's: a player's session on either
// road of the multiplexer's port is refused them, the operator's port
// serves them.
TEST_F(GameServerProgramTest, OnlyTheOperatorsPortIsServedTheValidation)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    HttpMuxSession http(muxPort);
    EXPECT_EQ(http.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"),
              "errorcode=1&errormessage=validation is the operator's");
    EXPECT_EQ(http.Ask("command=valgetrace"), "errorcode=1&errormessage=not logged in");
    TcpMuxSession player(muxPort, preamble);
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"),
              "errorcode=1&errormessage=validation is the operator's");
    EXPECT_EQ(player.Ask("command=valsetrace&isvalid=1&comment=ok"),
              "errorcode=1&errormessage=no race given out");
    TcpMuxSession operatorSession(operatorPort, preamble);
    ASSERT_TRUE(operatorSession.IsOpen());
    EXPECT_EQ(operatorSession.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"), "errorcode=0");
    EXPECT_EQ(operatorSession.Ask("command=valgetrace"), "errorcode=1000&errormessage=nothing to validate");
}

// Nicknames that do not decode, that turn the text around them or that show
// blanks at an end are refused with the nickname's error; an e-mail address
// of 100 KB with the e-mail's. Nothing of them is stored.
TEST_F(GameServerProgramTest, NicknamesOfBadTextAreRefused)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    struct Case
    {
        const char* what;
        std::string nickname;
        const char* answer;
    } cases[] = {
        {"a lone 0xff",
         "Ski\xff"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"an over-long line feed",
         "Ski\xc0\x8a"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"an encoded surrogate",
         "Ski\xed\xa0\x80"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"a cut sequence", "Skier\xe2\x82", "register;17;Nickname is not UTF-8 text\n"},
        {"U+202A",
         "Ski\u202A"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202B",
         "Ski\u202B"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202C",
         "Ski\u202C"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202D",
         "Ski\u202D"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202E",
         "Ski\u202E"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2066",
         "Ski\u2066"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2067",
         "Ski\u2067"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2068",
         "Ski\u2068"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2069",
         "Ski\u2069"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"all blanks", "     ", "register;17;Nickname starts or ends with a blank\n"},
        {"no-break spaces only", "\u00a0\u00a0\u00a0", "register;17;Nickname starts or ends with a blank\n"},
        {"a leading blank", " Skier", "register;17;Nickname starts or ends with a blank\n"},
        {"a trailing blank", "Skier ", "register;17;Nickname starts or ends with a blank\n"},
        {"a trailing ideographic space", "Skier\u3000", "register;17;Nickname starts or ends with a blank\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Batch(RegistrationOf(c.nickname)), c.answer);
    }
    EXPECT_EQ(Batch(RegistrationOf("Skier", std::string(100 * 1024, 'a') + "@example.org")),
              "register;19;Invalid e-mail\n");
    // A blank inside the name and letters beyond ASCII are fine.
    EXPECT_EQ(Batch(RegistrationOf("Ski \xc3\xa9r")), "register;0\n");
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &database), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(database, "SELECT count(*) FROM accounts WHERE locked = 0", -1, &count, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close(database);
}
