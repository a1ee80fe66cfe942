/*
 * Checks the updater prompt and the command line it hands over, from the text that UpdaterCommand
 * builds to the arguments a real process receives. The prompt is a message box state; its "okay"
 * ends the run and leaves a command behind, which the last test then executes itself. That test
 * compares what a small script recorded with the game's own parsed arguments, so both ends of the
 * quoting are covered.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/startup/CommandLine.h"
#include "game/app/menu/StateMenuUpdater.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace MenuTesting;

// The first word of the line is the program and is dropped, even as a quoted path with a blank in
// it, and trailing blanks and tabs add no argument. The rest is quoted throughout, so a plain demo
// comes out as "demo".
TEST(MenuUpdaterCommand, WithoutGameArgumentsItIsTheUpdaterProgramAlone)
{
    EXPECT_STREQ(StateMenuUpdater::UpdaterCommand(nullptr).GetText(), "./updater");
    for (const char* line : {"game", "/opt/ski/game", "\"/opt/my ski/game\"", "game   \t"})
    {
        SCOPED_TRACE(line);
        Fm3::CommandLine gameLine(line);
        EXPECT_STREQ(StateMenuUpdater::UpdaterCommand(&gameLine).GetText(), "./updater");
    }
    Fm3::CommandLine gameLine("game -edition demo \"-note\" \"two words\"");
    EXPECT_STREQ(StateMenuUpdater::UpdaterCommand(&gameLine).GetText(),
                 "./updater \"-edition\" \"demo\" \"-note\" \"two words\"");
}

class MenuUpdater : public MenuFixture
{
protected:
    void Start(const std::string& options)
    {
        StartGame(options);
        LoadEditionTexts();
        ActivateMenu();
        // Cleared before the state is shown, so that the journal lists only what the prompt opens.
        ClearJournal();
        ShowState(StateMenuUpdater::ClassType());
    }
};

TEST_F(MenuUpdater, ThePromptIsTheMessageBoxWithAnUpdateButton)
{
    Start("");
    EXPECT_EQ(Entries("gui "), (std::vector<std::string>{"gui alias messagebox_message message_updater",
                                                        "gui alias messagebox_okay dialog_update",
                                                        "gui dialog messagebox modal 0 tag '' link 4"}));
    ASSERT_NE(StateElement("okay"), nullptr);
    EXPECT_EQ(start.system.quits, 0);
}

TEST_F(MenuUpdater, OkayStartsTheUpdaterAfterTheRunWithEveryGameArgumentWhole)
{
    // A stand-in for the updater in the install folder (the game's current
    // folder) that writes each argument it gets, ended by a NUL.
    const std::string record = start.directory + "/argv";
    {
        // The block closes the stream, so the script is complete before it is made executable and
        // run. The script writes to a ".part" name and renames it at the end, so the record
        // appears only when it is whole.
        std::ofstream script(start.directory + "/updater");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record << ".part'\n"
               << "mv '" << record << ".part' '" << record << "'\n";
    }
    ASSERT_EQ(::chmod((start.directory + "/updater").c_str(), 0755), 0);
    // Arguments with blanks, quotes inside and at the end, and a tab.
    Start("-note \"two  words\" -quote say\"hi\" -tail end\" -tab \"a\tb\"");
    Fm3::CommandLine* gameLine = start.system.GetCommandLine();
    ASSERT_NE(gameLine, nullptr);
    std::vector<std::string> expected;
    // The updater is expected to get the arguments from index 2 on.
    for (int i = 2; i < gameLine->GetCount(); ++i)
        expected.emplace_back(gameLine->GetArgument(i).GetText());
    // The options above make eight arguments, four names with a value each. They are counted from
    // the end, so arguments in front of them do not shift the checks: size - 7 is the value of
    // -note, size - 1 that of -tab.
    ASSERT_GE(expected.size(), 8u);
    EXPECT_EQ(expected[expected.size() - 7], "two  words");
    EXPECT_EQ(expected[expected.size() - 5], "say\"hi\"");
    EXPECT_EQ(expected[expected.size() - 3], "end\"");
    EXPECT_EQ(expected[expected.size() - 1], "a\tb");

    ASSERT_TRUE(Command("okay"));
    const std::string command = start.system.GetExitCommand().GetText();
    EXPECT_EQ(command.compare(0, 10, "./updater "), 0) << command;
    // The ten characters of "./updater " are cut off, which leaves the arguments as the log line
    // shows them.
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Updater Exit: starting Updater.exe " + command.substr(10)));
    EXPECT_EQ(start.system.quits, 1);
    EXPECT_EQ(start.system.GetPendingError().GetLength(), 0);

    // The run's end starts the command as the platform's system does.
    Fm3::NullSystem platform;
    int process = 0;
    ASSERT_TRUE(platform.Execute(command.c_str(), &process));
    int exitCode = -1;
    ASSERT_TRUE(platform.WaitForProcess(process, 10000, &exitCode));
    EXPECT_EQ(exitCode, 0);
    std::ifstream in(record, std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> received;
    std::string all = text.str();
    // Splits at the NUL after each argument: "ab\0c\0" gives "ab" with at = 3, then "c" with at =
    // 5, the end. A last piece without its NUL fails the test.
    for (std::size_t at = 0; at < all.size();)
    {
        const std::size_t end = all.find('\0', at);
        ASSERT_NE(end, std::string::npos);
        received.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(received, expected);
}
