/*
 * Drives SettingsPages the way a window would, with commands, keys, slider moves and timer ticks,
 * and checks the controls, the page reached and what is saved. The fixture joins the pages to a
 * listed screen, a recording watchdog behind BenchmarkLauncher and an application in a fresh
 * directory; its pages need Open before they are shown. A choice passes from the box on the page
 * to the loaded configuration and then to the file, not always in one step, so Selected reads the
 * configuration and Saved the file.
 */
#include "engine/platform/launcher/LauncherDoubles.h"

#include "engine/platform/launcher/SettingsPages.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/platform/system/BenchmarkLauncher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using namespace LauncherDoubles;
using SystemDoubles::Journal;
using SystemDoubles::JournalTextTable;
using SystemDoubles::Narrow;

namespace
{

// 800 x 600 at 16 and 32 bits, 1024 x 768 at 32 bits only.
const std::vector<std::vector<int>> Screen = {
    {800, 600, 16, 60}, {800, 600, 32, 60}, {800, 600, 32, 75}, {1024, 768, 32, 60}, {1024, 768, 32, 85},
};

// The path of the running test program, which is what the benchmark is expected to start. readlink
// adds no closing zero, so the string is built from the returned length; on failure it is empty.
std::string ProgramPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// The pages over a fresh configuration: the edition's options, a
// "SystemConfig.xml" when one is given, the texts and a recording watchdog.
class SettingsPagesTest : public ::testing::Test
{
protected:
    void Open(const std::vector<OptionDefault>& options = TenOptions(), const std::string& file = std::string())
    {
        // Stops before a file is written into whatever directory the process was started in.
        ASSERT_TRUE(folder.entered);
        // With no text given nothing is written, and the configuration counts as new. The stream
        // is a temporary that closes at the end of the statement, so the file is complete before
        // LoadSystemConfig reads it.
        if (!file.empty())
            std::ofstream("SystemConfig.xml") << file;
        // The assignment builds the new application before it destroys the old one, so tests that
        // open more than once reset the pointer first.
        application = std::make_unique<LauncherApplication>(&journal, options);
        ASSERT_TRUE(application->LoadSystemConfig());
        pages.Open(&texts, application.get(), &launcher);
    }

    // Fetched at each call and not kept, since the pages may hold another object once the
    // configuration has been reloaded.
    SystemConfig& Config() { return *pages.GetSystemConfig(); }
    std::string Selected(const char* id) { return Config().GetSelectedOptionString(String(id)).GetText(); }
    // An unknown id fails the test but still returns the first control, so the caller gets a valid
    // reference as long as the page has a control. Do not hold the result across a change of page.
    const SettingsControl& Control(int id)
    {
        const int at = pages.Find(id);
        EXPECT_GE(at, 0) << "no control " << id;
        return pages.GetControls()[at < 0 ? 0 : at];
    }
    // What the saved file selects for the option.
    std::string Saved(const char* id)
    {
        // Read from disk on each call, apart from the pages' own state. "(no file)" and "(none)"
        // keep a missing file and a missing option apart from an empty selection.
        TiXmlDocument document("SystemConfig.xml");
        if (!document.LoadFile())
            return "(no file)";
        for (TiXmlElement* e = document.RootElement() ? document.RootElement()->FirstChildElement("attribute")
                                                      : nullptr;
             e; e = e->NextSiblingElement("attribute"))
        {
            if (e->Attribute("id") && std::string(e->Attribute("id")) == id)
                return e->Attribute("selected") ? e->Attribute("selected") : "";
        }
        return "(none)";
    }
    // One line per control: kind, id, position, size, text. The kinds are 0 label, 1 button, 2
    // check box, 3 combo box and 4 slider, so "2 110 290,218 13x13 " is a check box without a
    // text.
    std::vector<std::string> Labels()
    {
        std::vector<std::string> labels;
        for (const SettingsControl& c : pages.GetControls())
            labels.push_back(std::to_string(c.kind) + " " + std::to_string(c.id) + " " + std::to_string(c.x) + "," +
                             std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + " " + Narrow(c.text));
        return labels;
    }

    // The order of these members matters. The directory is entered before the others are built and
    // left after they are gone, and the driver comes before the modes, the watchdog before the
    // launcher and the modes before the pages that use them.
    InTempDirectory folder;
    Journal journal;
    JournalTextTable texts{&journal};
    ListedDriver driver{Screen};
    FmFullscreen modes{driver};
    FakeWatchdog watchdog;
    BenchmarkLauncher launcher{&watchdog};
    std::unique_ptr<LauncherApplication> application;
    SettingsPages pages{modes};
};

// Both values differ from the defaults, "0" and "800 x 600", so a loaded value can be told from a
// default or reset one. The other eight options are left out on purpose of the defaults filling
// them in.
const char* Existing = "<systemconfig><attribute id=\"renderer\" selected=\"1\"/>"
                       "<attribute id=\"resolution\" selected=\"1024 x 768\"/></systemconfig>";

} // namespace

