/*
 * Exercises a game server that answers signed batches of text commands, either in process through
 * AnswerBody or over a loopback HTTP connection. Before each test the fixture adds four accounts
 * and four runs on track 4 in weather 2 and logs in the player "Me" under session 5. Ask then
 * sends commands as that player: it puts a login line in front, signs the body and strips the
 * login's answer from the reply. Runs, credits, friends and accounts live on in the one fixture
 * server, so later expectations in a test depend on the commands sent before them. Tests that need
 * a listening server or other settings build their own and configure it before Start.
 */
#include "tools/servers/GameServer.h"
#include "tools/servers/PasswordHash.h"

#include "RunTexts.h"

#include "LoopbackClient.h"
#include "engine/foundation/codec/Codecs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Fm3;

namespace
{

// The whole answer of one HTTP/1.0 exchange with 127.0.0.1; empty when no
// connection could be made.
std::string Exchange(int port, const std::string& request)
{
    return ExchangeRaw(port, request).bytes;
}

std::string Post(int port, const std::string& path, const std::string& body)
{
    // Content-Length counts the body's bytes, so the end of the request is known without the
    // client closing its side.
    return Exchange(port, "POST " + path +
                              " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body);
}

// A loopback port that was free a moment ago.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which asks the kernel to pick a free port.
    // getsockname then writes the chosen port into the same structure in network byte order, hence
    // the ntohs on return.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The server's state answered without HTTP, as a logged-in player.
class GameServerTest : public ::testing::Test
{
protected:
    // "Me" gets an account but no run, so tests can look at a player without a time and then give
    // him one. Ben gets two runs, 60000 and 65000, to show where only a player's best run counts
    // and where each run counts.
    void SetUp() override
    {
        for (const char* nickname : {"Ann", "Ben", "Cleo", "Me"})
        {
            GameServer::Account account;
            account.nickname = nickname;
            // For "Me" this gives "Medigest", the very text Authorize sends as the password;
            // change one and the other has to follow.
            account.password = std::string(nickname) + "digest";
            server.AddAccount(account);
        }
        server.AddRun(Run("Ann", 50000, 11));
        server.AddRun(Run("Ben", 60000, 12));
        server.AddRun(Run("Ben", 65000, 13));
        server.AddRun(Run("Cleo", 70000, 14));
        server.SetNextSessionId(5);
        // Logging in with session id 0 asks for a new session: the answer carries code 2 and the
        // id set just above. Later logins send that id and are answered with a plain
        // "authorize;0".
        const std::string reply = server.AnswerBody(Signed({Authorize(0)}));
        ASSERT_EQ(reply, "authorize;2;5\n");
        session = 5;
    }

    static GameServer::Run Run(const char* nickname, int time, int credit)
    {
        // The braces hold track 4, weather 2 and tournament -1, the last for a run outside any
        // tournament. The run starts at level 0 with no comment. Its data is only a marker such as
        // "data-Ann" that replies can be compared with; AddRun takes it although sendgame would
        // refuse it as holding no run.
        return GameServer::Run{nickname, {4, 2, -1}, time, credit, std::string("data-") + nickname, 0, ""};
    }

    std::string Authorize(int id, const std::string& language = "en")
    {
        // The timestamp goes up with each line built, so two batches with the same commands still
        // differ in their text and their digest.
        return BatchCodec::CommandLine("authorize", {{"clientedition", "full"},
                                                     {"language", language},
                                                     {"nickname", "Me"},
                                                     {"password", "Medigest"},
                                                     {"versionhash", "v"},
                                                     {"sessionid", std::to_string(id)},
                                                     {"timestamp", std::to_string(timestamp++)}});
    }

    static std::string Signed(const std::vector<std::string>& lines) { return BatchCodec::SignedBody(lines); }

    // The reply to "authorize" and the given commands, without the
    // authorize line.
    std::string Ask(const std::vector<std::string>& commands, const std::string& language = "en")
    {
        // Each body is a batch of its own and needs its own login line, which also sets the
        // language of the texts in the reply.
        std::vector<std::string> lines = {Authorize(session, language)};
        lines.insert(lines.end(), commands.begin(), commands.end());
        const std::string reply = server.AnswerBody(Signed(lines));
        const std::string accepted = "authorize;0\n";
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_EQ(reply.compare(0, accepted.size(), accepted), 0) << reply;
        // The min keeps the start inside the reply: substr throws when it starts past the end, so
        // a reply shorter than the accepted line gives an empty string and an ordinary test
        // failure instead.
        return reply.substr(std::min(reply.size(), accepted.size()));
    }

    static std::string Line(const std::string& name, const BatchCodec::Pairs& parameters)
    {
        return BatchCodec::CommandLine(name, parameters);
    }

    GameServer server;
    // Stays 0 until SetUp has logged in; Ask relies on it holding the id the server gave out.
    int session = 0;
    int timestamp = 0;
};

} // namespace

TEST_F(GameServerTest, StartsQuicklyAnswersItsPathAndStopsCleanly)
{
    // The fastest of three starts counts: a single start can lose its core
    // to whatever else the machine runs, a slow start is slow every time.
    std::unique_ptr<GameServer> started;
    // A negative value means nothing has been measured yet, so the first attempt is taken whatever
    // it took. Times of 40, 25 and 30 ms leave 25.
    long long fastest = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // The previous server is stopped before the clock is read, so its shutdown is not counted
        // as part of the next start. The server of the last attempt keeps running and serves the
        // rest of the test.
        if (started)
            started->Stop();
        const auto begin = std::chrono::steady_clock::now();
        started = std::make_unique<GameServer>();
        ASSERT_TRUE(started->Start());
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        fastest = fastest < 0 || took < fastest ? took : fastest;
    }
    EXPECT_LT(fastest, 100);
    GameServer& http = *started;
    const int port = http.GetPort();

