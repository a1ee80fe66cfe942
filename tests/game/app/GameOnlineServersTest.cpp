// The game program against the loopback servers as scripts/run starts them:
// the gameserver program on free loopback ports with its database, the runs
// the pilots recorded on the online demo and the multiplexer's
// "MuxConfig.xml" in the run folder; the game pointed at them with
// -gameserver and -muxserver and the version hash the servers accept. The
// servers start once for the suite; each test runs the game in a folder of
// its own with an operator's profile, whose account the database holds.

#include "GameWindowTestSupport.h"

#include "engine/foundation/core/BuildConfig.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/settings/profile/ProfileConfig.h"
#include "tools/demodata/EditionTestSupport.h"
#include "tools/demodata/run/ServerSeed.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/packet/InstalledForm.h"
#include "tools/servers/MuxRequestCodec.h"
#include "tools/servers/PasswordHash.h"
#include "tools/servers/RunTexts.h"
#include "tools/servers/ServerDatabase.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <optional>
#include <set>
#include <fstream>
#include <string>
#include <thread>

using namespace GameWindowTesting;

namespace OnlineServers
{

constexpr const char* VersionHash = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* Operator = "Operator";
constexpr const char16_t* OperatorPassword = u"snowfall9";
// A second player, who plays cash games over a plain session of his own.
constexpr const char* Rider = "Rider";
constexpr const char* RiderDigest = "0123456789abcdef0123456789abcdef";
// A player whose nickname holds the separator of the unchecked runs' fields.
constexpr const char* CommaPlayer = "ski,er";
// How long the game may take over a whole validation on a loaded machine.
constexpr int CheckSeconds = 600;

// A second player's cash client beside the game: a plain multiplexer
// session over TCP to the server's port, one request line per packet, the
// answer and the pushes after it read back.
class CashClient
{
public:
    ~CashClient()
    {
        if (socket >= 0)
            ::close(socket);
    }

    // The session opened on the multiplexer at "address:port" with the
    // preamble's 18 hexadecimal digits; false when it is not confirmed.
    bool Open(const std::string& endpoint, const std::string& preambleHex)
    {
        const std::size_t colon = endpoint.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(colon + 1))));
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0 || ::inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr) != 1 ||
            ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return false;
        std::string open;
        for (std::size_t i = 0; i + 1 < preambleHex.size(); i += 2)
            open += static_cast<char>(std::stoi(preambleHex.substr(i, 2), nullptr, 16));
        open += "direct&199&5 HTTP/1.1\r\n\r\n";
        std::string confirm;
        return Send(open) && Read(9, confirm) && confirm[0] == 2;
    }

    // The answer line to one request (without its "1"), the pushes after it
    // (without their "2") read until the answer and as many pushes came.
    bool Ask(const std::string& line, std::string& answer, std::vector<std::string>& pushes, std::size_t wanted)
    {
        const std::string frame = std::string(1, '\0') + static_cast<char>(line.size() & 0xff) +
                                  static_cast<char>(line.size() >> 8) + line;
        if (!Send(frame))
            return false;
        answer.clear();
        pushes.clear();
        while (answer.empty() || pushes.size() < wanted)
        {
            std::string type;
            if (!Read(1, type))
                return false;
            std::string rest;
            if (type[0] == 1)
            {
                if (!Read(4, rest))
                    return false;
                continue;
            }
            if (type[0] != 0 || !Read(2, rest))
                return false;
            const std::size_t size = static_cast<std::uint8_t>(rest[0]) | static_cast<std::uint8_t>(rest[1]) << 8;
            std::string payload;
            if (!Read(size, payload) || payload.empty())
                return false;
            (payload[0] == '1' ? answer : pushes.emplace_back()) = payload.substr(1);
        }
        return true;
    }