TEST_F(SettingsPagesTest, ANewConfigurationOpensTheQuickSettingsAnExistingOneTheMainPage)
{
    Open();
    ASSERT_TRUE(application->IsNewSystemConfig());
    pages.ShowFirstPage();
    EXPECT_EQ(pages.GetPage(), SettingsPages::QuickSettings);
    // A new configuration offers to reset rather than to cancel.
    EXPECT_EQ(Narrow(Control(104).text), "startup_button_reset");

    // The first application goes before the second is built. The file written by the next Open is
    // what makes the configuration an existing one.
    application.reset();
    Open(TenOptions(), Existing);
    ASSERT_FALSE(application->IsNewSystemConfig());
    pages.ShowFirstPage();
    EXPECT_EQ(pages.GetPage(), SettingsPages::Main);
    const std::vector<std::string> main = {
        "1 102 290,40 200x40 startup_button_ok",
        "1 101 290,100 200x40 startup_button_config",
        "1 103 290,160 200x40 startup_button_help",
        "1 100 290,300 200x40 startup_button_exit",
    };
    EXPECT_EQ(Labels(), main);
    EXPECT_TRUE(Control(102).isDefault);
    // The focus starts on the default button, so Return works at once.
    EXPECT_EQ(pages.GetFocus(), pages.Find(102));
}

TEST_F(SettingsPagesTest, TheResolutionsOfTheScreenBecomeTheValuesOfResolution)
{
    Open(TenOptions(), Existing);
    const Array<String> values = Config().GetOptionValues(String("resolution"));
    // The screen has five modes but only two sizes, and each size becomes one value.
    ASSERT_EQ(values.GetQuantity(), 2);
    EXPECT_STREQ(values[0].GetText(), "800 x 600");
    EXPECT_STREQ(values[1].GetText(), "1024 x 768");

    pages.ShowPage(SettingsPages::QuickSettings);
    const std::vector<std::string> quick = {
        "0 0 290,40 200x25 startup_resolution",
        "3 0 290,65 200x21 ",
        "0 0 290,105 200x25 startup_scenery",
        "4 111 290,130 200x25 ",
        "0 0 290,155 100x40 startup_performance",
        "0 3 390,155 100x40 startup_quality",
        "2 110 290,218 13x13 ",
        "0 0 316,215 174x18 startup_button_manual",
        "1 106 290,240 200x40 startup_button_config",
        "1 104 290,300 200x40 startup_button_cancel",
    };
    EXPECT_EQ(Labels(), quick);
    // Taken by position, since the box shares the id 0 with several labels and cannot be found by
    // it.
    const SettingsControl& box = pages.GetControls()[1];
    ASSERT_EQ(box.items.size(), 2u);
    EXPECT_EQ(Narrow(box.items[1]), "1024 x 768");
    EXPECT_EQ(box.selection, 1);
    EXPECT_EQ(box.listHeight, 120);
    // Indexed by option in the order of the defaults: renderer has no box on this page, hence -1,
    // and the box of resolution is control 1. The options after it have no entry.
    EXPECT_EQ(pages.GetOptionBoxes(), (std::vector<int>{-1, 1}));
    EXPECT_FALSE(Control(110).checked);
    EXPECT_TRUE(Control(106).isDefault);
    EXPECT_EQ(pages.GetFocus(), pages.Find(106));
    EXPECT_TRUE(pages.GetControls()[5].IsRightAligned());
}