    // The batch holds no login, so the command itself is answered with code 1. That still proves
    // the path, the digest check and the answer's framing over HTTP.
    const std::string answer = Post(port, "/qv47/server", Signed({Line("startqualifyingmode", {})}));
    EXPECT_EQ(answer, BatchCodec::Answer("startqualifyingmode;1;Not logged in\n"));
    EXPECT_EQ(Post(port, "/other", Signed({Line("register", {})})), BatchCodec::Answer("", "404 Not Found"));
    EXPECT_EQ(Exchange(port, "GET /qv47/server HTTP/1.0\r\n\r\n"), BatchCodec::Answer("", "404 Not Found"));
    // The pages the edition's links open in a browser.
    for (const char* page : {GameServer::SitePage, GameServer::DepositPage, GameServer::HelpPage})
    {
        const std::string shown = Exchange(port, std::string("GET ") + page + " HTTP/1.0\r\n\r\n");
        EXPECT_EQ(shown.substr(0, 15), "HTTP/1.0 200 OK") << page << ": " << shown;
        // This is where the blank line after the headers begins, so the body starts four
        // characters later. If it sits at size() - 4 nothing follows it; with a total of 120 and
        // the blank line at 90, the body is 26 bytes and Content-Length must say so.
        const std::size_t end = shown.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos) << page << ": " << shown;
        EXPECT_NE(end, shown.size() - 4) << page << ": an empty page";
        // Told as UTF-8, and as long as it is.
        EXPECT_NE(shown.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Content-Length: " + std::to_string(shown.size() - end - 4) + "\r\n"),
                  std::string::npos)
            << shown;
    }
    // Only the POST to the batch path counts as a batch. The POST to another path, the GET of the
    // batch path and the three pages were answered without leaving a record.
    ASSERT_EQ(http.GetBatches().size(), 1u);
    EXPECT_EQ(http.GetBatches()[0][0].name, "startqualifyingmode");

    const auto stopping = std::chrono::steady_clock::now();
    http.Stop();
    EXPECT_LT(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopping)
            .count(),
        1000);
    // Nothing listens on the port once Stop has returned, so the connection fails and the exchange
    // gives no bytes.
    EXPECT_EQ(Post(port, "/qv47/server", "x"), "");
}

TEST_F(GameServerTest, ListensWhereItIsTold)
{
    GameServer fixed;
    const int port = FreePort();
    // Endpoint and path are set before Start, and GetPort must then report the fixed port rather
    // than one picked by the system.
    fixed.SetEndpoint("127.0.0.1", port);
    fixed.SetPath("/elsewhere");
    ASSERT_TRUE(fixed.Start());
    EXPECT_EQ(fixed.GetPort(), port);
    // stats_player needs no login, so one signed command is enough to show that the new path is
    // served.
    EXPECT_EQ(Post(port, "/elsewhere", Signed({Line("stats_player", {{"track", "1"}})})),
              BatchCodec::Answer("stats_player;0\n"));

    GameServer unusable;
    // Text that is no IP address cannot be bound, and Start reports that by returning false.
    unusable.SetEndpoint("not an address", 0);
    EXPECT_FALSE(unusable.Start());
}

// Served as the program serves its players: a silent connection, one that
// sends half a request and one that never reads its answer keep no other
// player waiting and are closed at their deadline (the last one's answer
// cut short); a request announced
// longer than the limit is refused before its body is read; nothing of the
// requests is kept.
TEST_F(GameServerTest, SlowClientsKeepNobodyWaitingAndOverlongRequestsAreRefusedUnread)
{
    GameServer served(0);
    LoopbackHttpServer& http = served.GetHttpServer();
    http.SetConcurrent(true);
    // Deadlines far apart from what a loaded machine takes for an answer.
    http.SetIoTimeout(2500);
    http.SetMaxRequestSize(64 * 1024);
    served.KeepRecords(false);
    ASSERT_TRUE(served.Start());
    const int port = served.GetPort();

    // A command without a login has a fixed answer and changes nothing, so the same request can be
    // sent again and again and compared exactly.
    const std::string ask = Signed({Line("startqualifyingmode", {})});
    const std::string request = "POST /qv47/server HTTP/1.0\r\nContent-Length: " + std::to_string(ask.size()) +
                                "\r\n\r\n" + ask;
    // The one that never reads is answered far more than the sockets hold.
    const std::size_t huge = 32u << 20;
    // The queued steps replace the answer to the next request that arrives. The client that never
    // reads must therefore be the first to be served, or a later Exchange would get the 32 MiB
    // instead.
    served.QueueSteps({LoopbackHttpServer::Step::Send(std::string(huge, 'x')), LoopbackHttpServer::Step::Close()});
    std::vector<int> slow;
    // In this order slow[0] sends a whole request and never reads, slow[1] sends nothing, and
    // slow[2] stops after 30 characters, in the middle of the request line and headers.
    for (const std::string& sent : {request, std::string(), request.substr(0, 30)})
    {
        const int socket = ConnectLoopback(port);
        ASSERT_GE(socket, 0);
        (void)!::send(socket, sent.data(), sent.size(), MSG_NOSIGNAL);
        slow.push_back(socket);
        // Waits until the server has taken the first request, and with it the queued steps, before
        // another client connects.
        if (slow.size() == 1)
        {
            ASSERT_TRUE(http.WaitForRequests(1, 2000));
        }
    }
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(port, request), BatchCodec::Answer("startqualifyingmode;1;Not logged in\n"));
    // The bound lies below the 2500 ms deadline: an answer that had to wait for one of the slow
    // clients to time out would come too late.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
    for (int socket : {slow[1], slow[2]})
    {
        char byte = 0;
        // A recv of 0 means the server closed the connection in good order; a reset would give -1.
        // The call blocks until then, so these two reads also wait out the deadline.
        EXPECT_EQ(::recv(socket, &byte, 1, 0), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(6000));
    // Longer than the 2500 ms deadline, so the server has given up sending before the first read.
    // Reading earlier would empty the socket buffers and let the server go on with its answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    std::size_t received = 0;
    char buffer[65536];
    // Collects what the socket buffers still held and ends at the close (0) or at an error (-1).
    // Less than the full 32 MiB shows that the answer was cut short.
    for (ssize_t got; (got = ::recv(slow[0], buffer, sizeof buffer, 0)) > 0;)
        received += static_cast<std::size_t>(got);
    EXPECT_LT(received, huge);

    // The header announces 1 GiB against a limit of 64 KiB, but only the few bytes of ask follow.
    // A server that waited for the announced body would run into its deadline instead of answering
    // 413.
    const RawAnswer refused =
        ExchangeRaw(port, "POST /qv47/server HTTP/1.0\r\nContent-Length: 1073741824\r\n\r\n" + ask);
    EXPECT_EQ(refused.bytes, LoopbackHttpServer::MakeAnswer("", "413 Request Entity Too Large"));
    // The limit covers the headers too: 70000 characters pass 65536 without the blank line that
    // would end them.
    const RawAnswer headerOnly = ExchangeRaw(port, "POST /qv47/server HTTP/1.0\r\nX: " + std::string(70000, 'x'));
    EXPECT_EQ(headerOnly.bytes.substr(0, 12), "HTTP/1.0 413");
    EXPECT_EQ(Exchange(port, request), BatchCodec::Answer("startqualifyingmode;1;Not logged in\n"));
    // Nothing is listed although several requests were answered, because KeepRecords was turned
    // off before Start.
    EXPECT_TRUE(served.GetBatches().empty());
    EXPECT_TRUE(http.GetRequests().empty());
    for (int socket : slow)
        ::close(socket);
}

