#include "engine/foundation/log/LogFile.h"
#include "compat/os/FileLock.h"
#include "compat/os/TerminationSignals.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogRotation.h"
#include "engine/foundation/log/LogWriter.h"

#include "engine/foundation/LogCapture.h"
#include "engine/foundation/OrdinaryUserFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Fm3;
using namespace LogTesting;

namespace
{

// One run as it appears in the file: the start-up line and a few more.
std::u16string RunText(char16_t tag)
{
    const std::u16string t(1, tag);
    return std::u16string(u"20260101000000||=======Starting System========\r\n") + u"20260101000001||run " +
           t + u"\r\n" + u"20260101000002|sound|more " + t + u"\r\n";
}

std::u16string Number(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

const std::u16string LongLine = u"20260101000003||" + std::u16string(1500, u'x') + u"\r\n";

struct RotationCase
{
    const char* name;
    std::string log;                     // bytes of "game.log" before the start
    std::optional<std::string> archive;  // bytes of the archive before, if any
    std::string keptLog;                 // bytes of "game.log" after
    std::optional<std::string> archived; // bytes of the archive after, if any
};

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUtcTimeSource(&FixedUtc); }
    void TearDown() override
    {
        CloseLogFile();
        SetUtcTimeSource(nullptr);
    }
};

TEST_F(LogFileTest, RotationKeepsTheLastTwoRunsAndArchivesTheRest)
{
    const std::string r1 = Utf16Bytes(RunText(u'1')), r2 = Utf16Bytes(RunText(u'2')),
                      r3 = Utf16Bytes(RunText(u'3')), r4 = Utf16Bytes(RunText(u'4'));
    const std::string longRun = Utf16Bytes(RunText(u'L') + LongLine);
    const std::string old = Bom + Utf16Bytes(u"old archive\r\n");
    const RotationCase cases[] = {
        {"one run", Bom + r1, std::nullopt, Bom + r1, std::nullopt},
        {"two runs", Bom + r1 + r2, std::nullopt, Bom + r1 + r2, std::nullopt},
        {"three runs", Bom + r1 + r2 + r3, std::nullopt, Bom + r2 + r3, Bom + r1},
        {"three runs, archive exists", Bom + r1 + r2 + r3, old, Bom + r2 + r3, old + r1},
        {"four runs", Bom + r1 + r2 + r3 + r4, std::nullopt, Bom + r3 + r4, Bom + r1 + r2},
        {"no start-up line", Bom + Utf16Bytes(u"a\r\nb\r\n"), std::nullopt, Bom + Utf16Bytes(u"a\r\nb\r\n"),
         std::nullopt},
        {"empty file", "", std::nullopt, Bom, std::nullopt},
        {"lines before the first run", Bom + Utf16Bytes(u"stray\r\n") + r1, std::nullopt,
         Bom + Utf16Bytes(u"stray\r\n") + r1, std::nullopt},
        {"lines before the first run archived with it", Bom + Utf16Bytes(u"stray\r\n") + r1 + r2 + r3, old,
         Bom + r2 + r3, old + Utf16Bytes(u"stray\r\n") + r1},
        {"no byte-order mark", r1 + r2 + r3, std::nullopt, Bom + r2 + r3, Bom + r1},
        {"marks inside the file", Bom + r1 + Bom + Bom + r2, std::nullopt, Bom + r1 + r2, std::nullopt},
        {"long line kept", Bom + longRun + r2, std::nullopt, Bom + longRun + r2, std::nullopt},
        {"long line archived", Bom + longRun + r2 + r3, std::nullopt, Bom + r2 + r3, Bom + longRun},
        {"last line without line feed", Bom + r1 + Utf16Bytes(u"cut"), std::nullopt,
         Bom + r1 + Utf16Bytes(u"cut\r\n"), std::nullopt},
        {"last unit cut in two", Bom + r1 + Utf16Bytes(u"cut") + "x", std::nullopt,
         Bom + r1 + Utf16Bytes(u"cut\r\n"), std::nullopt},
    };
    for (const RotationCase& c : cases)
    {
        const std::string dir = MakeTempDir("rotate");
        const std::string logPath = dir + "/game.log", archivePath = dir + "/20260307.log";
        WriteBytes(logPath, c.log);
        if (c.archive)
            WriteBytes(archivePath, *c.archive);

        EXPECT_TRUE(OpenLogFile(logPath.c_str())) << c.name;
        CloseLogFile();
        EXPECT_EQ(ReadBytes(logPath), c.keptLog) << c.name;
        struct stat info
        {
        };
        const bool archiveExists = ::stat(archivePath.c_str(), &info) == 0;
        EXPECT_EQ(archiveExists, c.archived.has_value()) << c.name;
        if (c.archived)
        {
            EXPECT_EQ(ReadBytes(archivePath), *c.archived) << c.name;
        }
    }
}