TEST_F(SettingsPagesTest, EveryCommandOfEveryPage)
{
    Open(TenOptions(), Existing);
    struct Case
    {
        // The pages by number: 0 Main, 1 TestRunning, 2 TestResult, 3 QuickSettings, 4 AllOptions.
        int page;
        int command;
        int nextPage; // -1: the window ends
        // The result stays 1 while the window is open. At the end it is 0 for OK, 1 for leaving
        // and 2 for help.
        int result;
        bool good;
    };
    const Case cases[] = {
        {0, 1, -1, 0, true},   {0, 102, -1, 0, true},  {0, 2, -1, 1, true},   {0, 100, -1, 1, true},
        {0, 104, -1, 1, true}, {0, 101, 3, 1, true},   {0, 103, -1, 2, true},
        {1, 1, 1, 1, true},    {1, 102, 1, 1, true},   {1, 2, 2, 1, false},   {1, 104, 2, 1, false},
        {1, 101, 1, 1, true},  {1, 103, -1, 2, true},
        {2, 102, 0, 1, true},  {2, 1, 0, 1, true},     {2, 104, 0, 1, true},  {2, 101, 4, 1, true},
        {2, 103, -1, 2, true},
        {3, 102, 3, 1, true},  {3, 104, 0, 1, true},   {3, 2, 0, 1, true},    {3, 101, 4, 1, true},
        {3, 103, -1, 2, true},
        {4, 102, 0, 1, true},  {4, 1, 0, 1, true},     {4, 104, 3, 1, true},  {4, 100, 3, 1, true},
        {4, 101, 4, 1, true},  {4, 103, -1, 2, true},
    };
    for (const Case& c : cases)
    {
        // New pages for each case, so that a closed window or a result from an earlier case does
        // not carry over. The application and its configuration are shared.
        SettingsPages fresh(modes);
        fresh.Open(&texts, application.get(), &launcher);
        fresh.ShowPage(c.page);
        fresh.OnCommand(c.command);
        const std::string what = "page " + std::to_string(c.page) + " command " + std::to_string(c.command);
        EXPECT_EQ(fresh.IsClosed(), c.nextPage < 0) << what;
        // Once the window has ended, the table says nothing about the page or the good flag, so
        // they are not compared.
        if (c.nextPage >= 0)
        {
            EXPECT_EQ(fresh.GetPage(), c.nextPage) << what;
            EXPECT_EQ(fresh.IsGoodResult(), c.good) << what;
        }
        EXPECT_EQ(fresh.GetResult(), c.result) << what;
    }
    // The close box quits from any page.
    for (int page = 0; page <= 4; ++page)
    {
        SettingsPages fresh(modes);
        fresh.Open(&texts, application.get(), &launcher);
        fresh.ShowPage(page);
        fresh.OnClose();
        EXPECT_TRUE(fresh.IsClosed());
        EXPECT_EQ(fresh.GetResult(), 1);
    }
}

TEST_F(SettingsPagesTest, AcceptSavesTheOptionsAndResetRestoresTheDefaults)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::TestResult);
    pages.OnCommand(102);
    EXPECT_EQ(pages.GetPage(), SettingsPages::Main);
    EXPECT_EQ(Saved("renderer"), "1");
    EXPECT_EQ(Saved("resolution"), "1024 x 768");

    // Reset works on pages that show no reset button too, and it ends on AllOptions from wherever
    // it was given.
    for (int page = 0; page <= 4; ++page)
    {
        // The reset of the turn before left renderer at its default. Without setting 1 again, the
        // check for 0 would pass even if this reset did nothing.
        Config().SetSelectedOptionString(String("renderer"), String("1"));
        pages.ShowPage(page);
        pages.OnCommand(105);
        EXPECT_EQ(pages.GetPage(), SettingsPages::AllOptions);
        EXPECT_EQ(Selected("renderer"), "0") << "page " << page;
        EXPECT_EQ(Selected("resolution"), "800 x 600");
    }
}

TEST_F(SettingsPagesTest, TheManualSettingsSaveAndOpenAllOptions)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::QuickSettings);
    // The command of the check box toggles it. While it is checked, 106 opens AllOptions instead
    // of starting the test.
    pages.OnCommand(110);
    EXPECT_TRUE(Control(110).checked);
    pages.OnSelect(1, 0); // the resolution box: 800 x 600
    pages.OnCommand(106);
    EXPECT_EQ(pages.GetPage(), SettingsPages::AllOptions);
    EXPECT_EQ(Selected("resolution"), "800 x 600");
    EXPECT_TRUE(watchdog.started.empty());
    EXPECT_FALSE(pages.IsTimerRunning());
    // Saved in the configuration, not yet in the file.
    EXPECT_EQ(Saved("resolution"), "1024 x 768");

    // Checked twice is unchecked again: the test starts.
    pages.OnCommand(104);
    // The cancel before this led back to QuickSettings. The box must be unchecked there, or two
    // toggles would leave it checked and 106 would open AllOptions again.
    pages.OnCommand(110);
    pages.OnCommand(110);
    pages.OnCommand(106);
    EXPECT_EQ(pages.GetPage(), SettingsPages::TestRunning);
}