TEST_F(GameServerTest, DigestLineMustMatchTheCommandLines)
{
    // getfriends with no friends answers a count of 0 and an empty list, a reply that is easy to
    // tell from a refusal.
    const std::string body =
        Signed({Authorize(session), Line("getfriends", {{"track", "4"}, {"weather", "2"}})});
    std::string changed = body;
    // The digest is the last line of the body, so changing the last character leaves the commands
    // as they were. The choice guarantees a different character: 'f' becomes 'e' and anything else
    // becomes 'f'.
    changed.back() = changed.back() == 'f' ? 'e' : 'f';
    EXPECT_EQ(server.AnswerBody(changed), "authorize;16;Wrong packet hash\n");
    // The intact body is accepted after the altered one was refused, with the same timestamp, so
    // the refusal has not used up the login.
    EXPECT_EQ(server.AnswerBody(body), "authorize;0\ngetfriends;0;0;\n");
    // A body without a digest line, or an empty one.
    EXPECT_EQ(server.AnswerBody("command=getfriends"), "");
    // The line break alone makes the difference: after it stands an empty digest, which does not
    // match and is refused under the name of the first command. Without it there is no digest line
    // and the answer is empty.
    EXPECT_EQ(server.AnswerBody("command=getfriends\n"), "getfriends;16;Wrong packet hash\n");
}

TEST_F(GameServerTest, CommandsNeedALoginButRegistrationAndStatisticsDoNot)
{
    // The reply shows how far a batch got. In "bad escape" the login is refused with 7 although
    // its own line is well formed: the lines are parsed before any of them runs, and "\4" lacks
    // the second digit of an escape such as "\59". In the last case getfriends has no answer
    // because the batch ended at fly.
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
        std::string reply;
    } cases[] = {
        {"ranking", {Line("getranking", {{"track", "4"}})}, "getranking;1;Not logged in\n"},
        {"statistics", {Line("stats_player", {{"track", "4"}})}, "stats_player;0\n"},
        {"unknown command after a login",
         {Authorize(session), Line("fly", {})},
         "authorize;0\nfly;15;Unknown command\n"},
        {"bad escape",
         {Authorize(session), "command=getranking&track=\\4"},
         "authorize;7;Malformed command line\n"},
        {"stops at the first failure",
         {Authorize(session), Line("fly", {}), Line("getfriends", {})},
         "authorize;0\nfly;15;Unknown command\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server.AnswerBody(Signed(c.lines)), c.reply);
    }
}

TEST_F(GameServerTest, GhostIsChosenByMode)
{
    // Without a run of his own, the next better player is the last; the
    // second row names the player without a time.
    EXPECT_EQ(Ask({Line("getghost", {{"mode", "1"}, {"parameter", ""}, {"trackid", "4"}, {"weatherid", "2"}})}),
              "getghost;0;Cleo;data-Cleo;3,Cleo,70000,140.00,1,0,Me,0,0.00,1\n");
    // Gives "Me" position 4 behind Ann, Ben and Cleo, so the second row in the cases below carries
    // his time and 160.00, which is 80000 as a percentage of Ann's 50000.
    server.AddRun(Run("Me", 80000, 15));
    // The parameter's meaning depends on the mode: a position for 3, a nickname for 4, a time for
    // 5. With 64000 the answer is Ben's 60000, not his second run of 65000, since a player is
    // ranked by his best run alone. A position or name that finds nothing is no error but code 0
    // with empty fields; an unknown mode gets 7.
    struct Case
    {
        int mode;
        const char* parameter;
        std::string reply;
    } cases[] = {
        // The next better player, and the best.
        {1, "", "getghost;0;Cleo;data-Cleo;3,Cleo,70000,140.00,1,4,Me,80000,160.00,1\n"},
        {2, "", "getghost;0;Ann;data-Ann;1,Ann,50000,100.00,1,4,Me,80000,160.00,1\n"},
        {3, "2", "getghost;0;Ben;data-Ben;2,Ben,60000,120.00,1,4,Me,80000,160.00,1\n"},
        {3, "9", "getghost;0;;;\n"},
        {4, "Cleo", "getghost;0;Cleo;data-Cleo;3,Cleo,70000,140.00,1,4,Me,80000,160.00,1\n"},
        {4, "Nobody", "getghost;0;;;\n"},
        {5, "64000", "getghost;0;Ben;data-Ben;2,Ben,60000,120.00,1,4,Me,80000,160.00,1\n"},
        {6, "", "getghost;7;Unknown ghost mode\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(Ask({Line("getghost", {{"mode", std::to_string(c.mode)},
                                         {"parameter", c.parameter},
                                         {"trackid", "4"},
                                         {"weatherid", "2"}})}),
                  c.reply);
    }
    // Another place has no runs.
    EXPECT_EQ(Ask({Line("getghost", {{"mode", "1"}, {"tournamentid", "3"}})}), "getghost;0;;;\n");
    // The leader has no one ahead: his own run.
    server.AddRun(Run("Me", 40000, 16));
    // His 40000 takes the place of his 80000 as the run that counts, so the ghost's row and his
    // own row are the same.
    EXPECT_EQ(Ask({Line("getghost", {{"mode", "1"}, {"parameter", ""}, {"trackid", "4"}, {"weatherid", "2"}})}),
              "getghost;0;Me;data-Me;1,Me,40000,100.00,1,1,Me,40000,100.00,1\n");
}

TEST_F(GameServerTest, RankingFriendsAndPlayerSearch)
{
    // The reply holds two lists parted by ';', and maxquantity limits each of them: two rows in
    // both, without Cleo. Each row has five columns, the fourth being the time as a percentage of
    // the best, here 60000 / 50000 = 120.00.
    EXPECT_EQ(
        Ask({Line("getranking", {{"track", "4"}, {"weather", "2"}, {"maxquantity", "2"}})}),
        "getranking;0;1,Ann,50000,100.00,1,2,Ben,60000,120.00,1;1,Ann,50000,100.00,1,2,Ben,60000,120.00,1\n");
    // Adding Ann twice leaves her in the list once. Friends come in the order they were added,
    // Cleo before Ann, but keep their positions in the whole ranking, 3 and 1.
    EXPECT_EQ(
        Ask({Line("setfriend", {{"nick", "Cleo"}, {"active", "1"}}),
             Line("setfriend", {{"nick", "Ann"}, {"active", "1"}}),
             Line("setfriend", {{"nick", "Ann"}, {"active", "1"}}),
             Line("getfriends", {{"track", "4"}, {"weather", "2"}})}),
        "setfriend;0\nsetfriend;0\nsetfriend;0\ngetfriends;0;2;3,Cleo,70000,140.00,1,1,Ann,50000,100.00,1\n");
    // Taking a friend off succeeds with code 0; a nickname without an account is refused with 7.
    EXPECT_EQ(Ask({Line("setfriend", {{"nick", "Cleo"}, {"active", "0"}}),
                   Line("setfriend", {{"nick", "Ghost"}, {"active", "1"}})}),
              "setfriend;0\nsetfriend;7;Unknown player\n");
    // The pattern matches anywhere in the name and ignores case, so "E" finds Ben, Cleo and Me but
    // not Ann. The first list has only the found players with a time here; the second adds "Me"
    // with zeros.
    EXPECT_EQ(Ask({Line("queryplayers", {{"pattern", "E"}, {"trackid", "4"}, {"weatherid", "2"}})}),
              "queryplayers;0;2,Ben,60000,120.00,1,3,Cleo,70000,140.00,1;"
              "2,Ben,60000,120.00,1,3,Cleo,70000,140.00,1,0,Me,0,0.00,1\n");
}

