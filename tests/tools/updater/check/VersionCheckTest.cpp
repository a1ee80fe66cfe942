// The headless version check a host program runs: the updater's start, the
// worker stepped until it knows the answer, the exit; against the loopback
// update host with the releases 40 to 42 of game alpha, edition de.
#include "tools/updater/check/VersionCheck.h"

#include "tools/updater/engine/WorkerTestSupport.h"
#include "compat/os/NamedMutex.h"
#include "tools/updater/engine/AcceptedUpdate.h"
#include "tools/updater/key/BuildSettings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace Fm3;

namespace
{

// The steps' waits, shortened.
void ShortWait(int)
{
    // The requested time is ignored: each wait lasts 2 ms, so a check that waits between many
    // steps still ends quickly, and other threads get time to run between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// A loopback port nobody listens on.
int ClosedPort()
{
    // The address keeps port 0, so bind lets the kernel pick a free port and getsockname tells
    // which one. The socket never listens and is closed before the return, so a connection to that
    // port finds no listener. Returns 0 when bind or getsockname fails.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Every file below folder (its path and bytes), but the updater's log.
void Snapshot(const std::string& folder, std::map<std::string, std::string>& files)
{
    // A folder that cannot be opened adds nothing. Keys are full paths and values whole contents,
    // so comparing two maps shows added, removed and changed files alike; an empty folder leaves
    // no trace.
    DIR* listing = ::opendir(folder.c_str());
    while (dirent* entry = listing ? ::readdir(listing) : nullptr)
    {
        const std::string name = entry->d_name;
        const std::string path = folder + "/" + name;
        // Without skipping "." and ".." the recursion would not end. The log is left out because
        // even a refused run writes its result there.
        if (name == "." || name == ".." || name == "updater.log")
            continue;
        if (entry->d_type == DT_DIR)
            Snapshot(path, files);
        else
            files[path] = ReadFileText(path);
    }
    if (listing)
        ::closedir(listing);
}

} // namespace

class VersionCheck : public WorkerTest::WorkerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the host address and the shortened wait set after
        // it are the ones that stay in force.
        WorkerTest::WorkerFixture::SetUp();
        UseHost(address);
        Updater().sleep = ShortWait;
    }

    // The command line of the check: the updater's path and the options.
    std::string CheckLine() const
    {
        return "\"" + folder + "/updater\" -check 1 -game alpha -edition de -language en -installation " +
               WorkerTest::InstallationId;
    }
};

// The cases run in order over one folder and one host, and the order matters: those with an empty
// prepare use the options and the release that the case before them left behind. Moving or
// removing a case changes what the next one tests.
TEST_F(VersionCheck, AnswersWhatTheUpdateHostHoldsForTheInstallation)
{
    Releases();
    const std::string configured = "\"" + folder + "/updater\"";
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        bool fromConfiguration; // else the options of "check"
        // Expected answers: 0 up to date, 1 packets missing, 2 an error, 3 no connection to the
        // host, 5 a new updater. A refused start, 4, has its own test below.
        int result;
        // Null where the case expects no particular log text besides the result line.
        const char* logged;
    } cases[] = {
        {"up to date", [&] { InstallRelease(42); }, false, 0, "up to date\n"},
        {"up to date, options from the configuration file", [] {}, true, 0, "up to date\n"},
        {"packets missing", [&] { InstallRelease(41); }, false, 1, "new Paket\n"},
        {"packets missing, options from the configuration file", [] {}, true, 1, "new Paket\n"},
        {"a new updater", [&] { Releases(std::string(64, '0')); }, false, 5, "new Updater\n"},
        {"a damaged version file", [&] { server->SetHostile(WorkerTest::NewestPath, UpdateHostile::HtmlPage); },
         false, 2, nullptr},
        // An older version file served again (properly stored) than the one
        // accepted, which the configuration file keeps, is an error, also
        // when the options are those of "check".
        {"an older version file than accepted",
         [&] {
             // The installed release and the recorded number are both 42, so only the older
             // version file the host now serves can cause the error.
             server->SetHostile(WorkerTest::NewestPath, UpdateHostile::ReplayedOlderVersion);
             InstallRelease(42);
             ASSERT_TRUE(RecordAcceptedUpdate("config.bin", WorkerTest::NewestPath, 42));
         },
         false, 2, nullptr},
        {"an older version file than accepted, options from the configuration file", [] {}, true, 2, nullptr},
        {"an update host nobody answers",
         [&] { SetUpdateHostForTests(("127.0.0.1:" + std::to_string(ClosedPort())).c_str()); }, false, 3,
         "offline"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        // The log grows over all cases; only the part written after this point belongs to this
        // run.
        const std::size_t logStart = Log().size();
        // A value left from before shows that the check itself empties the string when it has no
        // version to report.
        std::string versionHash = "stale";
        const int result = RunVersionCheck(versionHash, (c.fromConfiguration ? configured : CheckLine()).c_str());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(versionHash, c.result == 0 ? "alpha.42" : "");
        const std::string log = Log().substr(logStart);
        if (c.logged)
        {
            // Some expected texts end with a line feed of their own, before the line end of the
            // log: "up to date\n" is searched as " up to date\n\r\n", and "offline" as "
            // offline\r\n".
            EXPECT_NE(log.find(std::string(" ") + c.logged + "\r\n"), std::string::npos) << log;
        }
        if (c.result == 2)
        {
            // The version file is the last thing requested, so the run stopped at it and went on
            // to no download.
            EXPECT_EQ(server->GetRequests().back().path, WorkerTest::NewestPath);
        }
        // The result is the run's last line.
        const std::string last = " check " + std::to_string(c.result) + "\r\n";
        // The last occurrence has to end exactly at the end of the log: for result 0 the text "
        // check 0\r\n" has 10 characters and must start at size - 10.
        EXPECT_EQ(log.rfind(last), log.size() - last.size()) << log;
        // The run ended whole: the lock is free, the worker gone, and the
        // game folder was only read.
        EXPECT_EQ(Updater().mutex, nullptr);
        EXPECT_EQ(Updater().worker, nullptr);
        EXPECT_TRUE(FolderFiles().empty());
    }
}