private:
    bool Send(const std::string& bytes)
    {
        return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    bool Read(std::size_t count, std::string& out)
    {
        out.clear();
        while (out.size() < count)
        {
            pollfd entry{socket, POLLIN, 0};
            char chunk[4096];
            if (::poll(&entry, 1, FmTest::StateWaitSeconds * 1000) != 1)
                return false;
            const ssize_t got = ::recv(socket, chunk, std::min(sizeof chunk, count - out.size()), 0);
            if (got <= 0)
                return false;
            out.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }

    int socket = -1;
};

class OnlineServersTest : public GameWindowTest
{
public:
    static void SetUpTestSuite()
    {
        failure = StartServers();
    }

    static void TearDownTestSuite()
    {
        if (server)
        {
            kill(server->GetId(), SIGTERM);
            int exitCode = -1;
            if (!server->Wait(FmTest::StateWaitSeconds * 1000, exitCode))
                server->Kill();
        }
        server.reset();
    }

protected:
    // As the game window tests set up, but on the suite's online demo (read
    // only by the game) rather than a data set written for each test.
    void SetUp() override
    {
        ASSERT_EQ(failure, "");
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        Start();
        if (HasFatalFailure())
            return;
        folder = MakeTempDirectory("onlinegame");
        std::filesystem::create_directory_symlink(suite + "/data", folder + "/data");
        std::ofstream(folder + "/SystemConfig.xml")
            << "<systemconfig><attribute id=\"renderer\" selected=\"0\"/>"
               "<attribute id=\"resolution\" selected=\"640 x 480\"/>"
               "<attribute id=\"colordepth\" selected=\"32\"/></systemconfig>\n";
        log.path = folder + "/game.log";
        lock = MakeTempDirectory("onlinegamelock");
        chmod(lock.c_str(), 0700);
        suppressions = MakeTempDirectory("lsan") + "/suppressions";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n";
        // The multiplexer's configuration as the server wrote it, and the
        // operator's profile.
        std::filesystem::copy_file(suite + "/MuxConfig.xml", folder + "/MuxConfig.xml");
        std::ofstream(folder + "/ProfileConfig.xml")
            << "<profiles active=\"operator\"><profile id=\"operator\"><player nickname=\"" << Operator
            << "\" password=\"" << Digest() << "\" passwordLegacy=\"" << LegacyDigest()
            << "\" registered=\"1\"/></profile></profiles>\n";
    }

    // The game against the servers, with the options after the common ones;
    // the validation modes on the operator's port, which alone serves them.
    void StartOnline(const std::string& options)
    {
        const bool cashValidation = options.find("initialmode cashvalidationmode") != std::string::npos;
        const bool validation = options.find("initialmode validationmode") != std::string::npos;
        StartGame(options + " -gameserver " + (validation ? operatorServer : gameServer) + " -muxserver " +
                  (cashValidation ? operatorServer : muxServer) + " -versionhash " + VersionHash);
        ASSERT_TRUE(process);
    }

    // Polls the database the server writes until done holds, up to the limit.
    static bool WaitForDatabase(const std::function<bool(Fm3::ServerDatabase&)>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;)
        {
            Fm3::ServerDatabase database;
            std::string error;
            if (database.Open(suite + "/server/gameserver.sqlite", error) && done(database))
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }

    // Clicks the element of the dialog as the game lays it out, a few times
    // (a page that flips in takes the clicks once it is there).
    bool Click(const char* dialog, const char* element, int times = 1)
    {
        int x = 0;
        int y = 0;
        if (!Place(dialog, element, x, y))
            return false;
        for (int i = 0; i < times; ++i)
        {
            Shell("xdotool search --sync --name '^Ski Demo$' mousemove --window %1 " + std::to_string(x) + " " +
                  std::to_string(y) + " click 1 >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return true;
    }

    // Clicks the element until the log holds the text.
    bool ClickUntil(const char* dialog, const char* element, const char* logged)
    {
        int x = 0;
        int y = 0;
        return Place(dialog, element, x, y) && WaitForLog(Holds(logged), x, y);
    }

    // Types the text into the field of the dialog.
    bool Type(const char* dialog, const char* field, const std::string& text)
    {
        return Click(dialog, field) && Shell("xdotool type --delay 50 '" + text + "'");
    }

    static std::string Digest() { return ProfileConfig::HashPassword(OperatorPassword).GetText(); }
    static std::string LegacyDigest() { return ProfileConfig::HashPasswordLegacy(OperatorPassword).GetText(); }

    static std::vector<Fm3::GameServer::Run> RunsAt(Fm3::ServerDatabase& database, int track, int weather)
    {
        std::vector<Fm3::GameServer::Run> runs;
        std::vector<Fm3::GameServer::Run> all;
        database.LoadRuns(all);
        for (const Fm3::GameServer::Run& run : all)
        {
            if (run.place.track == track && run.place.weather == weather && run.place.tournament < 0)
                runs.push_back(run);
        }
        return runs;
    }

    // The international ranking of the place as the game server answers
    // "getranking" to the operator: a server over a copy of its database.
    static std::string RankingAt(int track, int weather)
    {
        const std::string copy = MakeTempDirectory("ranking") + "/gameserver.sqlite";
        std::filesystem::copy_file(suite + "/server/gameserver.sqlite", copy);
        Fm3::ServerDatabase database;
        Fm3::GameServer server;
        std::string error;
        if (!database.Open(copy, error) || !server.UseDatabase(&database, error))
            return error;
        const auto authorize = [](const std::string& session, int timestamp)
        {
            return Fm3::BatchCodec::CommandLine("authorize", {{"clientedition", "demo"},
                                                              {"nickname", Operator},
                                                              {"password", Digest()},
                                                              {"versionhash", VersionHash},
                                                              {"sessionid", session},
                                                              {"timestamp", std::to_string(timestamp)}});
        };
        const std::string opened = server.AnswerBody(Fm3::BatchCodec::SignedBody({authorize("0", 1)}));
        const std::string session = opened.substr(opened.rfind(';') + 1, opened.find('\n') - opened.rfind(';') - 1);
        const std::string reply = server.AnswerBody(Fm3::BatchCodec::SignedBody(
            {authorize(session, 2), Fm3::BatchCodec::CommandLine("getranking", {{"trackid", std::to_string(track)},
                                                                                {"weatherid", std::to_string(weather)}})}));
        // The reply's last line: getranking;0;national;international.
        const std::size_t line = reply.find("getranking;0;");
        return line == std::string::npos ? reply : reply.substr(reply.rfind(';') + 1);
    }

    static inline std::string failure;
    static inline std::string suite;
    static inline std::string gameServer;
    static inline std::string muxServer;
    static inline std::string operatorServer;
    static inline std::unique_ptr<Fm3::ChildProcess> server;
    static inline std::vector<DemoData::ServerSeed::Run> seeded;

private:
    // The servers with their content, as scripts/run starts them; the
    // reason when they cannot start.
    static std::string StartServers()
    {
        // The pilots read the written tracks back through streams.
        EditionTesting::InstallFactories();
        suite = MakeTempDirectory("onlineservers");
        const std::string data = suite + "/data";
        const std::string serverFolder = suite + "/server";
        std::filesystem::create_directories(serverFolder);
        std::string error;
        if (!EditionTesting::WriteDemoDataSet(data, error) ||
            !DemoData::DemoDataSet::WriteOnlineEdition(data, error) ||
            !DemoData::ServerSeed::Record(data, seeded, error))
            return error;
        // One run of the ridge in snowfall is a player's whose nickname holds
        // a comma, as accounts from before commas were refused may: the
        // validation judges it like any other.
        std::vector<DemoData::ServerSeed::Run> written = seeded;
        for (DemoData::ServerSeed::Run& run : written)
        {
            if (run.track == 7 && run.weather == 4 && run.tournament < 0 && run.raceType != 3)
            {
                run.nickname = CommaPlayer;
                break;
            }
        }
        std::ofstream(serverFolder + "/seed.txt", std::ios::binary) << DemoData::ServerSeed::Text(written);

        // The operator's account, and a cash race waiting for its check (a
        // cash run of the seed under its credit as the game's hash).
        Fm3::ServerDatabase database;
        if (!database.Open(serverFolder + "/gameserver.sqlite", error))
            return error;
        Fm3::GameServer::Account account;
        account.nickname = Operator;
        account.password = Digest();
        account.passwordLegacy = LegacyDigest();
        database.SaveAccount(account);
        Fm3::GameServer::Account rider;
        rider.nickname = Rider;
        rider.password = RiderDigest;
        database.SaveAccount(rider);
        for (const DemoData::ServerSeed::Run& run : seeded)
        {
            if (run.raceType == 3)
            {
                database.SaveCashRace(Fm3::CashPlatform::Race{run.credit, run.data, run.time});
                break;
            }
        }
        database.Close();

        const std::string output = suite + "/gameserver.log";
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int code = 0;
        server.reset(Fm3::ChildProcess::Spawn(
            FmTest::EndingWithTest({GAMESERVER_PROGRAM, "--address", "127.0.0.1", "--port", "0", "--mux-port",
                                    "0", "--validation-port", "0", "--data", serverFolder, "--seed",
                                    serverFolder + "/seed.txt", "--mux-config", suite, "--version-hash",
                                    VersionHash, "--version-hash", Fm3::DeveloperVersionHash}),
            input, log, code));
        close(input);
        close(log);
        if (!server)
            return "the game server did not start: " + std::to_string(code);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(FmTest::StateWaitSeconds);
        std::string text;
        while (std::chrono::steady_clock::now() < end)
        {
            text = ReadFileText(output);
            const std::size_t listening = text.find("listening on ");
            const std::size_t mux = text.find("multiplexer on ");
            const std::size_t validation = text.find("validation on ");
            if (listening != std::string::npos && mux != std::string::npos && validation != std::string::npos)
            {
                operatorServer = text.substr(validation + 14, text.find('\n', validation) - validation - 14);
                const std::size_t from = listening + 13;
                gameServer = text.substr(from, text.find('/', from) - from);
                muxServer = text.substr(mux + 15, text.find('\n', mux) - mux - 15);
                return "";
            }
            bool finished = false;
            int exitCode = 0;
            if (server->QueryExit(finished, exitCode) && finished)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "the game server did not listen: " + text;
    }
};

} // namespace OnlineServers

using namespace OnlineServers;

// The operator's qualifying run on the ridge in snowfall, raced through the
// menus against the fastest seeded run as the ghost the server sends, the
// skier driven by the edition's pilot: the pilot's runs recorded here for
// the credits the server gives next are handed to the game (option
// -pilot), which gives their input to the skier step by step. The run
// reaches the finish, is sent, and the server ranks it; the validation mode
// below finds it valid.
TEST_F(OnlineServersTest, AQualifyingRunDrivenByThePilotIsRacedAgainstTheServersGhostAndRanked)
{
    constexpr int Ridge = 7;
    constexpr int Snowfall = 4;
    // The ridge is the third track of the selection; the ghost the fastest
    // run; the pilot's skis.
    std::ofstream(folder + "/ProfileConfig.xml")
        << "<profiles active=\"operator\"><profile id=\"operator\"><player nickname=\"" << Operator
        << "\" password=\"" << Digest() << "\" passwordLegacy=\"" << LegacyDigest()
        << "\" registered=\"1\"/><selected track=\"2\" weather=\"" << Snowfall
        << "\" ghostmode=\"2\"/><ski carve=\"40\" grip=\"30\" speed=\"30\"/></profile></profiles>\n";

    // The next credits: after the highest the server holds.
    int credit = 1000;
    ASSERT_TRUE(WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            std::vector<Fm3::GameServer::Run> runs;
            std::vector<Fm3::ServerDatabase::Credit> credits;
            if (!database.LoadRuns(runs) || !database.LoadCredits(credits))
                return false;
            for (const auto& run : runs)
                credit = std::max(credit, run.credit + 1);
            for (const auto& issued : credits)
                credit = std::max(credit, issued.credit + 1);
            return true;
        },
        FmTest::StateWaitSeconds));
    std::string pilotFile;
    int recordedTime = 0;
    for (int offered = credit; offered < credit + 2; ++offered)
    {
        DemoData::ServerSeed::Run run;
        run.nickname = Operator;
        run.track = Ridge;
        run.weather = Snowfall;
        run.credit = offered;
        std::string error;
        ASSERT_TRUE(DemoData::ServerSeed::RecordPilotRun(suite + "/data", run, error)) << error;
        if (offered == credit)
            recordedTime = run.time;
        pilotFile += run.data + "\n";
    }
    std::ofstream(folder + "/pilot.txt", std::ios::binary) << pilotFile;

    // A developer's game, whose race clock the test sets to four times its
    // speed: the pilot still hands the skier its input 0.01 s at a time, and
    // the race draws a quarter of the frames.
    StartOnline("-initialmode menumode -pilot pilot.txt -developer 1");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(Holds("menu state StateMenuMain"))) << log.Read();
    ASSERT_TRUE(ClickUntil("mainmenu", "play", "menu state StateMenuPlay")) << log.Read();
    // The profile holds the account's password: no login page.
    ASSERT_TRUE(ClickUntil("playmenu", "qualify", "menu state StateMenuStartQualifying")) << log.Read();
    ASSERT_TRUE(ClickUntil("ad_messagebox", "okay", "menu state StateMenuTrackSelection")) << log.Read();
    // The track selection's "race" loads the live race; its start menu's
    // "race" announces the run (a new credit and the ghost), after which
    // the pilot starts and steers the skier.
    ASSERT_TRUE(ClickUntil("trackselection", "race", "Initializing adstatistics")) << log.Read();
    ASSERT_TRUE(ClickUntil("startmenu_ski", "race", "starting physics")) << log.Read();
    ASSERT_TRUE(Shell("xdotool key F8 key F8 key F8"));
    ASSERT_TRUE(WaitForLog([](const std::string& text) { return Count(text, "speed +") == 3; })) << log.Read();
    std::optional<Fm3::GameServer::Run> ranked;
    const bool sent = WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            for (const Fm3::GameServer::Run& run : RunsAt(database, Ridge, Snowfall))
            {
                if (run.nickname == Operator)
                    ranked = run;
            }
            return ranked.has_value();
        },
        RaceSeconds);
    const std::string text = log.Read();
    ASSERT_TRUE(sent) << text;
    EXPECT_NE(text.find("pilot: the own skier takes the input of the recorded run of credit " + std::to_string(credit)),
              std::string::npos);
    // The ghost the server sent raced beside the skier.
    EXPECT_NE(text.find("creating new skier", text.find("pilot: the own skier")), std::string::npos) << text;
    EXPECT_EQ(text.find("incompatible ghost"), std::string::npos);
    EXPECT_EQ(ranked->credit, credit);
    // The game's run is the pilot's, step for step.
    EXPECT_EQ(ranked->time, recordedTime);
    const Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(ranked->data.c_str()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->mStatus, RaceData::Finished);
    EXPECT_EQ(decoded->mCheckpointTimes.GetQuantity(), 4);
    // The server ranks it among the pilots' runs of the place by its time,
    // behind the runs stored before it with the same time.
    const std::string ranking = RankingAt(Ridge, Snowfall);
    const std::string row = "," + std::string(Operator) + "," + std::to_string(ranked->time) + ",";
    const std::size_t at = ranking.find(row);
    ASSERT_NE(at, std::string::npos) << ranking;
    int faster = 0;
    for (const DemoData::ServerSeed::Run& run : seeded)
    {
        if (run.track == Ridge && run.weather == Snowfall && run.tournament < 0 && run.time <= ranked->time)
            ++faster;
    }
    const std::size_t rowStart = ranking.rfind(',', at - 1);
    EXPECT_EQ(ranking.substr(rowStart == std::string::npos ? 0 : rowStart + 1, at - (rowStart == std::string::npos ? 0 : rowStart + 1)),
              std::to_string(faster + 1))
        << ranking;
}