// What one batch may cost is bounded: the commands past the bound after
// the login are not run (the one past it is refused and the batch ends
// there), and a list holds no more rows than its bound, however many the
// command asks for.
TEST_F(GameServerTest, ABatchRunsABoundedNumberOfCommandsAndListsABoundedNumberOfRows)
{
    for (int i = 0; i < 150; ++i)
    {
        GameServer::Account account;
        account.nickname = "Many" + std::to_string(i);
        server.AddAccount(account);
        // The helper takes a C string, so the nickname is filled in afterwards; it must equal the
        // account's. The times start at 80000, behind the fixture's players, and make 153 ranked
        // players in all.
        GameServer::Run run = Run("", 80000 + i, 100 + i);
        run.nickname = account.nickname;
        server.AddRun(run);
    }
    const std::string ranking = Line("getranking", {{"track", "4"}, {"weather", "2"}, {"maxquantity", "1000"}});
    const std::string answer = Ask({ranking});
    // The last list of the reply begins after the last ';'.
    const std::string international = answer.substr(answer.rfind(';') + 1);
    // Five columns a row make 5n - 1 commas for n rows: two rows hold ten values and nine commas.
    EXPECT_EQ(std::count(international.begin(), international.end(), ','), 5 * GameServer::MaxListRows - 1);

    std::vector<std::string> many(GameServer::MaxBatchCommands + 5,
                                  Line("getregisterdata", {}));
    const std::string reply = Ask(many);
    // Ask has already removed the login's line. What remains is one line for each command that ran
    // plus the single refusal; the other four commands past the bound get no line.
    EXPECT_EQ(static_cast<std::size_t>(std::count(reply.begin(), reply.end(), '\n')), GameServer::MaxBatchCommands + 1);
    EXPECT_TRUE(reply.ends_with("\ngetregisterdata;7;Too many commands in one batch\n")) << reply;
}

TEST_F(GameServerTest, RunsWaitForTheirCheckUntilOneIsRecorded)
{
    // Asks for runs checked up to level 1 and ranked up to position 3; only the number wanted
    // changes between the calls.
    const auto unchecked = [&](const char* maxQuantity)
    {
        return Ask({Line("getuncheckedgames", {{"maxlevel", "1"},
                                               {"maxrankingpos", "3"},
                                               {"maxquantity", maxQuantity},
                                               {"track", "4"},
                                               {"weather", "2"}})});
    };
    // Every run counts for the position: Ben's second run is third, Cleo's fourth.
    EXPECT_EQ(unchecked("9"),
              "getuncheckedgames;0;Ann,50000,11,data-Ann;Ben,60000,12,data-Ben;Ben,65000,13,data-Ben;3\n");
    // The last field counts the runs in the reply, so it follows maxquantity and is 1 here rather
    // than 3.
    EXPECT_EQ(unchecked("1"), "getuncheckedgames;0;Ann,50000,11,data-Ann;1\n");
    // Level 2 lies above the maxlevel of 1 that the query asks for, so Ann's run is not fetched
    // again. The ';' in the comment would split the command line, so it travels escaped and must
    // come back whole in GetRuns.
    EXPECT_EQ(Ask({Line("setcheckedgame", {{"track", "4"},
                                           {"weather", "2"},
                                           {"nick", "Ann"},
                                           {"level", "2"},
                                           {"credit", "11"},
                                           {"comment", "ok; fine"}})}),
              "setcheckedgame;0\n");
    EXPECT_EQ(unchecked("1"), "getuncheckedgames;0;Ben,60000,12,data-Ben;1\n");
    EXPECT_EQ(server.GetRuns()[0].level, 2);
    EXPECT_EQ(server.GetRuns()[0].comment, "ok; fine");
    // Credit 12 belongs to Ben's run; together with Ann's name it matches no run.
    EXPECT_EQ(
        Ask({Line("setcheckedgame", {{"track", "4"}, {"weather", "2"}, {"nick", "Ann"}, {"credit", "12"}})}),
        "setcheckedgame;7;Unknown game\n");
}

// One forged run found invalid must not block the checking of the runs
// behind it, nor stay the best-ranked run that ghosts and the TV replay take.
TEST_F(GameServerTest, ARunCheckedInvalidLeavesTheRankingAndIsNotFetchedAgain)
{
    // Adds the fixture's track and weather to a command's own parameters.
    const auto place = [](BatchCodec::Pairs pairs)
    {
        pairs.insert(pairs.end(), {{"track", "4"}, {"weather", "2"}});
        return pairs;
    };
    // Level -1 marks the run as invalid. It stays stored but no longer counts for ranking, ghosts
    // or checking, as the queries below show.
    EXPECT_EQ(Ask({Line("setcheckedgame", place({{"nick", "Ann"}, {"level", "-1"}, {"credit", "11"},
                                                  {"comment", "finaltime not equal"}}))}),
              "setcheckedgame;0\n");
    // Ann's run no longer takes a position, so a limit of 2 now reaches both of Ben's runs; with
    // hers counted, his 65000 would be third and left out.
    EXPECT_EQ(Ask({Line("getuncheckedgames",
                        place({{"maxlevel", "1"}, {"maxrankingpos", "2"}, {"maxquantity", "9"}}))}),
              "getuncheckedgames;0;Ben,60000,12,data-Ben;Ben,65000,13,data-Ben;2\n");
    // Percentages now start from Ben's 60000 as the best time, which gives Cleo 70000 / 60000 =
    // 116.67 instead of 140.00.
    EXPECT_EQ(Ask({Line("getranking", place({{"maxquantity", "9"}}))}),
              "getranking;0;1,Ben,60000,100.00,1,2,Cleo,70000,116.67,1;1,Ben,60000,100.00,1,2,Cleo,70000,116.67,1\n");
    EXPECT_EQ(Ask({Line("getghost", place({{"mode", "2"}, {"parameter", ""}}))}),
              "getghost;0;Ben;data-Ben;1,Ben,60000,100.00,1,0,Me,0,0.00,1\n");
    // Asking for Ann by name does not bring the invalid run back either: she counts as a player
    // without a run here.
    EXPECT_EQ(Ask({Line("getghost", place({{"mode", "4"}, {"parameter", "Ann"}}))}), "getghost;0;;;\n");
    // A valid check leaves the run where it was.
    EXPECT_EQ(Ask({Line("setcheckedgame", place({{"nick", "Ben"}, {"level", "2"}, {"credit", "12"}}))}),
              "setcheckedgame;0\n");
    EXPECT_EQ(Ask({Line("getghost", place({{"mode", "2"}, {"parameter", ""}}))}),
              "getghost;0;Ben;data-Ben;1,Ben,60000,100.00,1,0,Me,0,0.00,1\n");
}