TEST_F(VersionCheck, CancelFromAnotherThreadStopsTheCheckAtItsNextStep)
{
    Releases();
    InstallRelease(42);
    // The check's wait between two steps holds until the test lets it go.
    static std::mutex lock;
    // These are static so that the wait function below can reach them without capturing anything.
    // As they outlive the test body, both flags are set back before use.
    static std::condition_variable changed;
    static bool waiting;
    static bool released;
    waiting = false;
    released = false;
    // Tells the test that the check has reached a wait, then blocks there. Since released stays
    // true once set, later waits return at once.
    Updater().sleep = [](int) {
        std::unique_lock<std::mutex> hold(lock);
        waiting = true;
        changed.notify_all();
        changed.wait(hold, [] { return released; });
    };

    std::string versionHash = "stale";
    // An own thread is forced here: a deferred call would start only at get(), and the test would
    // wait in vain for the first step.
    std::future<int> check =
        std::async(std::launch::async, [&] { return RunVersionCheck(versionHash, CheckLine().c_str()); });
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate also covers a check that reached its wait before this line; the
        // notification is then already past, but waiting is true.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [] { return waiting; }));
    }
    // The first step asked for the version file; the check waits for its
    // answer when it is cancelled.
    CancelVersionCheck();
    {
        // Set under the lock, so the change cannot fall between the check's test of the flag and
        // its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    changed.notify_all();
    ASSERT_EQ(check.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // A cancelled check gives the same result as an error, with an empty version.
    EXPECT_EQ(check.get(), 2);
    EXPECT_EQ(versionHash, "");
    const std::string log = Log();
    const std::size_t cancel = log.find(" cancel\r\n");
    ASSERT_NE(cancel, std::string::npos) << log;
    // No step after it: nothing more requested, no answer taken.
    EXPECT_EQ(log.find(" download ", cancel), std::string::npos) << log;
    EXPECT_EQ(LogCount("up to date\n"), 0) << log;
    EXPECT_EQ(LogCount("check 2"), 1) << log;
    EXPECT_EQ(Updater().mutex, nullptr);
}

// Refusal has to come before any effect: no file changed, no request sent, no lock kept. Release
// 41 is installed, so a check that went ahead would have found missing packets.
TEST_F(VersionCheck, ACommandLineNotNamingTheUpdaterEndsWithFourAndTouchesNoFile)
{
    Releases();
    InstallRelease(41);
    const std::string options = " -check 1 -game alpha -edition de -language en";
    struct Case
    {
        const char* name;
        std::string commandLine;
    } cases[] = {
        {"the host program's path", "\"" + folder + "/host program\"" + options},
        {"a name beginning like the updater's", folder + "/updater_new" + options},
        {"only options", options},
        {"nothing", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> before;
        Snapshot(folder, before);
        std::string versionHash = "stale";
        EXPECT_EQ(RunVersionCheck(versionHash, c.commandLine.c_str()), 4);
        EXPECT_EQ(versionHash, "");
        std::map<std::string, std::string> after;
        Snapshot(folder, after);
        EXPECT_EQ(after, before);
        EXPECT_TRUE(server->GetRequests().empty());
        EXPECT_EQ(Updater().mutex, nullptr);
    }
    // One refusal for each of the four cases, counted over the whole log.
    EXPECT_EQ(LogCount("check 4"), 4) << Log();
    EXPECT_EQ(Log().find("renew updater"), std::string::npos);
}

TEST_F(VersionCheck, ShowsNoMessageWhereTheUpdatersWindowWould)
{
    Releases();
    InstallRelease(42);
    // Declared outside the cases because the lock must stay held while the first case runs; the
    // second case's prepare releases it.
    std::unique_ptr<NamedMutex> otherUpdater;
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        std::string commandLine;
        int result;
    } cases[] = {
        {"another updater holds the lock",
         [&] {
             bool existed = false;
             // The name ends in the game and edition of CheckLine, so the check meets this very
             // lock.
             otherUpdater.reset(NamedMutex::Create(u"HalvorineUpdater-alpha-de", existed));
             ASSERT_NE(otherUpdater, nullptr);
         },
         CheckLine(), 4},
        {"no configuration file", [&] { otherUpdater.reset(); std::remove("config.bin"); },
         "\"" + folder + "/updater\"", 4},
        {"an error of the update host", [&] { server->SetHostile(WorkerTest::NewestPath, UpdateHostile::NotFound); },
         CheckLine(), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.prepare();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::string versionHash;
        const int result = RunVersionCheck(versionHash, c.commandLine.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string error = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(Updater().interactive);
        EXPECT_EQ(out, "");
        EXPECT_EQ(error, "");
    }
    EXPECT_NE(Log().find(" Another Updater is still running. Exiting...\r\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find(" bad config file\r\n"), std::string::npos) << Log();
}