TEST_F(SettingsPagesTest, TheTestStartsThroughTheWatchdogAtTheSlidersFrameRate)
{
    Open(TenOptions(), Existing);
    // One point in each third of the slider, which is 200 pixels wide.
    const int x[] = {0, 100, 199};
    // The rate falls from left to right, as the slider runs from performance to quality: position
    // 0 asks for 60, position 2 for 20.
    const int fps[] = {60, 40, 20};
    for (int i = 0; i < 3; ++i)
    {
        watchdog.started.clear();
        pages.ShowPage(SettingsPages::QuickSettings);
        pages.OnSliderPress(x[i]);
        pages.OnSliderRelease(x[i]);
        ASSERT_EQ(pages.GetSliderPosition(), i);
        // Entries 0, 1, 0 in turn, starting from a file that holds entry 1. The saved size
        // therefore has to change in every round, and a save left out would show.
        pages.OnSelect(1, i % 2);
        pages.OnCommand(106);
        EXPECT_EQ(pages.GetPage(), SettingsPages::TestRunning);
        EXPECT_TRUE(pages.IsTimerRunning());
        ASSERT_EQ(watchdog.started.size(), 1u);
        // The name, the program, the arguments and the log, joined by the fake watchdog. The last
        // bar is followed by nothing because no log name is given.
        EXPECT_EQ(watchdog.started[0], "benchmark|" + ProgramPath() +
                                           "|-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps " +
                                           std::to_string(fps[i]) + "|");
        // Options and configuration saved before the test reads them.
        EXPECT_EQ(Saved("resolution"), i % 2 ? "1024 x 768" : "800 x 600");
        const std::vector<std::string> running = {
            "0 1 290,40 200x200 startup_auto_help",
            "1 104 290,300 200x40 startup_button_cancel",
        };
        EXPECT_EQ(Labels(), running);
    }
}

TEST_F(SettingsPagesTest, TheTimerShowsTheResultOfTheTest)
{
    struct Case
    {
        const char* what;
        bool executes;
        bool finished;
        int exitCode;
        bool answers;
        int page;
        bool good;
        // What the result page says.
        const char* text;
    };
    // Page 1 means the test is still waited for, page 2 that its result is shown. A run counts as
    // good only when it has finished with exit code 0.
    const Case cases[] = {
        {"still running", true, false, 0, true, 1, true, ""},
        {"cannot be started", false, false, 0, true, 2, false, "startup_result_nostart"},
        {"finished", true, true, 0, true, 2, true, "startup_result_ok"},
        {"failed", true, true, 3, true, 2, false, "startup_result_failed"},
        {"cannot be asked how it ended", true, false, 0, false, 2, false, "startup_result_failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Open(TenOptions(), Existing);
        // Assigned in place because the launcher holds a pointer to this very object. It also
        // clears the starts and polls of the case before.
        watchdog = FakeWatchdog();
        watchdog.executes = c.executes;
        watchdog.finished = c.finished;
        watchdog.exitCode = c.exitCode;
        watchdog.answers = c.answers;
        pages.ShowPage(SettingsPages::QuickSettings);
        pages.OnCommand(106);
        // This holds for the case that cannot be started as well: the failure shows at the first
        // timer tick, not at the command.
        ASSERT_EQ(pages.GetPage(), SettingsPages::TestRunning);
        // The test run writes what it found.
        std::ofstream("SystemConfig.xml") << "<systemconfig><attribute id=\"viewdist\" selected=\"3\"/></systemconfig>";
        pages.OnTimer();
        EXPECT_EQ(pages.GetPage(), c.page);
        // The timer runs as long as the test is waited for and stops with the result page.
        EXPECT_EQ(pages.IsTimerRunning(), c.page == 1);
        if (c.page == 2)
        {
            EXPECT_EQ(pages.IsGoodResult(), c.good);
            EXPECT_EQ(Narrow(pages.GetControls()[0].text), c.text);
            // The same button 102 changes its text with the result.
            EXPECT_EQ(Narrow(Control(102).text), c.good ? "startup_button_accept" : "startup_button_cancel");
            // Reloaded from the file.
            EXPECT_EQ(pages.GetSystemConfig(), application->GetSystemConfig());
            // The value can only come from the file written above: the existing configuration has
            // no viewdist, and its default is 1. It is taken over after a failed test too.
            EXPECT_EQ(Selected("viewdist"), "3");
        }
        // The next round's Open must not find the old application still there.
        application.reset();
    }
}

TEST_F(SettingsPagesTest, CancelShowsTheBadResultAtOnceAndTheTestRunsOn)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::QuickSettings);
    pages.OnCommand(106);
    // One tick with the test unfinished, so that the watchdog has been asked before the cancel and
    // the page has stayed.
    pages.OnTimer();
    ASSERT_EQ(pages.GetPage(), SettingsPages::TestRunning);
    // The count so far; the tick after the cancel must not raise it.
    const int polls = watchdog.polls;
    pages.OnCommand(104);
    EXPECT_EQ(pages.GetPage(), SettingsPages::TestResult);
    EXPECT_FALSE(pages.IsGoodResult());
    EXPECT_EQ(Narrow(pages.GetControls()[0].text), "startup_result_bad");
    EXPECT_FALSE(pages.IsTimerRunning());
    // Nothing ends it (the watchdog is asked nothing more), and nobody asks
    // for it any more.
    watchdog.finished = true;
    // The test now counts as finished with code 0, which would be a good result if the pages still
    // asked.
    pages.OnTimer();
    EXPECT_EQ(watchdog.polls, polls);
    EXPECT_EQ(watchdog.started.size(), 1u);
    EXPECT_EQ(watchdog.requests, 0);
    EXPECT_FALSE(pages.IsGoodResult());
}

