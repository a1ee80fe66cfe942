/*
 * Checks how a command line is passed on when one program starts another. One test feeds whole
 * command lines to AppendArguments and compares the appended text; the other runs StartProgramm on
 * a small script and on programs that cannot start, then reads its return code and the log.
 */
#include "tools/updater/shell/StartProgram.h"

#include "tools/updater/UpdaterTestSupport.h"

#include <gtest/gtest.h>

using namespace Fm3;

TEST(UpdaterArguments, OwnArgumentsAfterTheProgramKeepTheirQuotedBlanks)
{
    struct Case
    {
        const char* commandLine;
        const char* appended;
    };
    // In the second row the tab before -x comes back as one blank, while the quoted path keeps its
    // quotes.
    const Case cases[] = {
        {"updater -game alpha", " -game alpha"},
        {"\"/opt/my games/updater\" -execute \"/opt/my games/game\"\t-x 1",
         " -execute \"/opt/my games/game\" -x 1"},
        {"updater", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        String text("start");
        AppendArguments(text, c.commandLine);
        EXPECT_STREQ(text.GetText(), (std::string("start") + c.appended).c_str()) << c.commandLine;
    }
}

class UpdaterStartProgram : public UpdaterTest::UpdaterFolder
{
};

TEST_F(UpdaterStartProgram, PlainStartsWithoutAShellAndReportsWhatCannotStart)
{
    EXPECT_EQ(StartProgramm(String(), String(" -x"), false), 3);
    // The arguments reach the program as they are: no shell expands them.
    ASSERT_TRUE(WriteFileText("record", "#!/bin/sh\nprintf '%s|' \"$@\" > recorded\n"));
    ASSERT_EQ(::chmod("record", 0755), 0);
    EXPECT_EQ(StartProgramm(String("./record"), String(" \"a b\" $HOME;x"), false), 0);
    // StartProgramm may return before the script has written, so poll for up to 5 s (500 times 10
    // ms).
    for (int i = 0; i < 500 && ReadFileText("recorded").empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(ReadFileText("recorded"), "a b|$HOME;x|");

    EXPECT_EQ(StartProgramm(String("./missing program"), String(" -x"), false), 1);
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find("LastErrorMessage()"), std::string::npos);
    EXPECT_NE(log.find("No such file or directory\n./missing\r\n"), std::string::npos) << log;
}