TEST_F(LogFileTest, TheNewRunFollowsTheKeptRuns)
{
    const std::string dir = MakeTempDir("rotate");
    const std::string logPath = dir + "/game.log";
    const std::u16string kept = RunText(u'2') + RunText(u'3');
    WriteBytes(logPath, Bom + Utf16Bytes(RunText(u'1') + kept));

    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    Log::Info("=======Starting System========");
    CloseLogFile();
    EXPECT_EQ(ReadBytes(logPath),
              Bom + Utf16Bytes(kept + u"20260307080905||=======Starting System========\r\n"));

    // The next start sends run 2 to the archive, after run 1.
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    CloseLogFile();
    EXPECT_EQ(ReadBytes(dir + "/20260307.log"), Bom + Utf16Bytes(RunText(u'1') + RunText(u'2')));
}

TEST_F(LogFileTest, MissingLogIsCreatedWithTheMarkOnly)
{
    const std::string logPath = MakeTempDir("rotate") + "/game.log";
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    EXPECT_NE(LogWriter::GetInstalled(), nullptr);
    EXPECT_EQ(ReadBytes(logPath), Bom);
}

// Runs body in a child process (ended after the given seconds); its exit
// code, or 128 plus the signal that ended it.
int RunInChild(const std::function<int()>& body, unsigned seconds = 20)
{
    const pid_t child = fork();
    if (child == 0)
    {
        alarm(seconds);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A process running as root becomes an ordinary user, so that permissions
// hold for it; others stay as they are.
bool BecomeOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
}

bool Contains(const std::string& bytes, const std::u16string& text)
{
    return bytes.find(Utf16Bytes(text)) != std::string::npos;
}

int Count(const std::string& bytes, const std::u16string& text)
{
    const std::string pattern = Utf16Bytes(text);
    int count = 0;
    for (std::size_t at = bytes.find(pattern); at != std::string::npos; at = bytes.find(pattern, at + 1))
        ++count;
    return count;
}

TEST_F(LogFileTest, AFailedRotationKeepsEveryRunAndSaysWhy)
{
    struct Case
    {
        const char* name;
        void (*prepare)(const std::string& dir);
        bool ordinaryUser;
        std::u16string reason;
    };
    const Case cases[] = {
        {"the archive is a folder", [](const std::string& dir) { ::mkdir((dir + "/20260307.log").c_str(), 0700); },
         false, u"||the log archive DIR/20260307.log is not a regular file; every run stays in DIR/game.log\r\n"},
        {"the folder is read-only", [](const std::string& dir) { ::chmod(dir.c_str(), 0555); }, true,
         u"||could not write the log archive DIR/20260307.log.tmp: Permission denied; every run stays in "
         u"DIR/game.log\r\n"},
        {"the new log cannot be made", [](const std::string& dir) { ::mkdir((dir + "/game.log.tmp").c_str(), 0700); },
         false, u"||could not write the new log DIR/game.log.tmp: Is a directory; every run stays in DIR/game.log\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FmTest::OrdinaryUserFolder folder("fm-rotate");
        const std::string& dir = folder.Path();
        ASSERT_FALSE(dir.empty());
        const std::string logPath = dir + "/game.log";
        const std::string before = Bom + Utf16Bytes(RunText(u'1') + RunText(u'2') + RunText(u'3'));
        WriteBytes(logPath, before);
        ::chmod(logPath.c_str(), 0666);
        c.prepare(dir);

        const int code = RunInChild(
            [&]
            {
                if (c.ordinaryUser && !BecomeOrdinaryUser())
                    return 3;
                if (!OpenLogFile(logPath.c_str()) || !LogWriter::GetInstalled())
                    return 1;
                Log::Info("after");
                CloseLogFile();
                return 0;
            });
        ::chmod(dir.c_str(), 0755);
        ASSERT_EQ(code, 0);
        std::u16string reason = c.reason;
        const std::u16string wideDir(dir.begin(), dir.end());
        for (std::size_t at; (at = reason.find(u"DIR")) != std::u16string::npos;)
            reason.replace(at, 3, wideDir);
        EXPECT_EQ(ReadBytes(logPath),
                  before + Utf16Bytes(u"20260307080905" + reason + u"20260307080905||after\r\n"));
        struct stat archive
        {
        };
        EXPECT_FALSE(::stat((dir + "/20260307.log").c_str(), &archive) == 0 && S_ISREG(archive.st_mode));
        EXPECT_FALSE(Exists(dir + "/20260307.log.tmp"));
    }
}

// Whatever the old files hold, the start's log work stays bounded: a log
// past the limit (here a damaged one of 3 GB, sparse, so that the test
// writes little) moves whole to an archive of its own, unread, and an
// archive past the limit is not copied: the old runs go to a new one beside
// it. No new file is left behind, and nothing is copied.
TEST_F(LogFileTest, AHugeLogOrArchiveIsMovedOrLeftButNeverCopied)
{
    constexpr off_t Huge = off_t{3} << 30;
    const std::string r1 = Utf16Bytes(RunText(u'1')), r2 = Utf16Bytes(RunText(u'2')),
                      r3 = Utf16Bytes(RunText(u'3'));
    struct Case
    {
        const char* what;
        bool hugeLog;     // else the archive is huge
        bool earlierCopy; // an archive of its own is there already
    };
    const Case cases[] = {
        {"a huge log", true, false},
        {"a huge log, an archive of its own there already", true, true},
        {"a huge archive", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeTempDir("huge");
        const std::string logPath = dir + "/game.log", archivePath = dir + "/20260307.log";
        const std::string own = dir + (c.earlierCopy ? "/20260307-2.log" : "/20260307-1.log");
        if (c.earlierCopy)
            WriteBytes(dir + "/20260307-1.log", "earlier");
        WriteBytes(logPath, Bom + r1 + r2 + r3);
        const std::string huge = c.hugeLog ? logPath : archivePath;
        if (!c.hugeLog)
            WriteBytes(archivePath, Bom);
        ASSERT_EQ(::truncate(huge.c_str(), Huge), 0);
        struct stat before
        {
        };
        ASSERT_EQ(::stat(huge.c_str(), &before), 0);

        ASSERT_TRUE(OpenLogFile(logPath.c_str()));
        Log::Info("after");
        CloseLogFile();

        struct stat after
        {
        };
        const std::string moved = c.hugeLog ? own : archivePath;
        ASSERT_EQ(::stat(moved.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, renamed or left";
        EXPECT_EQ(after.st_size, Huge);
        EXPECT_LE(after.st_blocks, before.st_blocks) << "nothing was written into it";
        const std::u16string wideDir(dir.begin(), dir.end());
        if (c.hugeLog)
        {
            EXPECT_EQ(ReadBytes(logPath),
                      Bom + Utf16Bytes(u"20260307080905||the log " + wideDir +
                                       u"/game.log held 3221225472 bytes, more than 33554432: "
                                       u"moved whole, unread, to " +
                                       wideDir + (c.earlierCopy ? u"/20260307-2.log" : u"/20260307-1.log") +
                                       u"\r\n20260307080905||after\r\n"));
            EXPECT_FALSE(Exists(archivePath));
        }
        else
        {
            EXPECT_EQ(ReadBytes(logPath), Bom + r2 + r3 + Utf16Bytes(u"20260307080905||after\r\n"));
            EXPECT_EQ(ReadBytes(own), Bom + r1);
        }
        if (c.earlierCopy)
        {
            EXPECT_EQ(ReadBytes(dir + "/20260307-1.log"), "earlier");
        }
        EXPECT_FALSE(Exists(logPath + ".tmp"));
        EXPECT_FALSE(Exists(own + ".tmp"));
        EXPECT_FALSE(Exists(archivePath + ".tmp"));
        ::unlink(huge.c_str());
        ::unlink(moved.c_str());
    }
}

// The archives of their own beside a huge day's archive never run out of
// names and do not grow one a start: the old runs go to the newest while it
// is small enough to be copied, and past any number of earlier ones (here
// 999, the newest huge) a new one is made, for the old runs as for a huge
// log moved aside.
TEST_F(LogFileTest, TheArchivesOfTheirOwnNeverRunOutOfNamesAndAreFilledInTurn)
{
    constexpr off_t Huge = off_t{3} << 30;
    const std::string r1 = Utf16Bytes(RunText(u'1')), r2 = Utf16Bytes(RunText(u'2')),
                      r3 = Utf16Bytes(RunText(u'3')), r4 = Utf16Bytes(RunText(u'4'));
    struct Case
    {
        const char* what;
        int earlier;  // the archives of their own there before, the newest huge; 0: none
        bool hugeLog; // else the day's archive is huge and the log holds three runs
        const char* into;
    };
    const Case cases[] = {
        {"the old runs of two starts", 0, false, "/20260307-1.log"},
        {"the old runs after 999 archives", 999, false, "/20260307-1000.log"},
        {"a huge log after 999 archives", 999, true, "/20260307-1000.log"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeTempDir("archives");
        const std::string logPath = dir + "/game.log", archivePath = dir + "/20260307.log";
        for (int n = 1; n <= c.earlier; ++n)
            WriteBytes(dir + "/20260307-" + std::to_string(n) + ".log", "");
        if (c.earlier > 0)
            ASSERT_EQ(::truncate((dir + "/20260307-" + std::to_string(c.earlier) + ".log").c_str(), Huge), 0);
        WriteBytes(logPath, Bom + r1 + r2 + r3);
        WriteBytes(archivePath, Bom);
        ASSERT_EQ(::truncate((c.hugeLog ? logPath : archivePath).c_str(), Huge), 0);

        ASSERT_TRUE(OpenLogFile(logPath.c_str()));
        CloseLogFile();
        struct stat info
        {
        };
        ASSERT_EQ(::stat((dir + c.into).c_str(), &info), 0);
        if (c.hugeLog)
        {
            EXPECT_EQ(info.st_size, Huge);
            continue;
        }
        EXPECT_EQ(ReadBytes(dir + c.into), Bom + r1);
        // A second start with one run more: the same archive takes it.
        std::string log = ReadBytes(logPath);
        WriteBytes(logPath, log + r4);
        ASSERT_TRUE(OpenLogFile(logPath.c_str()));
        CloseLogFile();
        log = ReadBytes(dir + c.into);
        EXPECT_EQ(log.substr(0, 2 + r1.size()), Bom + r1);
        EXPECT_NE(log.find(r2), std::string::npos);
        EXPECT_FALSE(Exists(dir + "/20260307-" + std::to_string(c.earlier + 2) + ".log"));
        ::unlink(archivePath.c_str());
        if (c.earlier > 0)
            ::unlink((dir + "/20260307-" + std::to_string(c.earlier) + ".log").c_str());
    }
}

// A request to end the program that comes during the start's rotation
// stops it: every run stays in the log, and no new file is left.
TEST_F(LogFileTest, ATerminationRequestStopsTheRotation)
{
    const std::string dir = MakeTempDir("stopped");
    const std::string logPath = dir + "/game.log";
    const std::string before = Bom + Utf16Bytes(RunText(u'1') + RunText(u'2') + RunText(u'3'));
    WriteBytes(logPath, before);
    const int code = RunInChild(
        [&]
        {
            InstallTerminationSignals();
            ::raise(SIGTERM);
            if (!OpenLogFile(logPath.c_str()))
                return 1;
            CloseLogFile();
            return IsTerminationRequested() ? 0 : 2;
        });
    ASSERT_EQ(code, 0);
    const std::u16string wideDir(dir.begin(), dir.end());
    EXPECT_EQ(ReadBytes(logPath),
              before + Utf16Bytes(u"20260307080905||could not read the log " + wideDir +
                                  u"/game.log: Interrupted system call; every run stays in " + wideDir +
                                  u"/game.log\r\n"));
    EXPECT_FALSE(Exists(logPath + ".tmp"));
    EXPECT_FALSE(Exists(dir + "/20260307.log"));
}

TEST_F(LogFileTest, AFullDiskKeepsEveryRunInTheLog)
{
    // A small file system of its own where the test may mount one; else
    // every file of the process is limited in size. Either way the archive
    // cannot take the oldest run while the log itself is still readable.
    const std::string dir = MakeTempDir("fulldisk");
    const std::string disk = dir + "/disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    const std::u16string bulk(20000, u'x');
    std::u16string runs[3];
    for (int i = 0; i < 3; ++i)
        runs[i] = RunText(static_cast<char16_t>(u'1' + i)) + u"20260101000004||" + bulk + u"\r\n";
    const std::string before = Bom + Utf16Bytes(runs[0] + runs[1] + runs[2]);
    const std::string oldArchive = Bom + Utf16Bytes(u"20260101000000||" + std::u16string(45000, u'a') + u"\r\n");

    const int code = RunInChild(
        [&]
        {
            bool mounted = unshare(CLONE_NEWNS) == 0 &&
                           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") == 0;
            WriteBytes(disk + "/game.log", before);
            WriteBytes(disk + "/20260307.log", oldArchive);
            rlimit unlimited{};
            if (mounted)
            {
                // Fill the disk up to 100 KB.
                struct statvfs info;
                if (statvfs(disk.c_str(), &info) != 0)
                    return 2;
                const long long free = static_cast<long long>(info.f_bavail) * info.f_frsize;
                WriteBytes(disk + "/filler", std::string(static_cast<std::size_t>(free - 100 * 1024), 'f'));
            }
            else
            {
                // No file may grow beyond 100,000 bytes: not the archive,
                // nor the log, which already is larger.
                signal(SIGXFSZ, SIG_IGN);
                if (getrlimit(RLIMIT_FSIZE, &unlimited) != 0)
                    return 2;
                const rlimit limit{100000, unlimited.rlim_max};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 2;
            }
            if (!OpenLogFile((disk + "/game.log").c_str()))
                return 1;
            Log::Info("after");
            CloseLogFile();
            if (!mounted && setrlimit(RLIMIT_FSIZE, &unlimited) != 0)
                return 2;
            // The parent does not see this file system: copy out.
            WriteBytes(dir + "/game.log", ReadBytes(disk + "/game.log"));
            WriteBytes(dir + "/archive", ReadBytes(disk + "/20260307.log"));
            return Exists(disk + "/game.log.tmp") || Exists(disk + "/20260307.log.tmp") ? 4 : 0;
        });
    ASSERT_EQ(code, 0);
    const std::string log = ReadBytes(dir + "/game.log");
    EXPECT_TRUE(log.compare(0, before.size(), before) == 0) << "the runs did not stay in the log";
    EXPECT_EQ(Utf16LogFault(log), "");
    EXPECT_TRUE(ReadBytes(dir + "/archive") == oldArchive) << "the archive changed";
}

TEST_F(LogFileTest, ARotationKilledAnywhereLosesNoRun)
{
    const std::string dir = MakeTempDir("killed");
    const std::string logPath = dir + "/game.log", archivePath = dir + "/20260307.log";
    constexpr int Lines = 200;
    const std::u16string skier = u"\U0001F3BF";

    // Each run is its start line and Lines more, one with a character
    // outside the basic plane (a surrogate pair).
    auto writeRun = [&](int run)
    {
        Log::Info("=======Starting System======== run %d", run);
        for (int line = 0; line < Lines; ++line)
            Log::InfoW(u"run %d line %d %s %s", run, line, skier.c_str(), std::u16string(40, u'.').c_str());
    };
    std::set<int> complete;
    for (int run = 0; run < 3; ++run)
    {
        ASSERT_EQ(RunInChild(
                      [&]
                      {
                          if (!OpenLogFile(logPath.c_str()))
                              return 1;
                          writeRun(run);
                          CloseLogFile();
                          return 0;
                      }),
                  0);
        complete.insert(run);
    }

    // How long a start takes, to spread the kills over it.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(RunInChild([&] { return OpenLogFile(logPath.c_str()) ? 0 : 1; }), 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20260307);
    int killed = 0;
    for (int run = 3; run < 30; ++run)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (!OpenLogFile(logPath.c_str()))
                _exit(1);
            writeRun(run);
            CloseLogFile();
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * span.count() + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killedNow = !WIFEXITED(status);
        if (killedNow)
        {
            ++killed;
        }
        else
        {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            complete.insert(run);
        }

        const std::string log = ReadBytes(logPath);
        std::string archive = Exists(archivePath) ? ReadBytes(archivePath) : Bom;
        // A rotation killed after replacing the log leaves its archive
        // beside the old one, named by its record; the next start puts it
        // in place.
        char record[4096];
        const ssize_t length = readlink((logPath + ".rotation").c_str(), record, sizeof record - 1);
        unsigned long long device = 0, number = 0;
        struct stat info
        {
        };
        if (length > 0 && (record[length] = '\0', std::sscanf(record, "%llu %llu", &device, &number) == 2) &&
            ::stat(logPath.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == number &&
            Exists(archivePath + ".tmp"))
            archive = ReadBytes(archivePath + ".tmp");
        // A kill can cut the line being written (the kernel stops a write
        // between two pages of the file); the next start ends that line.
        const std::string fault = Utf16LogFault(log);
        if (!(killedNow && fault == "last line not ended"))
            ASSERT_EQ(fault, "") << "after run " << run;
        ASSERT_EQ(Utf16LogFault(archive), "") << "after run " << run;
        for (const int kept : complete)
        {
            const std::u16string last = u"||run " + Number(kept) + u" line " + Number(Lines - 1) + u" " + skier;
            const std::u16string first = u"||=======Starting System======== run " + Number(kept) + u"\r\n";
            ASSERT_TRUE((Contains(log, first) && Contains(log, last)) ||
                        (Contains(archive, first) && Contains(archive, last)))
                << "run " << kept << " lost after run " << run;
            ASSERT_EQ(Count(log, first) + Count(archive, first), 1) << "run " << kept << " after run " << run;
        }
    }
    EXPECT_GT(killed, 0);
    ASSERT_EQ(RunInChild([&] { return OpenLogFile(logPath.c_str()) ? 0 : 1; }), 0);
    EXPECT_EQ(Utf16LogFault(ReadBytes(logPath)), "");
}

// The step at which a child's rotation kills its process, and the pipe on
// which a child's rotation tells that it has reached its step.
LogRotation::Step killAt;
int reachedPipe = -1;

void KillAtStep(LogRotation::Step step)
{
    if (step == killAt)
        ::kill(getpid(), SIGKILL);
}

// Tells the parent, then rotates on slowly: longer than any start used to
// wait for another start's rotation.
void DelayAfterNewFiles(LogRotation::Step step)
{
    if (step != LogRotation::Step::NewFilesWritten)
        return;
    if (write(reachedPipe, "r", 1) != 1)
        _exit(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
}

TEST_F(LogFileTest, ARotationKilledAtEachStepLeavesEveryRunOnce)
{
    const std::string r1 = Utf16Bytes(RunText(u'1')), r2 = Utf16Bytes(RunText(u'2')),
                      r3 = Utf16Bytes(RunText(u'3'));
    const std::string old = Bom + Utf16Bytes(u"old archive\r\n");
    for (const LogRotation::Step step :
         {LogRotation::Step::NewFilesWritten, LogRotation::Step::LogReplaced, LogRotation::Step::ArchiveReplaced})
    {
        SCOPED_TRACE(static_cast<int>(step));
        const std::string dir = MakeTempDir("killedstep");
        const std::string logPath = dir + "/game.log", archivePath = dir + "/20260307.log";
        WriteBytes(logPath, Bom + r1 + r2 + r3);
        WriteBytes(archivePath, old);
        // Killed three times in a row at the same step, then a whole start.
        // (Once the oldest run is archived, a start reaches no archive step.)
        for (int kill = 0; kill < 3; ++kill)
        {
            const int code = RunInChild(
                [&]
                {
                    killAt = step;
                    LogRotation::SetStepHook(&KillAtStep);
                    return OpenLogFile(logPath.c_str()) ? 0 : 1;
                });
            EXPECT_TRUE(code == 128 + SIGKILL || (kill > 0 && code == 0)) << code;
        }
        ASSERT_TRUE(OpenLogFile(logPath.c_str()));
        CloseLogFile();
        EXPECT_EQ(ReadBytes(archivePath), old + r1);
        EXPECT_EQ(ReadBytes(logPath), Bom + r2 + r3);
        EXPECT_FALSE(Exists(logPath + ".rotation"));
        EXPECT_FALSE(Exists(archivePath + ".tmp"));
    }
}

// What the hooks of the next two tests saw and do.
std::string hookedTemporary;    // the new log's name while it is made
LogRotation::Step hookedStep{}; // the step they act at
FileLockResult lockSeen = FileLockResult::Unsupported;

// Tries a lock of the new log of its own, as another start would.
void TryTheNewLogsLock(LogRotation::Step step)
{
    if (step != hookedStep)
        return;
    const int other = ::open(hookedTemporary.c_str(), O_RDWR | O_CLOEXEC);
    lockSeen = other < 0 ? FileLockResult::Unsupported : LockFile(other, false);
    if (other >= 0)
        ::close(other);
}

void RemoveTheNewLog(LogRotation::Step step)
{
    if (step == LogRotation::Step::LogMovedAside)
        ::unlink(hookedTemporary.c_str());
}

// The new log is locked before it takes the log's name, so that no other
// start takes it for a file nobody writes: that of a rotation and that which
// replaces a log too large to read.
TEST_F(LogFileTest, TheNewLogIsLockedBeforeItTakesTheLogsName)
{
    for (const LogRotation::Step step :
         {LogRotation::Step::NewFilesWritten, LogRotation::Step::LogMovedAside})
    {
        SCOPED_TRACE(static_cast<int>(step));
        const std::string dir = MakeTempDir("lockednew");
        const std::string logPath = dir + "/game.log";
        WriteBytes(logPath, Bom + Utf16Bytes(RunText(u'1') + RunText(u'2') + RunText(u'3')));
        if (step == LogRotation::Step::LogMovedAside)
            ASSERT_EQ(::truncate(logPath.c_str(), off_t{3} << 30), 0);
        hookedTemporary = logPath + ".tmp";
        hookedStep = step;
        lockSeen = FileLockResult::Unsupported;
        LogRotation::SetStepHook(&TryTheNewLogsLock);
        ASSERT_TRUE(OpenLogFile(logPath.c_str()));
        CloseLogFile();
        LogRotation::SetStepHook(nullptr);
        EXPECT_EQ(lockSeen, FileLockResult::Busy);
        ::unlink(logPath.c_str());
        ::unlink((dir + "/20260307-1.log").c_str());
    }
}

// A log too large to read that moved aside but whose new log cannot take
// its place is put back: the run writes on in it, and nothing is left.
TEST_F(LogFileTest, ALogMovedAsideIsPutBackWhenTheNewOneCannotTakeItsPlace)
{
    constexpr off_t Huge = off_t{3} << 30;
    const std::string dir = MakeTempDir("putback");
    const std::string logPath = dir + "/game.log";
    WriteBytes(logPath, Bom);
    ASSERT_EQ(::truncate(logPath.c_str(), Huge), 0);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(logPath.c_str(), &before), 0);
    hookedTemporary = logPath + ".tmp";
    LogRotation::SetStepHook(&RemoveTheNewLog);
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    LogRotation::SetStepHook(nullptr);
    Log::Info("after");
    CloseLogFile();
    struct stat after
    {
    };
    ASSERT_EQ(::stat(logPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_GT(after.st_size, Huge);
    EXPECT_FALSE(Exists(dir + "/20260307-1.log"));
    EXPECT_FALSE(Exists(logPath + ".tmp"));
    const int file = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    std::string tail(static_cast<std::size_t>(after.st_size - Huge), '\0');
    ASSERT_EQ(::pread(file, tail.data(), tail.size(), Huge), static_cast<ssize_t>(tail.size()));
    ::close(file);
    EXPECT_NE(tail.find(Utf16Bytes(u"could not replace the log")), std::string::npos);
    EXPECT_NE(tail.find(Utf16Bytes(u"||after\r\n")), std::string::npos);
    ::unlink(logPath.c_str());
}

TEST_F(LogFileTest, AStartWaitingLongForAnotherStartsRotationKeepsItsLines)
{
    const std::string dir = MakeTempDir("slowrotation");
    const std::string logPath = dir + "/game.log";
    WriteBytes(logPath, Bom + Utf16Bytes(RunText(u'1') + RunText(u'2') + RunText(u'3')));
    int reached[2], done[2];
    ASSERT_EQ(pipe(reached), 0);
    ASSERT_EQ(pipe(done), 0);

    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0)
    {
        reachedPipe = reached[1];
        LogRotation::SetStepHook(&DelayAfterNewFiles);
        if (!OpenLogFile(logPath.c_str()))
            _exit(1);
        Log::Info("=======Starting System======== first");
        // Still running when the second start appends.
        char go = 0;
        if (read(done[0], &go, 1) != 1)
            _exit(2);
        CloseLogFile();
        _exit(0);
    }
    char step = 0;
    ASSERT_EQ(read(reached[0], &step, 1), 1);
    // The first start rotates now, slowly; this one appends after it.
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    Log::Info("second");
    CloseLogFile();
    ASSERT_EQ(write(done[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int end : {reached[0], reached[1], done[0], done[1]})
        close(end);

    // The two starts' lines follow the kept runs, in either order.
    const std::string log = ReadBytes(logPath);
    const std::u16string secondLine = u"20260307080905||second\r\n";
    const std::u16string firstLine = u"20260307080905||=======Starting System======== first\r\n";
    const std::string kept = Bom + Utf16Bytes(RunText(u'2') + RunText(u'3'));
    EXPECT_EQ(log.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(Count(log, secondLine), 1);
    EXPECT_EQ(Count(log, firstLine), 1);
    EXPECT_EQ(log.size(), kept.size() + Utf16Bytes(firstLine + secondLine).size());
}

TEST_F(LogFileTest, ALineCutByAFullDiskIsToldOnceAndTheNextLinesStartLinesOfTheirOwn)
{
    const std::string dir = MakeTempDir("cut");
    const std::string logPath = dir + "/game.log";
    // Standard error on a pipe, which no file size limit reaches.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const int code = RunInChild(
        [&]
        {
            if (dup2(errors[1], STDERR_FILENO) < 0)
                return 2;
            if (!OpenLogFile(logPath.c_str()))
                return 1;
            Log::Info("=======Starting System========");
            // The file may grow by 12 units and half of one more: the next
            // line is cut inside a unit, the two after it are lost whole.
            struct stat info;
            rlimit unlimited{};
            if (::stat(logPath.c_str(), &info) != 0 || getrlimit(RLIMIT_FSIZE, &unlimited) != 0)
                return 2;
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(info.st_size + 25), unlimited.rlim_max};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 2;
            Log::Info("cut by the full disk");
            Log::Info("lost");
            Log::Info("lost too");
            if (setrlimit(RLIMIT_FSIZE, &unlimited) != 0)
                return 2;
            Log::Info("room again");
            CloseLogFile();
            return 0;
        });
    ASSERT_EQ(code, 0);
    close(errors[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<std::size_t>(got));
    close(errors[0]);
    EXPECT_NE(told.find(": cannot write the log file " + logPath + ": File too large; lines are lost\n"),
              std::string::npos)
        << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

    // A line cut short the same way that the next start finds at the end.
    std::string log = ReadBytes(logPath) + Utf16Bytes(u"20260307080905||cut again").substr(0, 9);
    WriteBytes(logPath, log);
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    Log::Info("=======Starting System========");
    CloseLogFile();
    log = ReadBytes(logPath);
    EXPECT_EQ(Utf16LogFault(log), "");
    EXPECT_EQ(log, Bom + Utf16Bytes(u"20260307080905||=======Starting System========\r\n"
                                    u"2026030708090\r\n"
                                    u"20260307080905||room again\r\n"
                                    u"2026\r\n"
                                    u"20260307080905||=======Starting System========\r\n"));
}

TEST_F(LogFileTest, UnwritableLogsInstallNoWriterAndSayWhy)
{
    const FmTest::OrdinaryUserFolder folder("fm-unwritable");
    const std::string& dir = folder.Path();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(::symlink((dir + "/nowhere/game.log").c_str(), (dir + "/link.log").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/folder.log").c_str(), 0700), 0);
    WriteBytes(dir + "/readonly.log", Bom);
    ::chmod((dir + "/readonly.log").c_str(), 0444);
    ::chmod(dir.c_str(), 0555);
    struct Case
    {
        const char* path;
        std::string problem;
    };
    const Case cases[] = {
        {"/missing/game.log", "No such file or directory"},
        {"/folder.log", "Is a directory"},
        {"/link.log", "No such file or directory (it is a link to " + dir + "/nowhere/game.log)"},
        {"/readonly.log", "Permission denied"},
        {"/new.log", "Permission denied"}, // the folder is read-only
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string path = dir + c.path;
        const FmTest::OrdinaryUserFolder outDir("fm-problem");
        ::chmod(outDir.Path().c_str(), 0777);
        const std::string out = outDir.Path() + "/problem";
        const int code = RunInChild(
            [&]
            {
                if (!BecomeOrdinaryUser())
                    return 3;
                std::string problem;
                const bool opened = OpenLogFile(path.c_str(), &problem);
                if (opened || LogWriter::GetInstalled())
                    return 1;
                WriteBytes(out, problem);
                return 0;
            });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadBytes(out), c.problem);
    }
    ::chmod(dir.c_str(), 0755);
    std::string problem;
    EXPECT_FALSE(OpenLogFile(nullptr, &problem));
    EXPECT_EQ(problem, "no file name");
}

TEST_F(LogFileTest, ADeviceOrPipeIsWrittenButNeverRead)
{
    const std::string dir = MakeTempDir("device");
    ASSERT_EQ(::symlink("/dev/zero", (dir + "/zero.log").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/pipe.log").c_str(), 0600), 0);
    for (const char* name : {"/zero.log", "/pipe.log"})
    {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        // Nobody reads the pipe: its lines beyond what it holds are dropped,
        // and the program goes on.
        EXPECT_EQ(RunInChild(
                      [&]
                      {
                          if (!OpenLogFile(path.c_str()))
                              return 1;
                          for (int i = 0; i < 2000; ++i)
                              Log::Info("line %d %s", i, std::string(100, '.').c_str());
                          CloseLogFile();
                          return 0;
                      },
                      10),
                  0);
    }
}

TEST_F(LogFileTest, ASecondWriterAppendsAndDoesNotRotate)
{
    const std::string dir = MakeTempDir("shared");
    const std::string logPath = dir + "/game.log";
    WriteBytes(logPath, Bom + Utf16Bytes(RunText(u'1') + RunText(u'2')));
    int toFirst[2], fromFirst[2];
    ASSERT_EQ(pipe(toFirst), 0);
    ASSERT_EQ(pipe(fromFirst), 0);

    // The first writer starts a run, waits for the second and then goes on.
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0)
    {
        char go = 0;
        if (!OpenLogFile(logPath.c_str()))
            _exit(1);
        Log::Info("=======Starting System========");
        Log::Info("first before");
        if (write(fromFirst[1], "r", 1) != 1 || read(toFirst[0], &go, 1) != 1)
            _exit(2);
        Log::Info("first after");
        CloseLogFile();
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(fromFirst[0], &ready, 1), 1);
    const std::string whileFirstRuns = ReadBytes(logPath);

    // The second start finds the file held and appends at once.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    Log::Info("instance already running");
    CloseLogFile();
    ASSERT_EQ(write(toFirst[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int end : {toFirst[0], toFirst[1], fromFirst[0], fromFirst[1]})
        close(end);

    EXPECT_EQ(ReadBytes(logPath),
              whileFirstRuns + Utf16Bytes(u"20260307080905||instance already running\r\n"
                                          u"20260307080905||first after\r\n"));
    EXPECT_FALSE(Exists(dir + "/20260307.log"));

    // Once both have ended, the next start rotates again.
    ASSERT_TRUE(OpenLogFile(logPath.c_str()));
    CloseLogFile();
    EXPECT_TRUE(Exists(dir + "/20260307.log"));
}

TEST_F(LogFileTest, ReopeningReplacesTheWriter)
{
    const std::string dir = MakeTempDir("rotate");
    ASSERT_TRUE(OpenLogFile((dir + "/a.log").c_str()));
    ASSERT_TRUE(OpenLogFile((dir + "/b.log").c_str()));
    Log::Error("x");
    CloseLogFile();
    EXPECT_EQ(ReadBytes(dir + "/a.log"), Bom);
    EXPECT_EQ(ReadBytes(dir + "/b.log"), Bom + Utf16Bytes(u"20260307080905||x\r\n"));
}

} // namespace
