// The updater program starts a game that ends with exit code 3: its watchdog
// calls the crash report, which hands the address to the desktop's opener
// (an "xdg-open" of the test's, first on the path, that records it).
#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/crash/CrashReportSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;
using namespace CrashTest;

namespace
{

// Sets an environment variable (or removes it, for null) until the end of
// the scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old, had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had)
            ::setenv(name, saved.c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::string saved;
    bool had = false;
};

} // namespace

class CrashReportProgram : public UpdaterTest::UpdaterFolder
{
};

TEST_F(CrashReportProgram, AGameEndingWithThreeOpensTheCrashPageWithTheCodeAndTheLogTail)
{
    ASSERT_EQ(::mkdir("bin", 0700), 0);
    ASSERT_TRUE(WriteFileText("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$FM_OPENED\".part\n"
                                              "mv \"$FM_OPENED\".part \"$FM_OPENED\"\n"));
    ASSERT_EQ(::chmod("bin/xdg-open", 0755), 0);
    const char* path = std::getenv("PATH");
    const ScopedVariable searched("PATH", (folder + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str());
    const ScopedVariable opened("FM_OPENED", (folder + "/opened").c_str());
    // No window: the run shows nothing on a display the tests may have.
    const ScopedVariable display("DISPLAY", nullptr);
    ASSERT_TRUE(WriteUpdaterConfig(
        "config.bin", String(("-game alpha -edition de -language en -execute " + std::string(CRASH_GAME_PROGRAM) +
                              " -installation q83vEjRWeJ/+3q2+7wABAg== -bugreport "
                              "https://crash.example.invalid/errorHandler.aspx?")
                                 .c_str())));

    const UpdaterTest::Run run = UpdaterTest::RunProgram(UPDATER_PROGRAM, {}, folder);
    const std::string log = ReadFileText("updater.log");
    // The updater waits for the game under its watchdog; the opener runs on
    // by itself.
    std::string address;
    for (int i = 0; i < 1000 && address.empty(); ++i)
    {
        address = ReadFileText("opened");
        if (address.empty())
            ::usleep(10000);
    }
    ASSERT_FALSE(address.empty()) << "exit code " << run.exitCode << "\n" << log;
    EXPECT_EQ(address.rfind("https://crash.example.invalid/errorHandler.aspx?exitcode=3&versionhash=", 0), 0u)
        << address;
    EXPECT_NE(address.find("&game=alpha&edition=de&language=en&execute="), std::string::npos) << address;
    EXPECT_EQ(QueryValue(address, "r").size(), 32u) << address;
    // The game's log, whole (it is short), without its byte-order mark.
    EXPECT_EQ(DecodeLogPart(QueryValue(address, "log")),
              Utf8(u"Starting System\r\nskier fell at gate 7 \u00fc\r\nending with 3\r\n"));
    EXPECT_NE(log.find(" ReportCrash\r\n"), std::string::npos) << log;
}