TEST_F(SettingsPagesTest, OptionsPageInOneOrTwoColumns)
{
    struct Case
    {
        int options;
        // The left edge of the labels, one entry per column.
        std::vector<int> labelX;
        int labelWidth;
        // Rows per column, the half rounded up: 11 options make 6 rows, with 5 in the second
        // column.
        int rows;
        // The rows, 25 pixels each, are centred on one height. Nine take 225 and start at 100,
        // five take 125 and start at 150, which puts the middle at 212.5 both times; six would
        // start at 137.5, rounded down to 137.
        int top;
    };
    const Case cases[] = {
        {9, {130}, 140, 9, 100},
        {10, {10, 285}, 127, 5, 150},
        {11, {10, 285}, 127, 6, 137},
        {4, {130}, 140, 4, 162},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.options) + " options");
        std::vector<OptionDefault> options = TenOptions();
        // The list of ten is cut from the end or filled up, so resolution stays the second option
        // in all cases.
        while (static_cast<int>(options.size()) > c.options)
            options.pop_back();
        while (static_cast<int>(options.size()) < c.options)
            options.push_back({"extra" + std::to_string(options.size()), {"a", "b"}});
        Open(options, Existing);
        pages.ShowPage(SettingsPages::AllOptions);
        const std::vector<SettingsControl>& controls = pages.GetControls();
        EXPECT_EQ(Narrow(controls[0].text), "startup_manualhelp");
        EXPECT_EQ(controls[0].x, 10);
        EXPECT_EQ(controls[0].width, 530);
        // The help text, a label and a box for each option, and three buttons.
        ASSERT_EQ(static_cast<int>(controls.size()), 1 + 2 * c.options + 3);
        for (int i = 0; i < c.options; ++i)
        {
            const SettingsControl& label = controls[1 + 2 * i];
            const SettingsControl& box = controls[2 + 2 * i];
            // Columns fill from top to bottom: with 5 rows, option 7 stands in column 1, row 2.
            const int column = i / c.rows;
            EXPECT_EQ(label.kind, SettingsControl::Label);
            EXPECT_EQ(label.id, 1);
            // The page follows the order of the configuration. It equals that of the defaults here
            // because the file names renderer and resolution in the same order.
            EXPECT_EQ(Narrow(label.text), "startup_" + options[i].id);
            EXPECT_EQ(label.x, c.labelX[column]) << i;
            EXPECT_EQ(label.y, c.top + (i % c.rows) * 25) << i;
            EXPECT_EQ(label.width, c.labelWidth);
            EXPECT_EQ(label.height, 20);
            EXPECT_EQ(box.kind, SettingsControl::ComboBox);
            EXPECT_EQ(box.x, label.x + c.labelWidth);
            EXPECT_EQ(box.y, label.y - 1);
            EXPECT_EQ(box.width, c.labelWidth);
            EXPECT_EQ(box.listHeight, 200);
            EXPECT_EQ(pages.GetOptionBoxes()[i], 2 + 2 * i);
        }
        const std::vector<std::string> buttons = {
            "1 102 20,340 140x25 startup_button_accept",
            "1 105 205,340 140x25 startup_button_reset",
            "1 104 390,340 140x25 startup_button_cancel",
        };
        const std::vector<std::string> all = Labels();
        EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()), buttons);
        EXPECT_EQ(pages.GetFocus(), pages.Find(102));
        application.reset();
    }
}

TEST_F(SettingsPagesTest, OptionBoxesListTheirValuesAndTheSelection)
{
    // Only this value gets a text. The other values show the key they were looked up by, which
    // lets the test see how the key is built.
    texts.texts["startup_viewdist_2"] = u"Far";
    Open(TenOptions(), "<systemconfig><attribute id=\"resolution\" selected=\"800 x 600\"/>"
                       "<attribute id=\"viewdist\" selected=\"2\"/><attribute id=\"colordepth\" selected=\"32\"/>"
                       "<attribute id=\"refresh\" selected=\"75\"/></systemconfig>");
    pages.ShowPage(SettingsPages::AllOptions);
    // Control 0 is the help text, then label and box alternate, so the box of option 3 is control
    // 8. The options count in the order of the configuration.
    auto box = [this](int option) -> const SettingsControl& { return pages.GetControls()[2 + 2 * option]; };
    auto items = [](const SettingsControl& c)
    {
        std::vector<std::string> narrow;
        for (const std::u16string& item : c.items)
            narrow.push_back(Narrow(item));
        return narrow;
    };
    // The file keeps its order; the options it lacks follow.
    const Array<String> ids = Config().GetOptionIds();
    ASSERT_STREQ(ids[0].GetText(), "resolution");
    ASSERT_STREQ(ids[1].GetText(), "viewdist");
    ASSERT_STREQ(ids[2].GetText(), "colordepth");
    ASSERT_STREQ(ids[3].GetText(), "refresh");
    EXPECT_EQ(items(box(0)), (std::vector<std::string>{"800 x 600", "1024 x 768"}));
    EXPECT_EQ(box(0).selection, 0);
    EXPECT_EQ(items(box(1)), (std::vector<std::string>{"startup_viewdist_1", "Far", "startup_viewdist_3"}));
    EXPECT_EQ(box(1).selection, 1);
    // Depths and rates of the chosen resolution.
    EXPECT_EQ(items(box(2)), (std::vector<std::string>{"16", "32"}));
    // The screen's order, 16 then 32, replaces that of the defaults, so the held 32 is entry 1.
    EXPECT_EQ(box(2).selection, 1);
    // The defaults also name 85, but this screen has it only at 1024 x 768.
    EXPECT_EQ(items(box(3)), (std::vector<std::string>{"60", "75"}));
    EXPECT_EQ(box(3).selection, 1);
}

