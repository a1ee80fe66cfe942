/*
 * Tests how the updater's configuration text is stored and read back: scrambled, with the file's
 * path as the key. The tests mostly pair WriteUpdaterConfig with ReadUpdaterConfig, and call
 * ScrambleData directly where the stored bytes themselves matter. The fixture gives each test a
 * fresh current folder, so the relative paths used both as file names and as keys cannot meet
 * files of another test.
 */
#include "tools/updater/config/UpdaterConfig.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Fm3;

class UpdaterConfig : public UpdaterTest::UpdaterFolder
{
};

TEST_F(UpdaterConfig, WrittenScrambledUnderItsPathAndReadBack)
{
    const String text("-game alpha\n-edition de\n-language en");
    ASSERT_TRUE(WriteUpdaterConfig("config.bin", text));
    const std::string stored = ReadFileText("config.bin");
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(text.GetLength()));
    EXPECT_NE(stored, std::string(text.GetText()));
    std::string plain = stored;
    // Scrambling keeps the length and undoes itself: a second pass with the same key gives the
    // plain text.
    ScrambleData(String("config.bin"), plain.data(), static_cast<int>(plain.size()));
    EXPECT_EQ(plain, text.GetText());

    String read;
    ASSERT_TRUE(ReadUpdaterConfig("config.bin", read));
    EXPECT_STREQ(read.GetText(), text.GetText());
    struct stat status
    {
    };
    ASSERT_EQ(::stat("config.bin", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(UpdaterConfig, TheKeyIgnoresCaseAndBackslashes)
{
    // Written under one spelling of the path, read back under another.
    const String text("-game alpha");
    std::string bytes = text.GetText();
    ScrambleData(String("Cfg\\X.BIN"), bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(::mkdir("cfg", 0700), 0);
    ASSERT_TRUE(WriteFileText("cfg/x.bin", bytes));
    String read;
    ASSERT_TRUE(ReadUpdaterConfig("cfg/x.bin", read));
    EXPECT_STREQ(read.GetText(), "-game alpha");
}

TEST_F(UpdaterConfig, EmptyAndMissingFiles)
{
    ASSERT_TRUE(WriteFileText("config.bin", ""));
    // Old content shows that reading an empty file succeeds and clears the string, while a missing
    // file is a failure.
    String read("left over");
    ASSERT_TRUE(ReadUpdaterConfig("config.bin", read));
    EXPECT_EQ(read.GetLength(), 0);
    EXPECT_FALSE(ReadUpdaterConfig("missing.bin", read));
}

TEST_F(UpdaterConfig, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(WriteUpdaterConfig("config.bin", String("-installation old")));
    // Files may grow to 8 bytes only: the new text cannot be written whole.
    struct rlimit saved
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, the oversized write fails with an error
    // instead.
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards. The new text has 17
    // characters.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteUpdaterConfig("config.bin", String("-installation new"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    String read;
    ASSERT_TRUE(ReadUpdaterConfig("config.bin", read));
    EXPECT_STREQ(read.GetText(), "-installation old");
    // No temporary file is left behind.
    EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 2"), 0) << "only config.bin and the lock folder";
}