// The validation mode fetches the unchecked runs of its place, re-simulates
// each and sends its verdict: every run the pilots recorded is valid, that
// of the player whose nickname holds a comma too.
TEST_F(OnlineServersTest, TheValidationModeFindsEverySeededRunOfItsPlaceValid)
{
    StartOnline("-null 1 -initialmode validationmode -trackid 7 -weatherid 4");
    if (HasFatalFailure())
        return;
    std::vector<Fm3::GameServer::Run> runs;
    const bool checked = WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            runs = RunsAt(database, 7, 4);
            return !runs.empty() &&
                   std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.level != 0; });
        },
        CheckSeconds);
    ASSERT_TRUE(checked) << log.Read();
    // The pilots' runs, and the operator's qualifying run when it was raced.
    const auto operatorRuns = std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run.nickname == Operator; });
    EXPECT_EQ(runs.size() - static_cast<std::size_t>(operatorRuns), std::size(DemoData::ServerSeed::Weathers));
    EXPECT_EQ(
        std::count_if(runs.begin(), runs.end(), [](const auto& run) { return run.nickname == CommaPlayer; }),
        1);
    for (const Fm3::GameServer::Run& run : runs)
    {
        EXPECT_EQ(run.level, 2) << run.nickname << ": " << run.comment;
        EXPECT_EQ(run.comment, "finaltime ok");
    }
}