// The size the game runs at is an entry of the resolution box, selected,
// also where the screen does not list it (a screen of one other size): in
// its place by size, on both pages, and saved as it is; a size the screen
// lists is not added twice.
TEST_F(SettingsPagesTest, TheHeldSizeIsOfferedSelectedWhereTheScreenDoesNotListIt)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<int>> screen;
        const char* held;
        std::vector<std::string> entries;
        int selected;
    };
    const Case cases[] = {
        {"a screen of another size", {{1280, 1024, 32, 0}}, "800 x 600", {"800 x 600", "1280 x 1024"}, 0},
        {"between the listed sizes", {{640, 480, 32, 60}, {1280, 1024, 32, 60}}, "1024 x 768",
         {"640 x 480", "1024 x 768", "1280 x 1024"}, 1},
        {"listed already", Screen, "1024 x 768", {"800 x 600", "1024 x 768"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The modes object is built after the swap, so that it reads the new list. The fixture's
        // own modes and pages are left aside in this test.
        driver.list = c.screen;
        FmFullscreen screenModes(driver);
        SettingsPages shown(screenModes);
        application.reset();
        std::remove("SystemConfig.xml");
        std::ofstream("SystemConfig.xml") << std::string("<systemconfig><attribute id=\"resolution\" selected=\"") +
                                                 c.held + "\"/></systemconfig>";
        application = std::make_unique<LauncherApplication>(&journal, TenOptions());
        ASSERT_TRUE(application->LoadSystemConfig());
        shown.Open(&texts, application.get(), &launcher);
        for (int page : {SettingsPages::QuickSettings, SettingsPages::AllOptions})
        {
            shown.ShowPage(page);
            // The boxes are indexed in the order of the defaults, where resolution is the second
            // option, even though this file names it first.
            const int at = shown.GetOptionBoxes().size() > 1 ? shown.GetOptionBoxes()[1] : -1;
            ASSERT_GE(at, 0);
            const SettingsControl& box = shown.GetControls()[at];
            std::vector<std::string> entries;
            for (const std::u16string& item : box.items)
                entries.push_back(Narrow(item));
            EXPECT_EQ(entries, c.entries) << "page " << page;
            EXPECT_EQ(box.selection, c.selected) << "page " << page;
        }
        // The loop ended on AllOptions, so this accept saves all boxes of that page, untouched as
        // they are.
        shown.OnCommand(SettingsPages::IdAccept);
        EXPECT_EQ(Saved("resolution"), c.held);
    }
}

// No list stays empty: an option the edition lists no values for offers the
// one it holds, and a screen that reports no refresh rate (X servers that
// know none report 0) offers the one held, else 60.
TEST_F(SettingsPagesTest, AnOptionWithoutValuesAndAScreenWithoutRatesStillOfferAChoice)
{
    struct Case
    {
        const char* what;
        const char* file;
        std::vector<std::string> rates;
    };
    const Case cases[] = {
        {"a refresh rate held", "<attribute id=\"refresh\" selected=\"75\"/>", {"75"}},
        {"none held", "", {"60"}},
    };
    std::vector<OptionDefault> options = TenOptions();
    // This leaves viewdist without values in the defaults and with an empty default selection.
    options[5].values.clear(); // viewdist
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both sizes report the rate 0, so the screen gives no rate to choose from.
        ListedDriver silent{{{800, 600, 32, 0}, {1024, 768, 32, 0}}};
        FmFullscreen silentModes{silent};
        SettingsPages silentPages{silentModes};
        std::remove("SystemConfig.xml");
        std::ofstream("SystemConfig.xml") << "<systemconfig><attribute id=\"resolution\" selected=\"800 x 600\"/>"
                                          << "<attribute id=\"viewdist\" selected=\"300\"/>" << c.file
                                          << "</systemconfig>";
        LauncherApplication local(&journal, options);
        ASSERT_TRUE(local.LoadSystemConfig());
        silentPages.Open(&texts, &local, &launcher);
        silentPages.ShowPage(SettingsPages::AllOptions);
        SystemConfig& config = *silentPages.GetSystemConfig();
        const Array<String> ids = config.GetOptionIds();
        for (int i = 0; i < ids.GetQuantity(); ++i)
        {
            const std::string id = ids[i].GetText();
            SCOPED_TRACE(id);
            // The ids come in the order of the configuration, which is also that of the page, so
            // option i has its box at 2 + 2 * i.
            const SettingsControl& box = silentPages.GetControls()[2 + 2 * i];
            std::vector<std::string> items;
            for (const std::u16string& item : box.items)
                items.push_back(Narrow(item));
            EXPECT_FALSE(items.empty());
            // A box with entries but nothing selected would have no value to save.
            EXPECT_GE(box.selection, 0);
            if (id == "viewdist")
            {
                EXPECT_EQ(items, std::vector<std::string>{"300"});
            }
            if (id == "refresh")
            {
                EXPECT_EQ(items, c.rates);
            }
        }
        silentPages.OnCommand(SettingsPages::IdAccept);
        TiXmlDocument saved("SystemConfig.xml");
        ASSERT_TRUE(saved.LoadFile());
        std::string text;
        TiXmlPrinter printer;
        saved.Accept(&printer);
        text = printer.Str();
        // The document is searched as printed text, so the check relies on id standing directly
        // before selected.
        EXPECT_NE(text.find("id=\"viewdist\" selected=\"300\""), std::string::npos) << text;
        // Nothing was picked on the page, so the one rate on offer is what gets saved, also where
        // the file held none.
        EXPECT_NE(text.find("id=\"refresh\" selected=\"" + c.rates[0] + "\""), std::string::npos) << text;
    }
}

