/*
 * Tests the life of a System: Startup from a command line, Run with its services, Shutdown, and
 * the order in which everything is taken down. Test doubles for the services write what happens to
 * them into one journal, and a log capture holds the log lines, so order and messages can be
 * compared. Creators for the network client and sound renderer are registered before Run, and
 * Start must succeed before Run is called. A test places its own code in the system's loop, where
 * Shutdown and the exit actions are requested. One running system is reachable through static
 * functions such as System::Current, so each test has to end its system before the next begins.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/runtime/event/Event.h"
#include "engine/runtime/system/TaskManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// Compares whole entries: "loop" does not match "RunLoop".
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A started system with test services; the fixture keeps the order in
// which things happen in one journal.
class SystemBaseTest : public ::testing::Test
{
protected:
    // The registered creators make the doubles, not the test, so the doubles reach the journal
    // through static pointers. These are set anew for each test, because each fixture has a
    // journal of its own.
    void SetUp() override
    {
        JournalNetworkClient::target = &journal;
        JournalSoundRenderer::target = &journal;
        NetworkClientInterface::RegisterCreator(&JournalNetworkClient::Create);
        NetworkClientInterface::RegisterLibraryStartup(&JournalNetworkClient::StartLibrary);
        SoundRenderer::RegisterCreator(&JournalSoundRenderer::Create);
    }

    // The system goes first, while the journal its services write to still exists. The creators
    // are registered for the whole process and would otherwise stay in force for later tests.
    void TearDown() override
    {
        system.reset();
        NetworkClientInterface::RegisterCreator(nullptr);
        NetworkClientInterface::RegisterLibraryStartup(nullptr);
        SoundRenderer::RegisterCreator(nullptr);
    }

    // Replaces any earlier system with a new one and returns the result of Startup. The text table
    // is kept as a plain pointer only for comparing and filling it: a started system deletes it at
    // its end.
    bool Start(const char* commandText)
    {
        system = std::make_unique<TestSystem>(&journal);
        commandLine = std::make_unique<CommandLine>(commandText);
        textTable = new JournalTextTable(&journal);
        return system->Startup(new MemoryFileIO, *commandLine, textTable, nullptr, &application);
    }

    // Declared first and so destroyed last, since the application and the system hold its address.
    Journal journal;
    LineCapture log;
    TestApplication application{&journal};
    std::unique_ptr<CommandLine> commandLine;
    JournalTextTable* textTable = nullptr;
    std::unique_ptr<TestSystem> system;
};

} // namespace

// The id is accepted as 32 hexadecimal digits in either case or as the 24 characters of Base64 for
// the same 16 bytes. The bytes 00 11 22 give "ABEi" and the final ff gives "/w==". Only the
// hexadecimal form logs a conversion. One character too few or too many is refused, and the id
// then stays empty.
TEST_F(SystemBaseTest, InstallationIdIsTakenInItsBase64Form)
{
    struct Case
    {
        const char* value;
        bool accepted;
        const char* id;
        const char* line;
    } cases[] = {
        {"00112233445566778899aabbccddeeff", true,
         "ABEiM0RVZneImaq7zN3u/w==", "converting installationid: ABEiM0RVZneImaq7zN3u/w=="},
        {"00112233445566778899AABBCCDDEEFF", true,
         "ABEiM0RVZneImaq7zN3u/w==", "converting installationid: ABEiM0RVZneImaq7zN3u/w=="},
        {"ABEiM0RVZneImaq7zN3u/w==", true, "ABEiM0RVZneImaq7zN3u/w==", nullptr},
        {"ABEiM0RVZneImaq7zN3u/w=", false, "", "Error: installationid 'ABEiM0RVZneImaq7zN3u/w=' invalid"},
        {"00112233445566778899aabbccddeeff0", false, "",
         "Error: installationid '00112233445566778899aabbccddeeff0' invalid"},
        // 32 characters that are no hexadecimal digits are no id either.
        {"0011223344556677zz99aabbccddeeff", false, "",
         "Error: installationid '0011223344556677zz99aabbccddeeff' invalid"},
    };
    for (const Case& c : cases)
    {
        // Drops the lines of the previous case, so that a match can only come from this one.
        log.Clear();
        const std::string text = std::string("game.exe -installation ") + c.value;
        EXPECT_EQ(Start(text.c_str()), c.accepted) << c.value;
        EXPECT_STREQ(system->GetInstallationId().GetText(), c.id) << c.value;
        if (c.line)
        {
            EXPECT_TRUE(log.Contains(c.line)) << c.value;
        }
        // The singleton stays set even when the id is refused.
        EXPECT_EQ(System::Current(), system.get());
        // Ending the system clears the singleton, which leaves room for the next case to start.
        system.reset();
        EXPECT_EQ(System::Current(), nullptr);
    }

    EXPECT_FALSE(Start("game.exe -edition x"));
    EXPECT_TRUE(log.Contains("Error: Parameter 'installation' missing"));
}

TEST_F(SystemBaseTest, GameOptionIsKeptAndLogged)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w== -game skiing"));
    EXPECT_STREQ(system->GetGame().GetText(), "skiing");
    EXPECT_TRUE(log.Contains("game = skiing"));
    EXPECT_EQ(system->GetTextTable(), textTable);
    EXPECT_EQ(system->GetApplication(), &application);
    ASSERT_NE(system->GetFileIO(), nullptr);
    // The file access was created in Start and handed over, so the system is its only holder.
    EXPECT_EQ(system->GetFileIO()->GetReferences(), 1);
}

TEST_F(SystemBaseTest, OnlyOneSystemMayStart)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    Journal otherJournal;
    TextTableInterface* otherTable = new JournalTextTable(&otherJournal);
    {
        TestSystem other(&otherJournal);
        CommandLine otherLine("game.exe -installation ABEiM0RVZneImaq7zN3u/w==");
        EXPECT_FALSE(other.Startup(new MemoryFileIO, otherLine, otherTable, nullptr, &application));
        EXPECT_TRUE(log.Contains("Error: System already initialized, only one System allowed"));
        EXPECT_EQ(System::Current(), system.get());
    }
    // The refused system's end leaves the running one in place.
    EXPECT_EQ(System::Current(), system.get());
    // A refused Startup does not take over the table, so the test still owns it.
    delete otherTable;
}

// Shutdown called inside the loop asks the system to quit once and logs the text. With code 0 no
// pending error is stored, so nothing is shown after the run.
TEST_F(SystemBaseTest, ShutdownWithoutErrorLogsAndQuits)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    system->loop = []
    {
        System::Shutdown(0, "bye");
        return 0;
    };
    EXPECT_EQ(system->Run(&application, *commandLine), 0);
    EXPECT_EQ(system->quits, 1);
    EXPECT_TRUE(log.Contains("System::Shutdown() bye"));
    EXPECT_TRUE(log.Contains("Application finished, errorcode=0"));
    EXPECT_EQ(system->GetPendingError().GetLength(), 0);
    // rfind with position 0 matches only at the start of the entry, so this rejects any
    // ShowMessage whatever its text.
    for (const std::string& entry : journal)
        EXPECT_EQ(entry.rfind("ShowMessage", 0), std::string::npos) << entry;
}

// With a code other than 0 the message is stored as the pending error and shown only after the
// loop has returned, not from within Shutdown.
TEST_F(SystemBaseTest, ShutdownWithErrorShowsTheMessageAfterTheRun)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    system->loop = [this]
    {
        System::Shutdown(1, "%s", "x");
        journal.push_back("loop ends");
        return 1;
    };
    EXPECT_EQ(system->Run(&application, *commandLine), 1);
    EXPECT_TRUE(log.Contains("System::Shutdown() Error 1: x"));
    EXPECT_TRUE(log.Contains("Application finished, errorcode=1"));
    EXPECT_STREQ(system->GetPendingError().GetText(), "x");
    auto shown = std::find(journal.begin(), journal.end(), "ShowMessage Error: x");
    auto ended = std::find(journal.begin(), journal.end(), "loop ends");
    ASSERT_NE(shown, journal.end());
    // If "loop ends" were missing, its iterator would be the end and this would fail too.
    EXPECT_LT(ended, shown);
}

TEST_F(SystemBaseTest, ShutdownMessageIsBoundedAndWorksWithoutSystem)
{
    const std::string longText(5000, 'm');
    System::Shutdown(2, "%s", longText.c_str()); // no running system: logs only
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    System::Shutdown(3, "%s", longText.c_str());
    // Of the 5000 characters, 2047 are kept. The call before Start left nothing behind in the new
    // system.
    EXPECT_EQ(system->GetPendingError().GetLength(), 2047);
    // A null format is allowed: it empties the pending error although the code is not 0. The quits
    // counted are those of codes 3 and 4, since code 2 came before there was a system.
    System::Shutdown(4, nullptr);
    EXPECT_EQ(system->GetPendingError().GetLength(), 0);
    EXPECT_EQ(system->quits, 2);
}

// The loop requests the command first, the address second and the error third, yet after the run
// they are carried out as address, message, command. The command comes last, when the user has
// already seen the error.
TEST_F(SystemBaseTest, RunStartsServicesInOrderAndActsAfterTheRunInOrder)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    system->loop = [this]
    {
        EXPECT_NE(system->GetTaskManager(), nullptr);
        system->SetExitCommand("updater.exe -update");
        system->SetExitUrl(u"http://example.invalid/bye");
        System::Shutdown(5, "failed");
        journal.push_back("loop");
        return 5;
    };
    EXPECT_EQ(system->Run(&application, *commandLine), 5);
    // The task manager exists during the loop but is gone when Run returns. The services checked
    // further down live on until the system is destroyed.
    EXPECT_EQ(system->GetTaskManager(), nullptr);
    const Journal expected = {"CreateGuiSystem",
                              "StartLibrary 1",
                              "DetectProxy",
                              "CreateConnection",
                              "Application::Startup",
                              "create SoundRenderer",
                              "RunLoop",
                              "loop",
                              "OnExit",
                              "WaitForThreads",
                              "OpenUrl http://example.invalid/bye",
                              "ShowMessage Error: failed",
                              "Execute updater.exe -update"};
    EXPECT_EQ(journal, expected);
    EXPECT_NE(System::CurrentGuiSystem(), nullptr);
    EXPECT_NE(System::CurrentSoundRenderer(), nullptr);
    EXPECT_NE(system->GetRequestChannel(), nullptr);
    EXPECT_NE(system->GetConnection(), nullptr);

    // The system's end deletes its services in this order.
    journal.clear();
    // Run has left no task manager, so the system is given a new one to end with. It writes
    // nothing to the journal, so the expected list does not name it.
    system->AdoptTaskManager(new TaskManager);
    system.reset();
    const Journal deleted = {"delete GuiSystemInterface", "delete SoundRenderer", "delete TextTableInterface",
                             "delete NetworkClientInterface", "delete MmxConnectionInterface"};
    EXPECT_EQ(journal, deleted);
}

// When the application refuses to start, Run skips both the loop and the sound renderer and
// returns -1, but still calls OnExit.
TEST_F(SystemBaseTest, FailedApplicationStartEndsTheRunWithMinusOne)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    application.startupResult = false;
    EXPECT_EQ(system->Run(&application, *commandLine), -1);
    EXPECT_TRUE(log.Contains("Error: Startup failed"));
    EXPECT_TRUE(log.Contains("Error: Could not startup application"));
    EXPECT_TRUE(log.Contains("Application finished, errorcode=-1"));
    EXPECT_FALSE(Has(journal, "RunLoop"));
    EXPECT_FALSE(Has(journal, "create SoundRenderer"));
    EXPECT_TRUE(Has(journal, "OnExit"));
}

// Without registered creators the run succeeds all the same; the services concerned are simply
// null, which callers have to expect.
TEST_F(SystemBaseTest, RunWithoutNetworkOrSoundLibrary)
{
    NetworkClientInterface::RegisterCreator(nullptr);
    NetworkClientInterface::RegisterLibraryStartup(nullptr);
    SoundRenderer::RegisterCreator(nullptr);
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    EXPECT_EQ(system->Run(&application, *commandLine), 0);
    EXPECT_EQ(system->GetRequestChannel(), nullptr);
    EXPECT_EQ(System::CurrentSoundRenderer(), nullptr);
}

// A key code is first mapped to a key id. Ids 0 to 11 give F1 to F12 (id 9 gives F10), and id 56
// uses the key's character. The other ids listed give a text id such as "key_esc", which is looked
// up in the text table. A code with no id, or one whose character does not print, is shown as "#"
// and the code.
TEST_F(SystemBaseTest, KeyNames)
{
    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    textTable->texts["key_esc"] = u"Escape";
    system->keyIds = {{9, 9}, {1, 0}, {11, 11}, {65, 56}, {7, 56}, {57, 37}, {27, 16}, {58, 38}};
    system->keyChars = {{65, u'A'}, {7, u'\x07'}};
    struct Case
    {
        int keyCode;
        const char16_t* name;
    } cases[] = {
        {9, u"F10"},        {1, u"F1"},
        {11, u"F12"},       {65, u"A"},
        {7, u"#7"},         // a character key whose character does not print
        {57, u"key_space"}, // no text: the text id itself
        {27, u"Escape"},    {58, u"key_caps_lock"},
        {200, u"#200"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system->GetKeyName(c.keyCode), std::u16string(c.name)) << c.keyCode;
}

TEST_F(SystemBaseTest, DisplaySettingsCursorEventsAndAccessors)
{
    // Never started, so it is not the current system: the static queries below answer without one,
    // and Start further down is not refused.
    TestSystem fresh(&journal);
    const std::int32_t defaults[10] = {0, 3, 1, 1, 0, 0, 0, 0, 0, 0};
    DisplayMode mode;
    RendererSettings settings;
    fresh.GetDisplaySettings(mode, settings);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(settings.value[i], defaults[i]) << i;
    EXPECT_EQ(fresh.GetCursorVisible(), 1);
    EXPECT_EQ(System::CurrentRenderer(), nullptr);
    EXPECT_FALSE(System::IsDeveloperMode());

    struct Case
    {
        DisplayMode mode;
        std::int32_t colour;
    } cases[] = {{{1024, 768, 1, 16, 60}, 1}, {{1280, 720, 0, 32, 75}, 0}};
    for (const Case& c : cases)
    {
        RendererSettings given;
        for (int i = 0; i < 10; ++i)
            given.value[i] = 50 + i;
        // The mode overwrites slot 0 and slots 6 to 9; only slots 1 to 5 come from the given
        // settings. For the first case the result is 1, 51 to 55, then 1, 60, 1024, 768. Slot 0 is
        // 1 for the mode with 16 and 0 for the one with 32.
        fresh.SetDisplaySettings(c.mode, given);
        fresh.GetDisplaySettings(mode, settings);
        EXPECT_EQ(mode.width, c.mode.width);
        EXPECT_EQ(mode.refreshRate, c.mode.refreshRate);
        const std::int32_t expected[10] = {
            c.colour, 51, 52, 53, 54, 55, c.mode.fullscreen, c.mode.refreshRate, c.mode.width, c.mode.height};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(settings.value[i], expected[i]) << i;
    }

    fresh.ShowCursor(0);
    EXPECT_EQ(fresh.GetCursorVisible(), 0);
    fresh.width = 1600;
    fresh.height = 900;
    EXPECT_FLOAT_EQ(fresh.GetAspectRatio(), 1600.0f / 900.0f);

    ASSERT_TRUE(Start("game.exe -installation ABEiM0RVZneImaq7zN3u/w=="));
    Event event;
    system->PostEvent(&event);
    ASSERT_EQ(application.events.size(), 1u);
    // The application receives the same event object that was posted, not a copy.
    EXPECT_EQ(application.events[0], &event);
    application.developer = true;
    EXPECT_TRUE(System::IsDeveloperMode());
}