// The cash validation mode takes the race that waits on the cash platform
// and sends its verdict, after which the race waits no more.
TEST_F(OnlineServersTest, TheCashValidationModeChecksTheRaceThatWaits)
{
    StartOnline("-null 1 -initialmode cashvalidationmode");
    if (HasFatalFailure())
        return;
    const bool checked = WaitForDatabase(
        [](Fm3::ServerDatabase& database)
        {
            std::vector<Fm3::CashPlatform::Race> races;
            return database.LoadCashRaces(races) && races.empty();
        },
        CheckSeconds);
    ASSERT_TRUE(checked) << log.Read();
}

// The TV mode's batch asks the game server for the best-ranked run of the
// track, downloads it and replays it into pictures in the run folder.
TEST_F(OnlineServersTest, TheTvModeReplaysTheBestRankedRunOfTheTrackIntoPictures)
{
    StartOnline("-initialmode tvmode -trackid 18");
    if (HasFatalFailure())
        return;
    int x = 0;
    int y = 0;
    ASSERT_TRUE(Place("tvmenu", "batch", x, y));
    const std::string picture = folder + "/track18_tournament-1_rank1_0000.jpg";
    ASSERT_TRUE(WaitForLog([&](const std::string&) { return std::filesystem::exists(picture); }, x, y))
        << log.Read();
    // The best run of track 18 in the TV mode's weather is the fastest pilot's.
    const std::string text = log.Read();
    EXPECT_EQ(text.find("could not create car"), std::string::npos);
}