TEST_F(SettingsPagesTest, SavingWritesEveryBoxAtItsOptionOfTheDefaults)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::AllOptions);
    // renderer 0, resolution 800 x 600 (at 32 bits, 75 Hz), viewdist 3.
    auto boxOf = [this](const char* id)
    {
        // Finds the box by the option's place in the configuration; -1 when there is no such
        // option.
        const Array<String> ids = Config().GetOptionIds();
        for (int i = 0; i < ids.GetQuantity(); ++i)
            if (ids[i] == String(id))
                return 2 + 2 * i;
        return -1;
    };
    pages.OnSelect(boxOf("renderer"), 0);
    pages.OnSelect(boxOf("resolution"), 0);
    // OnSelect takes the control and the entry, both from 0. Entry 2 of the values 1, 2, 3 is "3".
    pages.OnSelect(boxOf("viewdist"), 2);
    // Still the rates of 1024 x 768 on this page: 60 and 85.
    pages.OnSelect(boxOf("refresh"), 1);
    pages.OnCommand(102);
    EXPECT_EQ(pages.GetPage(), SettingsPages::Main);
    EXPECT_EQ(Saved("renderer"), "0");
    EXPECT_EQ(Saved("resolution"), "800 x 600");
    EXPECT_EQ(Saved("viewdist"), "3");
    // Not touched and missing from the file: the default 32 is saved, as both sizes offer it.
    EXPECT_EQ(Saved("colordepth"), "32");
    // 85 Hz is not offered at 800 x 600: its first rate.
    EXPECT_EQ(Saved("refresh"), "60");
    // Saving the new size also renews the values of refresh. They are now those of 800 x 600, 60
    // and 75, not the 60 and 85 the page was laid out with.
    const Array<String> rates = Config().GetOptionValues(String("refresh"));
    ASSERT_EQ(rates.GetQuantity(), 2);
    EXPECT_STREQ(rates[1].GetText(), "75");
}

TEST_F(SettingsPagesTest, AFileInAnotherOrderStillSavesEachOptionInItsPlace)
{
    // The file lists viewdist before renderer, the defaults the other way.
    Open(TenOptions(), "<systemconfig><attribute id=\"viewdist\" selected=\"2\"/>"
                       "<attribute id=\"renderer\" selected=\"1\"/></systemconfig>");
    pages.ShowPage(SettingsPages::AllOptions);
    const Array<String> ids = Config().GetOptionIds();
    ASSERT_STREQ(ids[0].GetText(), "viewdist");
    // Control 2 is the box of the first option on the page, here viewdist. In the defaults that
    // place belongs to renderer, so saving by position alone would write 3 to the wrong option,
    // which the last check would show.
    pages.OnSelect(2, 2); // viewdist 3
    pages.OnCommand(102);
    EXPECT_EQ(Saved("viewdist"), "3");
    EXPECT_EQ(Saved("renderer"), "1");
}

