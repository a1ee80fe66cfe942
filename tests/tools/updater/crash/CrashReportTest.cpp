// The crash report: the address it opens, with the opener replaced by one
// that only records it.
#include "tools/updater/crash/CrashReport.h"

#include "engine/foundation/LogCapture.h"
#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/crash/CrashReportSupport.h"
#include "engine/platform/system/WebAddress.h"
#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/key/BuildSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace CrashTest;

namespace
{

const std::string Prefix = "Testprefx";
const std::string BugReport = "https://crash.example.invalid/errorHandler.aspx?";
const std::string Installation = "q83vEjRWeJ/+3q2+7wABAg==";

std::vector<std::string>& Opened()
{
    static std::vector<std::string> opened;
    return opened;
}

bool RecordAddress(const std::string& address)
{
    Opened().push_back(address);
    return true;
}

} // namespace

class CrashReport : public UpdaterTest::UpdaterFolder
{
protected:
    void SetUp() override
    {
        UpdaterTest::UpdaterFolder::SetUp();
        SetCrashDigestPrefixForTests(Prefix.c_str());
        SetWebAddressStarter(RecordAddress);
        Opened().clear();
        Updater().bugReport = String(BugReport.c_str());
        SetOptions(true);
        Updater().watchdog = &watchdog;
    }

    void TearDown() override
    {
        SetWebAddressStarter(nullptr);
        SetCrashDigestPrefixForTests(nullptr);
        UpdaterTest::UpdaterFolder::TearDown();
    }

    static void SetOptions(bool withInstallation)
    {
        delete Updater().options;
        const std::string text = "\"/opt/x/updater\"\n-game alpha -edition de -language en -execute game" +
                                 (withInstallation ? " -installation " + Installation : std::string());
        Updater().options = new CommandLine(text.c_str());
    }

    // Reports exit code and returns the one address opened.
    std::string Report(int exitCode)
    {
        Opened().clear();
        ReportCrash(String("game"), String("ended with an error"), exitCode, String("game.log"));
        EXPECT_EQ(Opened().size(), 1u);
        return Opened().empty() ? std::string() : Opened().back();
    }

    // What follows "&log=", the address's last key.
    static std::string LogPart(const std::string& address)
    {
        const std::size_t at = address.find("&log=");
        return at == std::string::npos ? "<no log key>" : address.substr(at + 5);
    }

    WinWatchdogServer watchdog;
};

TEST_F(CrashReport, TheAddressCarriesCodeVersionHashOptionsAndDigest)
{
    ASSERT_TRUE(WriteFileText("game.log", Utf16Bytes(u"one line\n")));
    const std::string query = "&game=alpha&edition=de&language=en&execute=game";
    const std::string installationQuery = "&installation=q83vEjRWeJ%2F%2B3q2%2B7wABAg%3D%3D";
    struct Case
    {
        const char* name;
        int exitCode;
        const char* versionHash; // the watchdog's parameter; null: none set
        bool withInstallation;
        const char* sentHash;
    } cases[] = {
        {"an error with the version hash and an installation", 3, "alpha.42.m&s", true, "alpha.42.m%26s"},
        {"no version hash set", 3, nullptr, true, "unknown"},
        {"an empty version hash", 3, "", true, "unknown"},
        {"no installation option", 3, "alpha.42", false, "alpha.42"},
        {"a game that could not be started", -1000, nullptr, true, "unknown"},
        {"the help page", 0, "alpha.42", false, "alpha.42"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WinWatchdogServer server;
        if (c.versionHash)
            server.SetParameter(String("versionhash"), String(c.versionHash));
        Updater().watchdog = &server;
        SetOptions(c.withInstallation);

        const std::string address = Report(c.exitCode);
        const std::string id =
            Prefix + std::to_string(c.exitCode) + (c.withInstallation ? Installation : std::string());
        const std::string expected = BugReport + "exitcode=" + std::to_string(c.exitCode) +
                                     "&versionhash=" + c.sentHash + query +
                                     (c.withInstallation ? installationQuery : std::string()) + "&r=" +
                                     Md5Hex(id) + "&log=";
        EXPECT_EQ(address.substr(0, expected.size()), expected);
        EXPECT_EQ(DecodeLogPart(LogPart(address)), "one line\n");
        Updater().watchdog = nullptr;
    }
    // The report's steps are in the updater's log.
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find(" ReportCrash\r\n"), std::string::npos);
    EXPECT_NE(log.find(" " + BugReport + "exitcode=3&versionhash=alpha.42.m%26s"), std::string::npos);
}