// A newcomer registers through the qualifying's login page as a player
// would, and the game server keeps the account in its database.
TEST_F(OnlineServersTest, ARegistrationThroughTheMenuMakesAnAccountTheServerKeeps)
{
    // A first start: no profile has an account.
    std::filesystem::remove(folder + "/ProfileConfig.xml");
    StartOnline("-initialmode menumode");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(Holds("menu state StateMenuMain"))) << log.Read();
    ASSERT_TRUE(ClickUntil("mainmenu", "play", "menu state StateMenuPlay")) << log.Read();
    ASSERT_TRUE(ClickUntil("playmenu", "qualify", "menu state StateMenuLogin")) << log.Read();
    ASSERT_TRUE(ClickUntil("login", "register", "menu state StateMenuRegistration")) << log.Read();
    // The terms, read to their end and accepted; then the form.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(Click("agb", "page_down", 4));
    ASSERT_TRUE(Click("agb", "next", 2));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<std::pair<const char*, std::string>> fields = {
        {"registration_nickname", "Newcomer"},    {"registration_password", "snowfall9"},
        {"registration_confirm", "snowfall9"},    {"registration_email", "new@example.org"},
        {"registration_name", "Nora"},            {"registration_surname", "Newman"},
        {"registration_birthyear", "1990"},       {"registration_zip", "10115"},
    };
    for (const auto& [field, text] : fields)
        ASSERT_TRUE(Type("registration", field, text)) << field;
    ASSERT_TRUE(Click("registration", "registration_male"));
    ASSERT_TRUE(Click("registration", "send"));
    std::optional<Fm3::GameServer::Account> account;
    const bool stored = WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            std::vector<Fm3::GameServer::Account> accounts;
            database.LoadAccounts(accounts);
            for (const Fm3::GameServer::Account& a : accounts)
            {
                if (a.nickname == "Newcomer")
                    account = a;
            }
            return account.has_value();
        },
        MenuSeconds);
    ASSERT_TRUE(stored) << log.Read();
    EXPECT_EQ(account->email, "new@example.org");
    EXPECT_EQ(account->firstName, "Nora");
    EXPECT_EQ(account->birthDate, "1990-01-01");
    EXPECT_EQ(account->zipCode, "10115");
    // Kept as the salted hash of the digest the game sent of the password.
    EXPECT_TRUE(Fm3::PasswordHash::Matches(account->password,
                                           ProfileConfig::HashPassword(u"snowfall9").GetText()))
        << account->password;
}