TEST_F(SettingsPagesTest, OnlyTheFirstLineBreakOfALabelIsMade)
{
    Open(TenOptions(), Existing);
    // The texts are set before ShowPage, since the labels are looked up when the page is laid out.
    texts.texts["startup_auto_help"] = u"one<br/>two<br/>three";
    texts.texts["startup_button_cancel"] = u"stop<br/>now";
    pages.ShowPage(SettingsPages::TestRunning);
    EXPECT_EQ(pages.GetControls()[0].text, u"one\r\ntwo<br/>three");
    // The rule holds for the texts of buttons as well as for labels.
    EXPECT_EQ(pages.GetControls()[1].text, u"stop\r\nnow");
}

TEST_F(SettingsPagesTest, TheSliderFollowsThePointerWithinItsEnds)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::QuickSettings);
    // 200 pixels wide: thirds of 67 pixels.
    struct Case
    {
        // Measured from the left edge of the slider, not of the page, where it stands at 290.
        int x;
        int value;
    };
    // The position is x divided by 67 and held between 0 and 2: 66 gives 0, 133 gives 1 and 134
    // gives 2, while 400 would give 5 and -50 falls below 0.
    const Case cases[] = {{-50, 0}, {0, 0}, {66, 0}, {67, 1}, {133, 1}, {134, 2}, {199, 2}, {400, 2}};
    for (const Case& c : cases)
    {
        // The press lands in the middle third, so a value of 0 or 2 afterwards can only come from
        // the drag.
        pages.OnSliderPress(100);
        pages.OnSliderDrag(c.x);
        EXPECT_EQ(pages.GetSliderPosition(), c.value) << c.x;
        EXPECT_TRUE(pages.IsSliderDragging());
        pages.OnSliderRelease(c.x);
        EXPECT_EQ(pages.GetSliderPosition(), c.value) << c.x;
        EXPECT_FALSE(pages.IsSliderDragging());
        // Letting go ends the drag but not the focus, which stays until Tab moves it on.
        EXPECT_TRUE(pages.HasSliderFocus());
    }
    // A move without the button pressed on it leaves it.
    pages.OnSliderDrag(0);
    // The last case ended at 2, so a move to 0 that was followed would show.
    EXPECT_EQ(pages.GetSliderPosition(), 2);
    pages.OnKey(SettingsPages::Tab);
    EXPECT_FALSE(pages.HasSliderFocus());
}

TEST_F(SettingsPagesTest, TheKeyboardMovesTheFocusAndPressesButtons)
{
    Open(TenOptions(), Existing);
    pages.ShowPage(SettingsPages::Main);
    pages.OnKey(SettingsPages::Tab);
    EXPECT_EQ(pages.GetFocus(), pages.Find(101));
    pages.OnKey(SettingsPages::BackTab);
    // The order is 102, 101, 103, 100. The first step back returns to 102 and the second goes
    // round to 100; the two Tabs that follow go round the other way to 101.
    pages.OnKey(SettingsPages::BackTab);
    EXPECT_EQ(pages.GetFocus(), pages.Find(100));
    pages.OnKey(SettingsPages::Tab);
    pages.OnKey(SettingsPages::Tab);
    EXPECT_EQ(pages.GetFocus(), pages.Find(101));
    // The focus is on a button, so Return presses that one and not the default 102, which would
    // have closed the window.
    pages.OnKey(SettingsPages::Return);
    EXPECT_EQ(pages.GetPage(), SettingsPages::QuickSettings);

    // The focused combo box steps with the arrows; Space toggles the check
    // box; Return on a non-button presses the default button.
    pages.SetFocus(1);
    pages.OnKey(SettingsPages::Up);
    EXPECT_EQ(pages.GetControls()[1].selection, 0);
    pages.OnKey(SettingsPages::Up);
    // The arrows stop at the first entry and do not go round to the last.
    EXPECT_EQ(pages.GetControls()[1].selection, 0);
    pages.SetFocus(pages.Find(110));
    pages.OnKey(SettingsPages::Space);
    EXPECT_TRUE(Control(110).checked);
    // The check box has the focus, so Return goes to the default button 106. As the box is
    // checked, that opens AllOptions and saves the size picked with the arrow.
    pages.OnKey(SettingsPages::Return);
    EXPECT_EQ(pages.GetPage(), SettingsPages::AllOptions);
    EXPECT_EQ(Selected("resolution"), "800 x 600");

    // Escape cancels.
    pages.OnKey(SettingsPages::Escape);
    EXPECT_EQ(pages.GetPage(), SettingsPages::QuickSettings);
    // From QuickSettings back to Main; the next Escape, given on Main, ends the window with the
    // same result as its exit button.
    pages.OnKey(SettingsPages::Escape);
    pages.OnKey(SettingsPages::Escape);
    EXPECT_TRUE(pages.IsClosed());
    EXPECT_EQ(pages.GetResult(), 1);
}