// A run is taken only with the race data of the sender's run of that time:
// a forged one is refused, is neither ranked nor a ghost, and its credit
// stays for the run that proves its result.
TEST_F(GameServerTest, ARunIsTakenOnlyWithTheRaceDataOfTheSendersRunOfItsTime)
{
    const auto place = [](BatchCodec::Pairs pairs)
    {
        pairs.insert(pairs.end(), {{"track", "4"}, {"weather", "2"}});
        return pairs;
    };
    const std::string game = Ask({Line("newgame", place({}))});
    ASSERT_EQ(game.substr(0, 10), "newgame;0;");
    // The reply reads "newgame;0;<credit>;<time limit>". The first ten characters are fixed, so
    // the credit runs from there to the next ';'.
    const std::string credit = game.substr(10, game.find(';', 10) - 10);
    const int given = std::atoi(credit.c_str());
    // The place the credit was just given for. Race data must name the same track, weather and
    // kind of race.
    const RunProof::Place here{4, 2, RunProof::QualifyingRace};
    // Builds race data with the time fixed at 45000; the player, the credit raced for (of), the
    // place and the edition can each be varied to make one thing wrong at a time.
    const auto run =
        [](const std::string& nickname, int of, RunProof::Place place, const std::string& edition = "full")
    { return ServerTesting::RunText(nickname, 45000, true, of, edition, place); };
    const std::string own = run("Me", given, here);
    // Each run below differs from the accepted one in a single respect, so its answer shows which
    // check refused it. The first case also has a wrong time, yet is refused for holding no run:
    // that is settled before times are compared. "Me " with a trailing space shows that names must
    // match exactly.
    const struct
    {
        std::string data;
        const char* time;
        const char* answer;
    } cases[] = {
        {"not a run", "1", "sendgame;7;The race data hold no run\n"},
        {"", "45000", "sendgame;7;The race data hold no run\n"},
        {own.substr(0, own.size() / 2), "45000", "sendgame;7;The race data hold no run\n"},
        {own, "1", "sendgame;7;The race data hold another time\n"},
        {own, "45001", "sendgame;7;The race data hold another time\n"},
        {run("Ann", given, here), "45000", "sendgame;7;The race data name another player\n"},
        {run("Me ", given, here), "45000", "sendgame;7;The race data name another player\n"},
        // The login names the edition "full".
        {run("Me", given, here, "demo"), "45000", "sendgame;7;The race data name another edition\n"},
        // The run raced for another credit, or raced elsewhere than the
        // credit was given for: it would be ranked and a ghost there.
        {run("Me", given + 1, here), "45000", "sendgame;7;The race data are of another game\n"},
        {run("Me", given, {5, 2}), "45000", "sendgame;7;The race data are of another track\n"},
        {run("Me", given, {4, 3}), "45000", "sendgame;7;The race data are of other weather\n"},
        {run("Me", given, {4, 2, RunProof::TournamentRace}), "45000",
         "sendgame;7;The race data are of another kind of race\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.time) + " " + c.data.substr(0, 20));
        EXPECT_EQ(Ask({Line("sendgame", {{"credit", credit}, {"data", c.data}, {"time", c.time}})}),
                  c.answer);
        // A refusal leaves the fixture's four runs as they were, and the best ghost is still
        // Ann's. The same credit is sent in each case, so none of the refusals may spend it.
        EXPECT_EQ(server.GetRuns().size(), 4u);
        EXPECT_EQ(Ask({Line("getghost", place({{"mode", "2"}, {"parameter", ""}}))}),
                  "getghost;0;Ann;data-Ann;1,Ann,50000,100.00,1,0,Me,0,0.00,1\n");
    }
    EXPECT_EQ(
        Ask({Line("sendgame", {{"credit", credit}, {"data", run("Me", given, {5, 2})}, {"time", "45000"}})},
            "de"),
        "sendgame;7;Die Renndaten sind von einer anderen Strecke.\n");
    // The credit still works after the refusals above. 45000 thousandths of a second are shown as
    // 0:45.000.
    EXPECT_EQ(Ask({Line("sendgame", {{"credit", credit}, {"data", own}, {"time", "45000"}})}),
              "sendgame;0;B" + credit + ";1;Run of 0:45.000 stored\n");
    // The race data come back escaped, since characters that part the fields of a reply must not
    // appear in them as they are.
    EXPECT_EQ(Ask({Line("getghost", place({{"mode", "2"}, {"parameter", ""}}))}),
              "getghost;0;Me;" + BatchCodec::Escape(own) + ";1,Me,45000,100.00,1,1,Me,45000,100.00,1\n");
    // The German refusal.
    EXPECT_EQ(Ask({Line("sendgame", {{"credit", credit}, {"data", "x"}, {"time", "1"}})}, "de"),
              "sendgame;13;Ung\xc3\xbcltige Startberechtigung.\n");
}

// The validator splits each unchecked run at its commas and names the run
// of its verdict by the nickname and the credit it read there. A player
// whose nickname holds commas (an account from before they were refused)
// gets the verdict on his own run, and no other run is touched.
TEST_F(GameServerTest, TheVerdictOfAnUncheckedRunReachesThatRunAlone)
{
    // Written out unchanged, the first name would make the listed run begin "Ann,1,11,30000,15".
    // Split at the commas, that reads as nickname "Ann" with credit 11, which is Ann's own run.
    // The accounts go in through AddAccount because register refuses such names.
    for (const char* nickname : {"Ann,1,11", "ski,er"})
    {
        GameServer::Account account;
        account.nickname = nickname;
        account.password = "digest";
        server.AddAccount(account);
    }
    // Both times are better than the fixture's, so these two runs are the first to be fetched for
    // checking.
    server.AddRun(Run("Ann,1,11", 30000, 15));
    server.AddRun(Run("ski,er", 40000, 16));
    const auto place = [](BatchCodec::Pairs pairs)
    {
        pairs.insert(pairs.end(), {{"track", "4"}, {"weather", "2"}});
        return pairs;
    };
    // As the validation mode does it: the first unchecked run fetched, its
    // fields read, the verdict sent with them.
    for (const char* expected : {"Ann_1_11,30000,15,data-Ann,1,11", "ski_er,40000,16,data-ski,er"})
    {
        SCOPED_TRACE(expected);
        // With maxquantity 1 only the best unchecked run is returned. The verdict sent at the end
        // of the pass takes it out, so the next pass gets the next run. The list shows '_' for
        // each comma in a nickname, while the data at the end keep theirs.
        const std::string answer = Ask({Line("getuncheckedgames", place({{"maxlevel", "1"},
                                                                        {"maxrankingpos", "10000"},
                                                                        {"maxquantity", "1"}}))});
        ASSERT_EQ(answer, std::string("getuncheckedgames;0;") + expected + ";1\n");
        // "getuncheckedgames;0;" is 20 characters long; the run follows up to the next ';'.
        const std::string value = answer.substr(20, answer.find(';', 20) - 20);
        std::vector<std::string> fields;
        // Splits at each comma. At the last field comma is npos, and substr cuts the oversized
        // length down to the end of the text, so that field is kept before the loop ends.
        for (std::size_t from = 0;;)
        {
            const std::size_t comma = value.find(',', from);
            fields.push_back(value.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        // At least four rather than exactly four: commas in the data give more.
        // "Ann_1_11,30000,15,data-Ann,1,11" has six fields, but the nickname, the time and the
        // credit are still fields 0, 1 and 2.
        ASSERT_GE(fields.size(), 4u);
        EXPECT_EQ(Ask({Line("setcheckedgame", place({{"nick", fields[0]},
                                                      {"level", "-1"},
                                                      {"credit", fields[2]},
                                                      {"comment", "finaltime not equal"}}))}),
                  "setcheckedgame;0\n");
    }
    // Credits 15 and 16 are the two runs just judged; the fixture's runs with 11 to 14 must still
    // be at level 0.
    for (const GameServer::Run& run : server.GetRuns())
        EXPECT_EQ(run.level, run.credit >= 15 ? -1 : 0) << run.nickname;
    // A verdict names its run by the credit and the listed nickname both.
    for (const BatchCodec::Pairs& verdict :
         std::vector<BatchCodec::Pairs>{{{"nick", "Ann"}, {"credit", "12"}},
                                        {{"nick", "Ann,1,11"}, {"credit", "15"}},
                                        {{"nick", "Ann"}, {"credit", "11x"}},
                                        {{"nick", "Ann"}}})
    {
        // None of these may find a run: Ann's name with Ben's credit, the nickname with its commas
        // instead of the listed "Ann_1_11", a credit with trailing text, and no credit at all. Had
        // "11x" been read as 11, Ann's run would have been marked invalid and the ranking below
        // would lack her.
        BatchCodec::Pairs pairs = place(verdict);
        pairs.emplace_back("level", "-1");
        EXPECT_EQ(Ask({Line("setcheckedgame", pairs)}), "setcheckedgame;7;Unknown game\n");
    }
    EXPECT_EQ(Ask({Line("getranking", place({{"maxquantity", "1"}}))}),
              "getranking;0;1,Ann,50000,100.00,1;1,Ann,50000,100.00,1\n");
}

// The open tournament gives out games while the closed one does not, yet both appear in the
// tournament and video lists. With two tournaments the video answer has 2 + 3 * 2 = 8 columns: the
// count, a 0, and id, track and weather for each.
TEST_F(GameServerTest, TournamentsOpenGamesAndListTheVideoEntries)
{
    server.AddTournament(GameServer::Tournament{7, "cup", "The Cup", true, 4, 2});
    server.AddTournament(GameServer::Tournament{8, "old", "Old Cup", false, 5, 3});
    server.SetNextCredit(40);
    server.SetTimeLimit(1200000);
    // Naming the tournament is enough: its track and weather come from the server's own entry. A
    // closed tournament (8) and one that does not exist (9) get the same refusal.
    EXPECT_EQ(Ask({Line("newgame", {{"tournamentid", "7"}})}), "newgame;0;40;1200000\n");
    for (const char* id : {"8", "9"})
        EXPECT_EQ(Ask({Line("newgame", {{"tournamentid", id}})}), "newgame;14;No open tournament\n");
    // A tournament's run is raced on its track in its weather as a
    // tournament race.
    const auto sent = [&](RunProof::Place place)
    {
        return Ask({Line("sendgame", {{"credit", "40"},
                                      {"data", ServerTesting::RunText("Me", 900, true, 40, "full", place)},
                                      {"time", "900"}})});
    };
    // The three calls share credit 40. Two refusals leave it usable, and only the third, which
    // matches the track, the weather and the kind of race, stores a run.
    EXPECT_EQ(sent({5, 3, RunProof::TournamentRace}), "sendgame;7;The race data are of another track\n");
    EXPECT_EQ(sent({4, 2, RunProof::QualifyingRace}),
              "sendgame;7;The race data are of another kind of race\n");
    EXPECT_EQ(sent({4, 2, RunProof::TournamentRace}), "sendgame;0;B40;1;Run of 0:00.900 stored\n");
    // The run is filed under the tournament its credit was given for; sendgame itself does not
    // name one.
    EXPECT_EQ(server.GetRuns().back().place.tournament, 7);
    // Each tournament fills seven columns. The two flags after the short name are opposites: 1;0
    // for the open one and 0;1 for the closed one.
    EXPECT_EQ(Ask({Line("starttournamentmode", {})}),
              "starttournamentmode;0;Tournaments;2;cup;1;0;The Cup;4;2;7;old;0;1;Old Cup;5;3;8\n");
    // Exactly 2 + 3n columns.
    EXPECT_EQ(Ask({Line("startvideomode", {})}), "startvideomode;0;2;0;7;4;2;8;5;3\n");
    server.SetQualifyingMessages("Open", "Go");
    EXPECT_EQ(Ask({Line("startqualifyingmode", {})}), "startqualifyingmode;0;Open;Go\n");
}

// The texts a player reads are in the language the login names; texts the
// operator set stay as they are.
TEST_F(GameServerTest, AnswerTextsFollowTheLanguageOfTheLogin)
{
    // This title has a German text of its own and is shown as "Talpokal"; "Old Cup" has none and
    // reads the same in both languages.
    server.AddTournament(GameServer::Tournament{7, "valleycup", "Valley Cup", true, 4, 2});
    server.AddTournament(GameServer::Tournament{8, "old", "Old Cup", false, 5, 3});
    // Each pass of the loop opens one game, so English gets credit 40 and German 41, as the
    // expected "B40" and "B41" show.
    server.SetNextCredit(40);
    const struct
    {
        const char* language;
        const char* qualifying;
        const char* sent;
        const char* tournaments;
    } cases[] = {
        {"en", "startqualifyingmode;0;Qualifying is open.;Good luck!\n", "sendgame;0;B40;1;Run of 1:23.456 stored\n",
         "starttournamentmode;0;Tournaments;2;valleycup;1;0;Valley Cup;4;2;7;old;0;1;Old Cup;5;3;8\n"},
        {"de", "startqualifyingmode;0;Die Qualifikation ist offen.;Viel Glück!\n",
         "sendgame;0;B41;1;Lauf mit 1:23.456 gespeichert\n",
         "starttournamentmode;0;Turniere;2;valleycup;1;0;Talpokal;4;2;7;old;0;1;Old Cup;5;3;8\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(Ask({Line("startqualifyingmode", {})}, c.language), c.qualifying);
        // "newgame;0;<credit>;<time limit>".
        const std::string game = Ask({Line("newgame", {{"tournamentid", "7"}})}, c.language);
        ASSERT_EQ(game.substr(0, 10), "newgame;0;");
        const std::string credit = game.substr(10, game.find(';', 10) - 10);
        // The credit is written into the race data, so they can only be built once newgame has
        // answered. 83456 splits into 60000 + 23000 + 456, shown as 1:23.456.
        const std::string data =
            ServerTesting::SentRun("Me", 83456, std::atoi(credit.c_str()), {4, 2, RunProof::TournamentRace});
        EXPECT_EQ(
            Ask({Line("sendgame", {{"credit", credit}, {"data", data}, {"time", "83456"}})}, c.language),
            c.sent);
        EXPECT_EQ(Ask({Line("starttournamentmode", {})}, c.language), c.tournaments);
    }
    server.SetQualifyingMessages("Open", "Go");
    EXPECT_EQ(Ask({Line("startqualifyingmode", {})}, "de"), "startqualifyingmode;0;Open;Go\n");
}

// A refusal the game shows as it comes is in the language of the batch's
// login too, a refused login included.
TEST_F(GameServerTest, RefusalsFollowTheLanguageOfTheLogin)
{
    server.AddTournament(GameServer::Tournament{8, "old", "Old Cup", false, 5, 3});
    // Like Authorize, but with a free choice of password, so that a login can be refused.
    const auto login = [&](const char* password, const char* language)
    {
        return BatchCodec::CommandLine("authorize", {{"clientedition", "full"},
                                                     {"language", language},
                                                     {"nickname", "Me"},
                                                     {"password", password},
                                                     {"versionhash", "v"},
                                                     {"sessionid", std::to_string(session)},
                                                     {"timestamp", std::to_string(timestamp++)}});
    };
    // The codes are the same in each language; only the text after them changes.
    const struct
    {
        const char* language;
        const char* password;
        const char* tournament;
        const char* command;
        const char* player;
    } cases[] = {
        {"en", "authorize;5;Wrong password\n", "newgame;14;No open tournament\n", "fly;15;Unknown command\n",
         "setfriend;7;Unknown player\n"},
        {"de", "authorize;5;Falsches Passwort.\n", "newgame;14;Kein offenes Turnier.\n",
         "fly;15;Unbekannter Befehl.\n", "setfriend;7;Unbekannter Fahrer.\n"},
        // A language without texts of its own reads English.
        {"fr", "authorize;5;Wrong password\n", "newgame;14;No open tournament\n", "fly;15;Unknown command\n",
         "setfriend;7;Unknown player\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        // Sent without Ask, which expects the login to be accepted. The refusal already follows
        // the language of the login line it refuses.
        EXPECT_EQ(server.AnswerBody(Signed({login("wrong", c.language)})), c.password);
        EXPECT_EQ(Ask({Line("newgame", {{"tournamentid", "8"}})}, c.language), c.tournament);
        EXPECT_EQ(Ask({Line("fly", {})}, c.language), c.command);
        EXPECT_EQ(Ask({Line("setfriend", {{"nick", "Ghost"}, {"active", "1"}})}, c.language), c.player);
    }
}

TEST_F(GameServerTest, RegistrationFieldsAreCheckedInOrder)
{
    // The order matters: code below reaches entries by index, the nickname at 0, and drops the
    // first and the last by position.
    const BatchCodec::Pairs good = {{"nick", "Newbie"},       {"pass", "nd"},      {"email", "n@x.org"},
                                    {"firstname", "Ne"},      {"lastname", "Wb"},  {"birthyear", "1990"},
                                    {"fk_country", "2"},      {"zipcode", "1234"}, {"male", "0"},
                                    {"clientedition", "full"}};
    // Some literals are split in two, as in "\x98" "cd", because a \x escape takes in as many hex
    // digits as follow: without the break the c and d would become part of the escape.
    struct Case
    {
        const char* field;
        const char* value;
        int code;
    } cases[] = {
        {"nick", "Nb", 17},      {"nick", "Ann", 17},  {"pass", "", 18},        {"email", "nx.org", 19},
        // Longer than the game's field, or holding a line break, tab, escape or
        // C1 control: a friends list would not give such a name back whole.
        {"nick", "TwentyOneCharactersXY", 17}, {"nick", "Two\nLines", 17}, {"nick", "Tab\tbed", 17},
        {"nick", "Esc\x1b[m", 17}, {"nick", "Next\xc2\x85Line", 17}, {"nick", "Del\x7f", 17},
        // The separators of the protocol's lists: the ',' of a ranking row or
        // an unchecked run, the '"' around a ranking field.
        {"nick", "alice,1,1000", 17}, {"nick", "ski,er", 17}, {"nick", "Ski\"er", 17},
        // Not UTF-8: a lead byte without its continuation bytes (followed by
        // ASCII, another lead or the end), a stray continuation byte, an
        // over-long form, a surrogate, a value beyond U+10FFFF.
        {"nick", "Ab\xc3(cd", 17}, {"nick", "Ab\xe2\x82(d", 17}, {"nick", "Ab\xf0\x9f\x98" "cd", 17},
        {"nick", "Ab\xc3\xc3\xa4", 17}, {"nick", "Abc\xe2\x82", 17}, {"nick", "Ab\x80" "cd", 17},
        {"nick", "Ab\xc0\xaf" "cd", 17}, {"nick", "Ab\xed\xa0\x80" "cd", 17}, {"nick", "Ab\xf4\x90\x80\x80", 17},
        {"firstname", "", 20},   {"lastname", "", 21}, {"birthyear", "90", 22}, {"birthyear", "19x0", 22},
        {"fk_country", "0", 23}, {"zipcode", "", 27},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        BatchCodec::Pairs pairs = good;
        for (auto& pair : pairs)
        {
            if (pair.first == c.field)
                pair.second = c.value;
        }
        const std::string reply = server.AnswerBody(Signed({Line("register", pairs)}));
        // "register;" is nine characters, so the search from there finds the ';' after the code.
        // "register;17;..." is cut to "register;17" and the wording of the refusal does not
        // matter.
        EXPECT_EQ(reply.substr(0, reply.find(';', 9)), "register;" + std::to_string(c.code));
    }
    // The cases that spoil another field still carry the nickname "Newbie"; none of them may have
    // left an account behind, or the registration below would be refused as a name already taken.
    EXPECT_FALSE(server.FindAccount("Newbie").has_value());
    EXPECT_EQ(server.AnswerBody(Signed({Line("register", good)})), "register;0\n");
    const auto account = server.FindAccount("Newbie");
    ASSERT_TRUE(account.has_value());
    // Compared through PasswordHash rather than as text, so the check does not depend on the form
    // in which the password is stored.
    EXPECT_TRUE(Fm3::PasswordHash::Matches(account->password, "nd")) << account->password;
    // The form sends only a year; the account holds a whole date, the first of January of that
    // year.
    EXPECT_EQ(account->birthDate, "1990-01-01");
    EXPECT_EQ(account->country, 2);
    // Twenty characters are counted as characters, not as their UTF-8 bytes.
    BatchCodec::Pairs longest = good;
    // Six characters up to the r, five times ö and nine plain letters make 20 characters but 26
    // bytes. The literal breaks before "Abcdefghi" because the A would otherwise be read as part
    // of the escape.
    longest[0].second = "\xc3\x84" "lpler\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6\xc3\xb6" "Abcdefghi";
    EXPECT_EQ(server.AnswerBody(Signed({Line("register", longest)})), "register;0\n");
    EXPECT_TRUE(server.FindAccount(longest[0].second).has_value());

    // The logged-in player changes its data and its password digest.
    BatchCodec::Pairs changed(good.begin() + 1, good.end() - 1);
    // With nick and clientedition dropped, index 0 is the password and index 4 the birth year.
    changed[0].second = "changed";
    changed[4].second = "1975";
    EXPECT_EQ(Ask({Line("getregisterdata", {})}),
              "getregisterdata;0;skier@example.org;1;First;Last;1980-01-01;1;1000;0;0\n");
    // The e-mail choice is kept, and stays when a form sends none.
    BatchCodec::Pairs kept(changed.begin() + 1, changed.end());
    // This form leaves out the password as well. The login of the next Ask still uses "Medigest"
    // and is accepted, so a form without a password keeps the old one.
    kept.emplace_back("info", "6");
    EXPECT_EQ(Ask({Line("setregisterdata", kept), Line("getregisterdata", {})}),
              "setregisterdata;0\ngetregisterdata;0;n@x.org;0;Ne;Wb;1975-01-01;2;1234;0;6\n");
    // This form sets a new password, and Authorize goes on sending the old one, so it has to be
    // the last Ask of the test. It has no info field, and the 6 stored before must remain.
    EXPECT_EQ(Ask({Line("setregisterdata", changed), Line("getregisterdata", {})}),
              "setregisterdata;0\ngetregisterdata;0;n@x.org;0;Ne;Wb;1975-01-01;2;1234;0;6\n");
    EXPECT_TRUE(Fm3::PasswordHash::Matches(server.FindAccount("Me")->password, "changed"));
}

TEST_F(GameServerTest, StatisticsAreRecorded)
{
    // Two records of 35 big-endian bytes.
    ByteArray bytes;
    // The fields take 2 + 4 + 2 bytes, then three single bytes, then six floats of 4 bytes: 11 +
    // 24 = 35. 0x3f800000 is 1.0 as an IEEE float, 0x40000000 is 2.0 and 0x40400000 is 3.0, the
    // last standing in c[4].
    const unsigned char record[35] = {
        0x01, 0x02, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x03, 9, 2, 1, 0x3f, 0x80, 0x00, 0x00, // 1.0
        0x40, 0x00, 0x00, 0x00,                                                          // 2.0
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,    0x40, 0x40, 0x00, 0x00};
    for (int copy = 0; copy < 2; ++copy)
    {
        for (unsigned char b : record)
            bytes.Append(b);
    }
    String data;
    Base64Encode(data, bytes);
    EXPECT_EQ(server.AnswerBody(Signed({Line("stats_player", {{"track", "3"}, {"mode", "1"}}),
                                        Line("stats_ads", {{"data", data.GetText()}, {"edition", "full"}})})),
              "stats_player;0\nstats_ads;0\n");
    ASSERT_EQ(server.GetPlayerStatistics().size(), 1u);
    EXPECT_EQ(server.GetPlayerStatistics()[0].Get("track"), "3");
    const auto ads = server.GetAdRecords();
    ASSERT_EQ(ads.size(), 2u);
    // The second record is the one looked at: its values come out right only if the first was read
    // as exactly 35 bytes.
    EXPECT_EQ(ads[1].tid, 0x0102);
    EXPECT_EQ(ads[1].aid, 42);
    EXPECT_EQ(ads[1].gid, 3);
    EXPECT_EQ(ads[1].ic, 9);
    EXPECT_EQ(ads[1].gs, 2);
    EXPECT_EQ(ads[1].rs, 1);
    EXPECT_EQ(ads[1].tt, 1.0f);
    EXPECT_EQ(ads[1].c[0], 2.0f);
    EXPECT_EQ(ads[1].c[4], 3.0f);

    // "AAAA" is valid base64 but decodes to three bytes, which is no whole record; the other text
    // is not base64. Both get the same refusal.
    for (const char* bad : {"AAAA", "not base64!"})
        EXPECT_EQ(server.AnswerBody(Signed({Line("stats_ads", {{"data", bad}})})),
                  "stats_ads;7;Invalid advertising data\n");
}

TEST_F(GameServerTest, ScriptedAnswersTakeTheNextBatchesInOrder)
{
    // Each call scripts one batch, taken in the order queued: an error in place of the login's
    // answer, a raw body, and an ordinary answer whose lines end in CR LF. The fourth batch finds
    // the queue empty and is answered as usual.
    server.QueueError(9, "Down; later");
    server.QueueBody("plain text");
    server.QueueCrLf();
    const std::vector<std::string> batch = {Authorize(session), Line("startvideomode", {})};
    // The ';' in the message would read as a field separator, so it is sent as a backslash and its
    // decimal character code, 59.
    EXPECT_EQ(server.AnswerBody(Signed(batch)), "authorize;9;Down\\59 later\n");
    EXPECT_EQ(server.AnswerBody(Signed(batch)), "plain text");
    EXPECT_EQ(server.AnswerBody(Signed({Authorize(session), Line("startvideomode", {})})),
              "authorize;0\r\nstartvideomode;0;0;0\r\n");
    EXPECT_EQ(server.AnswerBody(Signed({Authorize(session), Line("startvideomode", {})})),
              "authorize;0\nstartvideomode;0;0;0\n");
    // Every batch is recorded, the scripted ones too.
    const auto batches = server.GetBatches();
    // Four batches from here and the login of SetUp, which is why index 1 is the first one sent by
    // this test.
    ASSERT_EQ(batches.size(), 5u);
    EXPECT_EQ(batches[1][1].name, "startvideomode");
    EXPECT_EQ(batches[1][0].Get("clientedition"), "full");
}