// The servers start with content: three players' ranked runs on every track
// of the online edition (the generated one too) in every weather of the
// track selection, all of them told apart by their credits, and the runs of
// the tournaments.
TEST_F(OnlineServersTest, TheServersStartWithRankedRunsOnEveryEditionTrackInEveryWeather)
{
    std::vector<Fm3::GameServer::Run> runs;
    std::vector<Fm3::GameServer::Tournament> tournaments;
    ASSERT_TRUE(WaitForDatabase([&](Fm3::ServerDatabase& database)
                                { return database.LoadRuns(runs) && database.LoadTournaments(tournaments); },
                                FmTest::StateWaitSeconds));
    std::set<int> credits;
    for (const Fm3::GameServer::Run& run : runs)
        EXPECT_TRUE(credits.insert(run.credit).second) << run.credit;
    const std::vector<DemoData::EditionTrack> tracks = DemoData::ServerSeed::Tracks();
    ASSERT_EQ(tracks.size(), DemoData::EditionTrack::All().size() + 1);
    for (const DemoData::EditionTrack& track : tracks)
    {
        for (int weather : DemoData::ServerSeed::Weathers)
        {
            SCOPED_TRACE(std::to_string(track.config.id) + "/" + std::to_string(weather));
            std::set<int> times;
            std::set<std::string> players;
            for (const Fm3::GameServer::Run& run : runs)
            {
                if (run.place.track == track.config.id && run.place.weather == weather && run.place.tournament < 0 &&
                    run.nickname != Operator)
                {
                    times.insert(run.time);
                    players.insert(run.nickname);
                }
            }
            EXPECT_EQ(times.size(), 3u);
            EXPECT_EQ(players.size(), 3u);
        }
    }
    ASSERT_EQ(tournaments.size(), DemoData::ServerSeed::Tournaments().size());
    for (const Fm3::GameServer::Tournament& tournament : tournaments)
    {
        EXPECT_TRUE(tournament.open);
        EXPECT_EQ(std::count_if(runs.begin(), runs.end(),
                                [&](const auto& run) { return run.place.tournament == tournament.id; }),
                  3);
    }
}

