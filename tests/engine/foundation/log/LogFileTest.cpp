#include "engine/foundation/log/LogFile.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogWriter.h"

#include "engine/foundation/LogCapture.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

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
        {"no start-up line", Bom + Utf16Bytes(u"a\r\nb\r\n"), std::nullopt, Bom, std::nullopt},
        {"empty file", "", std::nullopt, Bom, std::nullopt},
        {"lines before the first run", Bom + Utf16Bytes(u"stray\r\n") + r1, std::nullopt, Bom + r1,
         std::nullopt},
        {"no byte-order mark", r1 + r2 + r3, std::nullopt, Bom + r2 + r3, Bom + r1},
        {"marks inside the file", Bom + r1 + Bom + Bom + r2, std::nullopt, Bom + r1 + r2, std::nullopt},
        {"long line kept", Bom + longRun + r2, std::nullopt, Bom + longRun + r2, std::nullopt},
        {"long line archived", Bom + longRun + r2 + r3, std::nullopt, Bom + r2 + r3, Bom + longRun},
        {"last line without line feed", Bom + r1 + Utf16Bytes(u"cut"), std::nullopt,
         Bom + r1 + Utf16Bytes(u"cut"), std::nullopt},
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

TEST_F(LogFileTest, FailuresInstallNoWriter)
{
    // The archive cannot be opened: the log keeps its content.
    {
        const std::string dir = MakeTempDir("rotate");
        const std::string logPath = dir + "/game.log";
        const std::string before = Bom + Utf16Bytes(RunText(u'1') + RunText(u'2') + RunText(u'3'));
        WriteBytes(logPath, before);
        ASSERT_EQ(::mkdir((dir + "/20260307.log").c_str(), 0700), 0);

        EXPECT_FALSE(OpenLogFile(logPath.c_str()));
        EXPECT_EQ(LogWriter::GetInstalled(), nullptr);
        Log::Error("lost");
        EXPECT_EQ(ReadBytes(logPath), before);
    }
    // The log cannot be created, or not be rewritten.
    {
        const std::string dir = MakeTempDir("rotate");
        EXPECT_FALSE(OpenLogFile((dir + "/missing/game.log").c_str()));
        EXPECT_EQ(LogWriter::GetInstalled(), nullptr);
        EXPECT_FALSE(OpenLogFile(dir.c_str()));
        EXPECT_EQ(LogWriter::GetInstalled(), nullptr);
        EXPECT_FALSE(OpenLogFile(nullptr));
    }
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
