/*
 * Checks how the command line becomes updater state, and how game, edition and modules become the
 * path of the version file. The parsing tests go through Parse, which fills the global Updater()
 * state that they then read; BuildVersionPath is called directly with its values.
 */
#include "tools/updater/shell/UpdaterOptions.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "engine/runtime/startup/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;

class UpdaterOptions : public UpdaterTest::UpdaterFolder
{
protected:
    // The state is global, so it is reset first; otherwise values and modules of an earlier row
    // would still count. The options must be set before ParseUpdaterOptions, which takes no
    // arguments and reads them from there.
    bool Parse(const char* text)
    {
        ResetState();
        Updater().options = new CommandLine(text);
        return ParseUpdaterOptions();
    }
};

TEST_F(UpdaterOptions, RequiredOptionsByMode)
{
    struct Case
    {
        const char* text;
        bool parsed;
    };
    // Each failing row with only some of the options leaves out one thing: game, edition,
    // language, the mode, or what -release needs besides its number.
    const Case cases[] = {
        {"", false},
        {"updater -hash file", true},
        // The hash mode reads nothing else, not even the required options.
        {"updater -hash file -check", true},
        {"updater -game alpha -edition de -language en -execute game", true},
        {"updater -edition de -language en -execute game", false},
        {"updater -game alpha -language en -execute game", false},
        {"updater -game alpha -edition de -execute game", false},
        // Without "execute" the mode is release or install.
        {"updater -game alpha -edition de -language en", false},
        {"updater -game alpha -edition de -language en -install packet.gar", true},
        {"updater -game alpha -edition de -language en -release 1", false},
        {"updater -game alpha -edition de -language en -release 1 -old_version a -old_hashes b -new_version c "
         "-new_hashes d -source e -target f -tag g -url h",
         true},
        // "check" needs only the three.
        {"updater -game alpha -edition de -language en -check", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.parsed) << c.text;
}

TEST_F(UpdaterOptions, ValuesFlagsAndModules)
{
    // A repeated -module adds to the list in the order given. For -local the test looks only at
    // the flag, not at the file name.
    ASSERT_TRUE(Parse("updater -game alpha -edition de -language en -execute game -installation id -module maps "
                      "-module music -test 1 -local v.txt -nohash 1 -gamelogfile g.log -bugreport http://x/"));
    const UpdaterState& state = Updater();
    EXPECT_STREQ(state.game.GetText(), "alpha");
    EXPECT_STREQ(state.execute.GetText(), "game");
    EXPECT_STREQ(state.installation.GetText(), "id");
    ASSERT_EQ(state.moduleNames.size(), 2u);
    EXPECT_STREQ(state.moduleNames[0].GetText(), "maps");
    EXPECT_STREQ(state.moduleNames[1].GetText(), "music");
    EXPECT_TRUE(state.test);
    EXPECT_TRUE(state.localFlag);
    EXPECT_TRUE(state.nohash);
    EXPECT_TRUE(state.interactive);
    EXPECT_STREQ(state.gameLogFile.GetText(), "g.log");
    EXPECT_STREQ(state.bugReport.GetText(), "http://x/");

    // The value of -test decides, not its presence: 0 leaves it off. -check turns interactive off,
    // and without -gamelogfile the name falls back to game.log.
    ASSERT_TRUE(Parse("updater -game alpha -edition de -language en -check -test 0"));
    EXPECT_FALSE(Updater().interactive);
    EXPECT_FALSE(Updater().test);
    EXPECT_STREQ(Updater().gameLogFile.GetText(), "game.log");
}

TEST(UpdaterVersionPath, GameBranchEditionAndModules)
{
    EXPECT_STREQ(BuildVersionPath(String("alpha"), String("de"), {}, false).GetText(), "/alpha/live/de/_main.txt.bin");
    // The last argument chooses "test" over "live". Module names are joined by dots after the
    // underscore, and "main" stands there when there are none.
    EXPECT_STREQ(BuildVersionPath(String("alpha"), String("de"), {String("maps"), String("music")}, true).GetText(),
                 "/alpha/test/de/_maps.music.txt.bin");
    // A game name of 300 characters alone exceeds the limit, so the path is cut to 255.
    EXPECT_EQ(BuildVersionPath(String(std::string(300, 'g').c_str()), String("de"), {}, false).GetLength(), 255);
}