// A player logs in to the cash game, asks for a race, takes the opponent
// who waits and races him (the accelerate key held to the finish); the
// platform keeps the match, and the finished race waits for its check.
// Meanwhile a second player plays a cash game over a session of his own:
// the game's session goes on unbroken, and both matches are kept.
TEST_F(OnlineServersTest, ACashGameAgainstAWaitingOpponentIsRacedAndKeptAsAMatch)
{
    StartOnline("-initialmode menumode");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitForLog(Holds("menu state StateMenuMain"))) << log.Read();
    ASSERT_TRUE(ClickUntil("mainmenu", "cashgame", "menu state StateMenuLogin")) << log.Read();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(Type("login", "password", "snowfall9"));
    ASSERT_TRUE(ClickUntil("login", "okay", "MuxManager: TCP connection opened")) << log.Read();

    // The second player's session opens after the game's, and his game is
    // confirmed before the game's race.
    std::string config = ReadFileText(suite + "/MuxConfig.xml");
    Fm3::MakeInstalledForm("MuxConfig.xml", config.data(), config.size());
    const std::size_t preamble = config.find("preamble=\"");
    ASSERT_NE(preamble, std::string::npos) << config;
    const std::size_t logged = log.Read().size();
    CashClient rider;
    ASSERT_TRUE(rider.Open(muxServer, config.substr(preamble + 10, 18)));
    std::string answer;
    std::vector<std::string> pushes;
    ASSERT_TRUE(rider.Ask(std::string("command=login&nick=") + Rider + "&password=" + RiderDigest + "&edition=full",
                          answer, pushes, 1));
    ASSERT_EQ(answer.substr(0, 12), "errorcode=0&") << answer;
    ASSERT_TRUE(rider.Ask("command=acquiregame&ante=0&mode=0&acquireid=1", answer, pushes, 1));
    ASSERT_NE(pushes.at(0).find("errorcode=0&"), std::string::npos) << pushes.at(0);
    ASSERT_TRUE(rider.Ask("command=confirmgame", answer, pushes, 0));
    ASSERT_EQ(answer.substr(0, 17), "errorcode=0&hash=") << answer;
    const int riderHash = std::stoi(answer.substr(17));
    // The lobby's "race" and the offer's "yes", in turn, with the accelerate
    // key held, until the platform has the match (neither button is there
    // during the race).
    int raceX = 0;
    int raceY = 0;
    int yesX = 0;
    int yesY = 0;
    ASSERT_TRUE(Place("startmenu_cash_lobby", "race", raceX, raceY));
    ASSERT_TRUE(Place("yesno", "yes", yesX, yesY));
    const std::string account = Operator;
    const auto click = [](int x, int y)
    {
        Shell("xdotool search --sync --name '^Ski Demo$' mousemove --window %1 " + std::to_string(x) + " " +
              std::to_string(y) + " click 1 >/dev/null 2>&1");
    };
    ASSERT_TRUE(Shell("xdotool keydown Up"));
    std::vector<Fm3::CashPlatform::Account> accounts;
    bool turn = false;
    const bool kept = WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            accounts.clear();
            if (database.LoadCashAccounts(accounts) &&
                std::any_of(accounts.begin(), accounts.end(),
                            [&](const auto& a) { return a.nick == account && !a.matches.empty(); }))
                return true;
            turn = !turn;
            click(turn ? raceX : yesX, turn ? raceY : yesY);
            return false;
        },
        RaceSeconds);
    Shell("xdotool keyup Up");
    ASSERT_TRUE(kept) << log.Read();
    const auto player = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.nick == account; });
    const Fm3::CashPlatform::Match& match = player->matches.front();
    EXPECT_FALSE(match.opponentNick.empty());
    EXPECT_NE(match.opponentNick, Rider);
    EXPECT_GT(match.ownTime, 0);
    EXPECT_FALSE(match.data0.empty());
    EXPECT_EQ(log.Read().find("bad connection", logged), std::string::npos) << log.Read().substr(logged);

    // The second player's result is taken on his session, which went on
    // beside the game's.
    const std::string ridden = ServerTesting::CashRun(Rider, 70000, true, riderHash);
    ASSERT_TRUE(rider.Ask(Fm3::MuxRequestCodec::EncodeLine({{"command", "finishedrace"},
                                                           {"finished", "1"},
                                                           {"time", "70000"},
                                                           {"crashes", "0"},
                                                           {"data", ridden}}),
                          answer, pushes, 1));
    EXPECT_EQ(answer.substr(0, 20), "errorcode=0&message=") << answer;
    ASSERT_TRUE(WaitForDatabase(
        [&](Fm3::ServerDatabase& database)
        {
            accounts.clear();
            return database.LoadCashAccounts(accounts) &&
                   std::any_of(accounts.begin(), accounts.end(),
                               [&](const auto& a) { return a.nick == Rider && a.matches.size() == 1; });
        },
        FmTest::StateWaitSeconds));
    const auto second = std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.nick == Rider; });
    EXPECT_EQ(second->matches.front().data0, ridden);
    EXPECT_EQ(std::find_if(accounts.begin(), accounts.end(), [&](const auto& a) { return a.nick == account; })
                  ->matches.size(),
              1u);
}