TEST_F(CrashReport, TheLogPartDecodesToTheLogsTailFromALineStartWithinTheAddressLimit)
{
    // Lines alike pack small; lines of random digits hardly at all.
    std::u16string alike;
    while (alike.size() < 40000)
        alike += u"the same line of the game's log \u00fc\r\n";
    std::u16string random;
    unsigned value = 12345;
    while (random.size() < 40000)
    {
        for (int i = 0; i < 40; ++i)
        {
            value = value * 1103515245u + 12345u;
            random += static_cast<char16_t>(u"0123456789abcdef"[(value >> 16) & 15]);
        }
        random += u"\r\n";
    }
    // The part of a long log that is read: its last 32 KiB (16384 units),
    // from after the first line feed in them.
    const auto readPart = [](const std::u16string& text) {
        const std::u16string last = text.substr(text.size() - 16384);
        return last.substr(last.find(u'\n') + 1);
    };

    struct Case
    {
        const char* name;
        std::u16string log;
        std::u16string expected; // the whole text sent; empty: a tail of the read part, cut to fit
        std::u16string readPart;
    } cases[] = {
        {"a short log whole, without its byte-order mark", u"\xFEFF" u"first line\r\nsecond \u00fc\r\n",
         u"first line\r\nsecond \u00fc\r\n", {}},
        {"a long log that packs small: what is read, whole", alike, readPart(alike), {}},
        {"a long log that does not: cut at a line feed to fit", random, {}, readPart(random)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileText("game.log", Utf16Bytes(c.log)));
        const std::string address = Report(3);
        const std::string sent = DecodeLogPart(LogPart(address));
        if (!c.expected.empty())
        {
            EXPECT_EQ(sent, Utf8(c.expected));
            continue;
        }
        const std::string read = Utf8(c.readPart);
        ASSERT_FALSE(sent.empty());
        ASSERT_LT(sent.size(), read.size());
        // A tail of what was read, beginning just after a line feed.
        EXPECT_EQ(read.substr(read.size() - sent.size()), sent);
        EXPECT_EQ(read[read.size() - sent.size() - 1], '\n');
        EXPECT_LE(address.size(), 2048u);
        // Not cut more than the limit asks: about a line more would not fit.
        EXPECT_GT(address.size(), 2048u - 200u);
    }
}

TEST_F(CrashReport, WhatTheLogPartHoldsWithoutALogOrRoomForIt)
{
    // The program's own log takes the code and why the game's log was not
    // read.
    LogTesting::LogCapture programLog;
    ASSERT_TRUE(programLog.opened);
    // What the address holds before its log part when the bugreport option
    // is BugReport.
    const std::string before = BugReport + "exitcode=3&versionhash=unknown" +
                               "&game=alpha&edition=de&language=en&execute=game" +
                               "&installation=q83vEjRWeJ%2F%2B3q2%2B7wABAg%3D%3D&r=" +
                               Md5Hex(Prefix + "3" + Installation) + "&log=";
    struct Case
    {
        const char* name;
        const char* log; // UTF-16 bytes; null: no file
        std::size_t lengthBefore; // of the address up to "&log="
        std::string part;
        const char* decoded; // when set, what the part decodes to
    } cases[] = {
        {"an empty log", "", before.size(), "error", nullptr},
        {"a log that cannot be opened", nullptr, before.size(), "No%20such%20file%20or%20directory", nullptr},
        {"an address of 2048 characters", "a\0", 2048, "", nullptr},
        // One character left: the log goes whole, as it cannot be cut.
        {"an address of 2047 characters", "a\0", 2047, "", "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove("game.log");
        if (c.log)
        {
            ASSERT_TRUE(WriteFileText("game.log", std::string(c.log, c.log[0] ? 2 : 0)));
        }
        std::string bugReport = BugReport;
        bugReport.insert(bugReport.find('/', 8), std::string(c.lengthBefore - before.size(), 'x'));
        Updater().bugReport = String(bugReport.c_str());
        const std::string address = Report(3);
        ASSERT_GE(address.size(), c.lengthBefore);
        EXPECT_EQ(address.substr(c.lengthBefore - 5, 5), "&log=");
        if (c.decoded)
        {
            EXPECT_EQ(DecodeLogPart(LogPart(address)), c.decoded);
        }
        else
        {
            EXPECT_EQ(address.substr(c.lengthBefore), c.part);
        }
    }
    const std::u16string logged = programLog.Text();
    EXPECT_NE(logged.find(u"exitcode 3"), std::u16string::npos);
    EXPECT_NE(logged.find(u"gamelogfile 'game.log': No such file or directory"), std::u16string::npos);
}
