/*
 * Checks what the Application base does with start options, tokens, key releases and events, and
 * how it changes modes. TestApplication replaces some of the base's methods with recorders, so
 * tests of those call them by the qualified name Application::. The system is started only by the
 * tests that need one, through StartSystem, because starting it writes lines of its own into the
 * journal that the modes share. What the application logs is checked through LineCapture instead.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// A mode that records its activation and the events and tokens it gets.
class RecordingMode : public Mode
{
public:
    RecordingMode(const char* name, Journal* journal) : name(name), journal(journal) {}

    void Draw() override {}
    void Activate() override { journal->push_back(name + ".Activate"); }
    // Writes its line first and then lets the base do its own part, which a recording mode must
    // not cut off.
    void Deactivate() override
    {
        journal->push_back(name + ".Deactivate");
        Mode::Deactivate();
    }
    void OnEvent(Event* event) override
    {
        journal->push_back(name + ".OnEvent " + event->GetType()->GetName());
    }
    // Replaces the first "[mode]" only. The new text contains a parameter token on purpose:
    // "[edition]" can be resolved only if the parameters are applied after the mode.
    void ReplaceTokens(std::u16string& text) override
    {
        const std::u16string token = u"[mode]";
        const std::size_t at = text.find(token);
        // Without this check a text that lacks the token would make replace throw
        // std::out_of_range.
        if (at != std::u16string::npos)
            text.replace(at, token.size(), u"[edition]-mode");
    }

private:
    std::string name;
    Journal* journal;
};

// A running system whose right Shift key the test holds down or lets go.
class ShiftSystem : public TestSystem
{
public:
    using TestSystem::TestSystem;
    bool rightShiftHeld = false;
    // Packs device and key id into one number, so that IsDeviceKeyDown can tell which key was
    // asked for: id 32 gives 32 on device 0 but 1032 on device 1, and only the first counts as
    // held.
    int GetScanCode(int device, int keyId) override { return device * 1000 + keyId; }
    bool IsDeviceKeyDown(int device, int scanCode) override
    {
        return rightShiftHeld && device == 0 && scanCode == 32;
    }
};

class ApplicationTest : public ::testing::Test
{
protected:
    // An ASSERT in a helper leaves the helper, not the test, so a failed start is reported while
    // the test runs on.
    void StartSystem()
    {
        system = std::make_unique<ShiftSystem>(&journal);
        ASSERT_TRUE(system->Startup(new MemoryFileIO, systemLine, nullptr, nullptr, &application));
    }

    // The command line is gone when this returns; what the tests look at afterwards is what the
    // application took from it.
    bool PreStartup(const char* text)
    {
        CommandLine commandLine(text);
        return application.PreStartup(commandLine);
    }

    // Members are destroyed in reverse order. The system goes first, while the application it was
    // started with still exists, and the journal goes last because the other doubles write to it
    // until their end.
    Journal journal;
    LineCapture log;
    TestApplication application{&journal};
    CommandLine systemLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    std::unique_ptr<ShiftSystem> system;
};

} // namespace

// The developer switch wins over a given version hash wherever it stands, but "-developer 0"
// leaves the hash alone. Option names are case-sensitive, so "-Edition" counts as missing.
TEST_F(ApplicationTest, PreStartupTakesTheOptionsIntoTheParameters)
{
    struct Case
    {
        const char* options;
        bool result;
        const char* versionHash; // null: no parameter
        const char* logLine;     // null: no particular line
    };
    // The cases hold pointers into this string, so it has to be declared before them and live as
    // long as they do.
    const std::string developerHash = DeveloperVersionHash;
    const Case cases[] = {
        {"game -edition x -language y", true, nullptr, "Edition=x"},
        {"game -edition x -language y -versionhash 1.2.3", true, "1.2.3", nullptr},
        {"game -versionhash 1.2.3 -developer 1 -edition x -language y", true, developerHash.c_str(),
         "!!!DEVELOPER MODE!!!"},
        {"game -developer 0 -versionhash 1.2.3 -edition x -language y", true, "1.2.3", nullptr},
        {"game -developer 1 -edition x -language y", true, developerHash.c_str(), nullptr},
        {"game -language y", false, nullptr, "missing -edition"},
        {"game -edition x", false, nullptr, "missing -language"},
        {"game -Edition x -language y", false, nullptr, "missing -edition"},
    };
    for (const Case& c : cases)
    {
        // A new application for each case, or parameters and flags of one case would show up in
        // the next.
        TestApplication fresh(&journal);
        log.Clear();
        CommandLine commandLine(c.options);
        EXPECT_EQ(fresh.PreStartup(commandLine), c.result) << c.options;
        if (c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.options;
        }
        if (!c.result)
        {
            // A refused start leaves no entry list at all, whereas a successful one leaves an
            // empty list.
            EXPECT_EQ(fresh.GetEntries(), nullptr) << c.options;
            continue;
        }
        ParameterList* parameters = fresh.GetParameters();
        EXPECT_EQ(parameters->GetValue("edition"), String("x")) << c.options;
        EXPECT_EQ(parameters->GetValue("language"), String("y")) << c.options;
        EXPECT_EQ(parameters->Has("versionhash"), c.versionHash != nullptr) << c.options;
        if (c.versionHash)
        {
            EXPECT_EQ(parameters->GetValue("versionhash"), String(c.versionHash)) << c.options;
        }
        ASSERT_NE(fresh.GetEntries(), nullptr) << c.options;
        EXPECT_EQ(fresh.GetEntries()->GetQuantity(), 0);
    }
}

TEST_F(ApplicationTest, PreStartupSetsTheModeFlags)
{
    EXPECT_TRUE(PreStartup("game -edition x -language y -tvmode 1 -testserver 1 -guiwireframe 1"));
    EXPECT_TRUE(application.IsTvMode());
    EXPECT_TRUE(application.IsTestServer());
    EXPECT_TRUE(application.IsGuiWireframe());
    EXPECT_FALSE(application.IsDeveloper());
    EXPECT_TRUE(log.Contains("!!!TV MODE!!!"));

    // What the system's accessors answer for the running application.
    StartSystem();
    // These static accessors take no application; they answer for the one that StartSystem handed
    // to the system.
    EXPECT_TRUE(System::IsTvMode());
    EXPECT_TRUE(System::IsTestServer());
    EXPECT_TRUE(System::IsGuiWireframe());
    EXPECT_FALSE(System::IsDeveloperMode());
}

TEST_F(ApplicationTest, PostStartupMarksTheStartAndKeepsTheBranding)
{
    EXPECT_FALSE(application.IsStarted());
    // The option's value arrives with XML escapes, and "&amp;" has to be stored as a plain "&".
    CommandLine branded("game -branding a&amp;b");
    EXPECT_TRUE(application.PostStartup(branded));
    EXPECT_TRUE(application.IsStarted());
    EXPECT_EQ(application.GetParameters()->GetValue("branding"), String("a&b"));

    // Without the option the parameter exists and is empty.
    TestApplication plain(&journal);
    CommandLine none("game");
    EXPECT_TRUE(plain.PostStartup(none));
    EXPECT_TRUE(plain.GetParameters()->Has("branding"));
    EXPECT_EQ(plain.GetParameters()->GetValue("branding"), String(""));
}

TEST_F(ApplicationTest, TokensAreReplacedByTheModeFirstThenByTheParameters)
{
    ASSERT_TRUE(PreStartup("game -edition gold -language de"));

    // Each known token is replaced wherever it occurs, here "[edition]" twice, and an unknown one
    // stays as it is, brackets included.
    String text("[edition]/[language]/[unknown]/[edition]");
    application.ReplaceTokens(text);
    EXPECT_EQ(text, String("gold/de/[unknown]/gold"));

    // The mode's tokens come first, so they may bring parameter tokens along.
    RecordingMode mode("menu", &journal);
    application.SetMode(&mode);
    // Goes through two steps: the mode makes it "[edition]-mode", then the parameters make it
    // "gold-mode".
    std::u16string wide = u"[mode]";
    application.ReplaceTokensWide(wide);
    EXPECT_EQ(wide, u"gold-mode");
    // The mode is a local variable and the application outlives it, so it has to be taken out
    // before the test ends.
    application.SetMode(nullptr);

    // A result that is not ASCII leaves the text as it was, with an error line.
    application.GetParameters()->Set("nickname", String("J\xFCrgen"));
    String named("hello [nickname]");
    application.ReplaceTokens(named);
    EXPECT_EQ(named, String("hello [nickname]"));
    EXPECT_TRUE(log.Contains("ReplaceTokens: Could not convert to ASCII, hello J?rgen"));
}

// A wrong key sets the progress back to the start and is not itself tried as the first letter.
// After three letters, the first letter of the whole word is such a wrong key, so the remaining
// four cannot complete it. With "#" in between, the miss falls on "#" and the whole word then
// counts.
TEST_F(ApplicationTest, CodeWordOfKeyReleasesSwitchesOnTheTvMode)
{
    // Takes exactly five characters by range, so it does not depend on a terminator.
    const std::u16string word(TvModeCodeWord, TvModeCodeWord + 5);
    StartSystem();
    struct Case
    {
        const char* what;
        std::u16string typed;
        int state;
        bool shift;
        bool tvMode;
    };
    const Case cases[] = {
        {"the word released", word, 0, false, true},
        {"the word pressed", word, 1, false, false},
        {"the word with right Shift held", word, 0, true, false},
        {"a wrong key in between", word.substr(0, 2) + u"#" + word.substr(2), 0, false, false},
        {"the word after a wrong start", u"#" + word, 0, false, true},
        {"the word cut short, then whole", word.substr(0, 3) + word, 0, false, false},
        {"the word cut short, a miss, then whole", word.substr(0, 3) + u"#" + word, 0, false, true},
    };
    for (const Case& c : cases)
    {
        // TV mode and the progress through the word belong to the application, so each case starts
        // with a new one. The running system is needed only to answer whether right Shift is held.
        TestApplication fresh(&journal);
        system->rightShiftHeld = c.shift;
        for (char16_t character : c.typed)
        {
            KeyEvent key(0, 56, character, c.state, MouseEvent(0.0f, 0.0f));
            fresh.Application::OnEvent(&key);
        }
        EXPECT_EQ(fresh.IsTvMode(), c.tvMode) << c.what;
    }
}

// SetMode returns the mode it replaces, and deactivates that one before activating the new one. An
// event meant for a mode that is no longer current is dropped with a log line, while a plain event
// goes to whichever mode is current.
TEST_F(ApplicationTest, EventsGoToTheCurrentModeUnlessMeantForAnother)
{
    // No mode: nothing to hand the event to.
    Event anyone;
    application.Application::OnEvent(&anyone);
    EXPECT_TRUE(journal.empty());

    RecordingMode menu("menu", &journal);
    RecordingMode race("race", &journal);
    EXPECT_EQ(application.SetMode(&menu), nullptr);
    EXPECT_EQ(application.SetMode(&race), &menu);
    EXPECT_EQ(application.GetMode(), &race);
    EXPECT_EQ(journal, (Journal{"menu.Activate", "menu.Deactivate", "race.Activate"}));

    journal.clear();
    NetworkEvent forMenu(nullptr, &menu, nullptr);
    NetworkEvent forRace(nullptr, &race, nullptr);
    application.Application::OnEvent(&forMenu);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(log.Contains("received networkevent for inactive mode"));

    application.Application::OnEvent(&forRace);
    application.Application::OnEvent(&anyone);
    EXPECT_EQ(journal, (Journal{"race.OnEvent Fm3.NetworkEvent", "race.OnEvent Fm3.Event"}));

    journal.clear();
    // Besides checking the last change, this detaches the local mode before it goes out of scope.
    EXPECT_EQ(application.SetMode(nullptr), &race);
    EXPECT_EQ(journal, (Journal{"race.Deactivate"}));
}

TEST_F(ApplicationTest, ConnectionNeedsTheNetworkLibraryAndAdStatisticsAreMadeOnce)
{
    // The network library is not linked into this program.
    EXPECT_EQ(application.Application::CreateConnection(), nullptr);
    EXPECT_EQ(application.GetEntryObject(), nullptr);
    // Made on the first request and kept, so the second call answers the same pointer; the
    // application holds on to it and the test deletes nothing.
    AdStatistics* statistics = application.GetAdStatistics();
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(application.GetAdStatistics(), statistics);
}
