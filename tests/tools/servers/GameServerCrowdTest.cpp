// The gameserver program beside clients that would cost other players their
// sessions or their time: floods of opens, wrong session ids, costly
// batches, each beside an honest player's requests on the road he takes.
#include "GameServerProgram.h"
#include "RunTexts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using GameServerCrowdTest = GameServerProgramTest;

const std::string Digest = PlayerDigest;

std::string LoginLine(const std::string& nickname)
{
    return "command=login&nick=" + nickname + "&password=" + Digest + "&edition=full";
}

// Opens sessions on both roads of the multiplexer's port, as fast as one
// client can, until told to stop or count of each are made.
void FloodOpens(int muxPort, const std::string& preamble, int count, const std::atomic<bool>& stop)
{
    for (int i = 0; i < count && !stop; ++i)
    {
        (void)PostTo(muxPort, "/mux", "open&199&5");
        const int socket = ConnectLoopback(muxPort);
        const std::string open = preamble + "direct&199&5 HTTP/1.1\r\n\r\n";
        (void)!::send(socket, open.data(), open.size(), MSG_NOSIGNAL);
        char confirm[9];
        (void)!::recv(socket, confirm, sizeof confirm, MSG_WAITALL);
        ::close(socket);
    }
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

} // namespace

// Far more opens than the multiplexer keeps sessions, on both roads: no
// session of a player who asked lately is ended. One player waits for the
// result of his confirmed cash game, another asks on meanwhile; both are
// answered, and the second's longest wait is shown.
TEST_F(GameServerCrowdTest, OpenFloodsEndNoPlayersSession)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Asker")), "register;0\n");
    HttpMuxSession racer(muxPort);
    ASSERT_EQ(racer.Ask(LoginLine("Racer")).substr(0, 11), "errorcode=0");
    ASSERT_EQ(racer.Ask("command=acquiregame&ante=0&mode=0&acquireid=1").substr(0, 11), "errorcode=0");
    const std::string confirmed = racer.Ask("command=confirmgame");
    ASSERT_EQ(confirmed.substr(0, 17), "errorcode=0&hash=") << confirmed;
    const int hash = std::stoi(confirmed.substr(17));
    TcpMuxSession asker(muxPort, preamble);
    ASSERT_TRUE(asker.IsOpen());
    ASSERT_EQ(asker.Ask(LoginLine("Asker")).substr(0, 11), "errorcode=0");
    HttpMuxSession httpAsker(muxPort);
    ASSERT_EQ(httpAsker.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game");

    std::atomic<bool> stop{false};
    std::vector<std::thread> flood;
    for (int i = 0; i < 4; ++i)
        flood.emplace_back([&] { FloodOpens(muxPort, preamble, 300, stop); });
    Clock::duration longest{};
    for (int i = 0; i < 40; ++i)
    {
        const Clock::time_point asked = Clock::now();
        EXPECT_EQ(asker.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game") << i;
        EXPECT_EQ(httpAsker.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game") << i;
        longest = std::max(longest, Clock::now() - asked);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    for (std::thread& thread : flood)
        thread.join();
    std::printf("[ measured ] longest wait of an honest request during the open flood: %.1f ms\n",
                Milliseconds(longest));

    std::vector<std::string> pushes;
    EXPECT_EQ(racer.Ask(ServerTesting::ProvenResult("command=finishedrace&finished=1&time=40000&crashes=0",
                                                    "Racer", hash),
                        &pushes),
              "errorcode=0&message=You won.");
    EXPECT_EQ(asker.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game");
}

// Wrong ids from the address every player shares: past a few, the requests
// that name no session go unanswered, and an honest session on that address
// is served throughout. The requests a client goes on making on a session
// the server ended (it never said what it received) count as no guesses.
TEST_F(GameServerCrowdTest, WrongIdsShutOutNoHonestSession)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Honest")), "register;0\n");
    HttpMuxSession honest(muxPort);
    ASSERT_EQ(honest.Ask(LoginLine("Honest")).substr(0, 11), "errorcode=0");

    const std::string opened = PostTo(muxPort, "/mux", "open&199&5");
    ASSERT_EQ(opened.substr(0, 4), "open");
    const std::string greedy = opened.substr(4);
    std::string lines = "command=nothing";
    for (int i = 0; i < 1500; ++i)
        lines += "\ncommand=nothing";
    int sent = 0;
    while (sent < 100 && PostTo(muxPort, "/mux", "send&" + greedy + "&" + std::to_string(sent) + "&*" +
                                                     SixBitText(lines)) == "ok")
        ++sent;
    ASSERT_LT(sent, 100) << "the session that never received was not ended";
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(PostTo(muxPort, "/mux", "receive&" + greedy + "&0&1&1"), "error") << i;
    EXPECT_EQ(honest.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game");

    int answered = 0;
    for (int guess = 0; guess < 200; ++guess)
    {
        const std::string answer = PostTo(muxPort, "/mux", "close&" + std::to_string(1000 + 7919 * guess));
        answered += answer == "error" ? 1 : 0;
        if (guess % 20 == 0)
            EXPECT_EQ(honest.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game") << guess;
    }
    EXPECT_GE(answered, 1);
    EXPECT_LE(answered, 20) << "wrong ids are not limited";
    EXPECT_EQ(honest.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game");
}

// On the TCP road as on HTTP: reconnects that name no session, from the
// address every player shares, are closed unanswered, and keep no player
// from reconnecting to his own session and being served on it.
TEST_F(GameServerCrowdTest, WrongReconnectsKeepNoPlayerFromHisSession)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    ASSERT_EQ(Batch(RegistrationOf("Honest")), "register;0\n");
    TcpMuxSession honest(muxPort, preamble);
    ASSERT_TRUE(honest.IsOpen());
    ASSERT_EQ(honest.Ask(LoginLine("Honest")).substr(0, 11), "errorcode=0");
    for (int guess = 0; guess < 100; ++guess)
    {
        const int socket = ConnectLoopback(muxPort);
        const std::string line =
            preamble + "reconnect&" + std::to_string(1000 + 7919 * guess) + "&0 HTTP/1.1";
        (void)!::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
        char byte;
        EXPECT_EQ(::recv(socket, &byte, 1, 0), 0) << guess;
        ::close(socket);
        if (guess % 20 == 19)
        {
            ASSERT_TRUE(honest.Reconnect()) << guess;
            EXPECT_EQ(honest.Ask("command=getgame&gameid=1"), "errorcode=1&errormessage=no such game")
                << guess;
        }
    }
}

// What the program keeps of a password: a salted hash in a file only its
// owner reads, from which the digest the player sent cannot be read back;
// the player logs in with that digest on the batch road and the cash road,
// also after a restart, and with no other.
TEST_F(GameServerCrowdTest, PasswordsAreStoredAsSaltedHashesTheOwnerAloneReads)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Twin")), "register;0\n");
    HttpMuxSession cash(muxPort);
    ASSERT_EQ(cash.Ask(LoginLine("Racer")).substr(0, 11), "errorcode=0");
    Stop();
    const std::string path = folder + "/data/gameserver.sqlite";
    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string file = ReadWhole(path);
    EXPECT_EQ(file.find(Digest), std::string::npos) << "the digest lies in the file as it was sent";
    std::size_t hashes = 0;
    for (std::size_t at = 0; (at = file.find("pbkdf2-sha256$", at)) != std::string::npos; ++at)
        ++hashes;
    EXPECT_GE(hashes, 3u) << "the accounts and the cash account";

    Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(AsPlayer("Racer", Digest, {}), "authorize;0\n");
    batchSession.clear();
    EXPECT_EQ(AsPlayer("Racer", "fedcba9876543210fedcba9876543210", {}), "authorize;5;Wrong password\n");
    HttpMuxSession again(muxPort);
    EXPECT_EQ(again.Ask(LoginLine("Racer")).substr(0, 11), "errorcode=0");
    EXPECT_EQ(again.Ask("command=login&nick=Racer&password=" + file.substr(file.find("pbkdf2-sha256$"), 120) +
                        "&edition=full"),
              "errorcode=100&errormessage=wrong nickname or password");
}

// Batches of 1 MB of ranking commands, one after the other from two
// clients, at a place of 3,000 runs: each runs no more commands than the
// bound, and an honest player's batches are answered between theirs; his
// longest wait is shown.
TEST_F(GameServerCrowdTest, CostlyBatchesHoldNoHonestPlayer)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Hoarder")), "register;0\n");
    Stop();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &database), SQLITE_OK);
    std::string rows = "BEGIN;";
    for (int i = 0; i < 3000; ++i)
        rows += "INSERT INTO runs VALUES ('Pilot" + std::to_string(i % 300) + "', 18, 3, -1, " +
                std::to_string(5000 + i) + ", " + std::to_string(40000 + i * 7 % 5000) + ", 'data', 0, '');";
    ASSERT_EQ(sqlite3_exec(database, (rows + "COMMIT;").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    Start();
    ASSERT_FALSE(HasFatalFailure());

    const std::string ranking =
        BatchCodec::CommandLine("getranking", {{"track", "18"}, {"weather", "3"}, {"maxquantity", "9"}});
    std::atomic<bool> stop{false};
    std::atomic<int> costly{0};
    std::atomic<int> bounded{0};
    std::vector<std::thread> hoarders;
    for (int client = 0; client < 2; ++client)
    {
        hoarders.emplace_back(
            [&]
            {
                const std::string opened =
                    Batch(BatchCodec::SignedBody({BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})}));
                const std::string session = opened.substr(12, opened.size() - 13);
                for (int stamp = 1; !stop; ++stamp)
                {
                    std::vector<std::string> lines = {BatchCodec::CommandLine(
                        "authorize", {{"nickname", "Hoarder"},
                                      {"password", Digest},
                                      {"sessionid", session},
                                      {"timestamp", std::to_string(stamp)}})};
                    for (std::size_t size = 0; size < 1000000 - 2 * ranking.size(); size += ranking.size() + 1)
                        lines.push_back(ranking);
                    const std::string answer = Batch(BatchCodec::SignedBody(lines));
                    ++costly;
                    bounded += answer.ends_with("getranking;7;Too many commands in one batch\n") ? 1 : 0;
                }
            });
    }
    while (costly == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Clock::duration longest{};
    for (int i = 0; i < 20; ++i)
    {
        const Clock::time_point asked = Clock::now();
        const std::string answer = AsPlayer("Racer", Digest, {ranking});
        longest = std::max(longest, Clock::now() - asked);
        EXPECT_EQ(answer.rfind("authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1,2,Pilot", 0),
                  0u)
            << answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread& thread : hoarders)
        thread.join();
    std::printf("[ measured ] longest wait of an honest request during a loop of 1 MB batches: %.1f ms"
                " (%d batches)\n",
                Milliseconds(longest), costly.load());
    EXPECT_EQ(bounded.load(), costly.load());
}
