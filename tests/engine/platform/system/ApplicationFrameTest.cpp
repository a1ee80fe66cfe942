// One frame of the application with the platform's clock check, and the
// machine's settings it loads.

#include "engine/foundation/LineCapture.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/RecordingRenderer.h"

#include "compat/os/Clock.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/foundation/log/StatisticsValue.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/time/TimeValidator.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// The clocks the validator reads: a counter in milliseconds and the UTC time
// of day.
std::int64_t counterMilliseconds = 0;
// Counted from midnight: 43200000 is 12:00:00.000.
std::int64_t wallMilliseconds = 0;

std::int64_t TestCounter()
{
    return counterMilliseconds;
}

// Splits the time of day into its fields, so 43211000 becomes 12:00:11.000. The date is fixed,
// which means that passing midnight shows up only as a smaller time of day, never as a later date.
UtcTime TestUtc()
{
    const std::int64_t ms = wallMilliseconds;
    UtcTime time{2026, 12, 14, 0, 0, 0};
    time.hour = static_cast<int>(ms / 3600000);
    time.minute = static_cast<int>(ms / 60000 % 60);
    time.second = static_cast<int>(ms / 1000 % 60);
    time.millisecond = static_cast<int>(ms % 1000);
    return time;
}

// Puts the test clocks in place for its lifetime and takes them out again at the end. The values
// are globals, so objects that overlap share them: the latest constructor or Set decides what
// every reader sees.
class TestClocks
{
public:
    TestClocks(std::int64_t counter, std::int64_t wall)
    {
        // The values come before the sources, so the first reading through a source already gives
        // the requested start.
        Set(counter, wall);
        // 1000 ticks a second makes one tick of the counter one millisecond.
        SetPerformanceCounterSource(&TestCounter, 1000);
        SetUtcTimeSource(&TestUtc);
    }
    ~TestClocks()
    {
        SetPerformanceCounterSource(nullptr, 0);
        SetUtcTimeSource(nullptr);
    }
    void Set(std::int64_t counter, std::int64_t wall)
    {
        counterMilliseconds = counter;
        wallMilliseconds = wall;
    }
};

// Half a day from midnight on either side, so the offsets of a few seconds that the tests add stay
// within the same day.
constexpr std::int64_t Noon = 12 * 3600000;

// Each service of the frame writes its step into the journal.
class FrameChannel : public NetworkClientInterface
{
public:
    explicit FrameChannel(Journal* journal) : journal(journal) {}
    void DetectProxy() override {}
    void Update() override { journal->push_back("network:request"); }

private:
    Journal* journal;
};

class FrameConnection : public MmxConnectionInterface
{
public:
    explicit FrameConnection(Journal* journal) : journal(journal) {}
    // The time is not written down; of the services here only the sound records the time it is
    // given.
    void Update(double) override { journal->push_back("network:connection"); }

private:
    Journal* journal;
};

class FrameGui : public JournalGuiSystem
{
public:
    // Two journals: the base class gets the one for deletions, the frame's steps go to the other,
    // so the tests can compare the steps exactly.
    FrameGui(Journal* deletions, Journal* journal) : JournalGuiSystem(deletions), journal(journal) {}
    void Update(double) override { journal->push_back("guiupdate"); }

private:
    Journal* journal;
};

class FrameSound : public SoundRenderer
{
public:
    explicit FrameSound(Journal* journal) : journal(journal) {}
    // std::to_string writes six decimals, hence entries such as "soundupdate 0.250000" for 0.25.
    void Update(double time) override { journal->push_back("soundupdate " + std::to_string(time)); }

private:
    Journal* journal;
};

// Stands in for the texture step of a frame. It reaches the frame through the renderer, which
// Start gives it to, not through AdoptServices.
class FrameTextures : public TextureManager
{
public:
    explicit FrameTextures(Journal* journal) : journal(journal) {}
    void LoadTexture() override { journal->push_back("textureprepare"); }

private:
    Journal* journal;
};

class FrameRenderer : public RecordingRenderer
{
public:
    explicit FrameRenderer(Journal* journal) : journal(journal) {}
    void ClearBuffers() override { journal->push_back("clearbuffers"); }
    void DisplayBackBuffer() override { journal->push_back("displaybackbuffer"); }

private:
    Journal* journal;
};

class FrameMode : public Mode
{
public:
    explicit FrameMode(Journal* journal) : journal(journal) {}
    void Update(double) override { journal->push_back("modeupdate"); }
    void Draw() override { journal->push_back("modedraw"); }

private:
    Journal* journal;
};

// A running system that owns the frame's services and can be minimised.
class FrameSystem : public TestSystem
{
public:
    FrameSystem(Journal* deletions, Journal* journal) : TestSystem(deletions), journal(journal) {}

    bool minimized = false;

    // Replaces (and deletes) the services the system had.
    void AdoptServices(NetworkClientInterface* channel, MmxConnectionInterface* connection,
                       GuiSystemInterface* gui, SoundRenderer* sound)
    {
        // Deleting null does nothing, so a service may be absent before or after the call. The
        // pointers must come from new, because a further call deletes them, and must not be the
        // ones already held, which would be deleted and then stored again.
        delete mpRequestChannel;
        delete mpConnection;
        delete mpGuiSystem;
        delete mpSoundRenderer;
        mpRequestChannel = channel;
        mpConnection = connection;
        mpGuiSystem = gui;
        mpSoundRenderer = sound;
    }
    bool IsMinimized() override { return minimized; }
    // Records the request instead of waiting, so a minimised frame costs the test no time and its
    // length can be checked.
    void Sleep(int milliseconds) override { journal->push_back("Sleep " + std::to_string(milliseconds)); }

private:
    Journal* journal;
};

// Gives the names of the frame timer's sections in the order in which they are collected. The
// table is filled because the call asks for one; only the array is read.
std::vector<std::string> SectionNames(const Application& application)
{
    Array<StatisticsValue*> values;
    HashTable<String, StatisticsValue*> byName(128);
    application.GetFrameTimer()->CollectValues(values, byName);
    std::vector<std::string> names;
    for (int i = 0; i < values.GetQuantity(); ++i)
    {
        // The name is copied into a std::string before the value that holds it is deleted.
        names.push_back(values[i]->GetName().GetText());
        delete values[i];
    }
    return names;
}

// Runs an application on journalling doubles. Start brings the system up and swaps in the frame's
// services, each test then drives Update by hand, and TearDown takes things apart while the
// objects they refer to still exist.
class ApplicationFrameTest : public ::testing::Test
{
protected:
    void Start(bool withRenderer)
    {
        system = std::make_unique<FrameSystem>(&deletions, &journal);
        ASSERT_TRUE(system->Startup(new MemoryFileIO, commandLine, nullptr, nullptr, application.get()));
        // The services are swapped only after Startup, so the journal holds what these doubles do
        // in the frames that follow.
        system->AdoptServices(new FrameChannel(&journal), new FrameConnection(&journal),
                              new FrameGui(&deletions, &journal), new FrameSound(&journal));
        if (withRenderer)
        {
            renderer = std::make_unique<FrameRenderer>(&journal);
            textures = std::make_unique<FrameTextures>(&journal);
            renderer->SetTextureManager(textures.get());
            // The system gets a plain pointer while the fixture keeps the ownership. Without a
            // renderer this member is left as the system made it.
            system->renderer = renderer.get();
        }
        application->SetMode(&mode);
    }

    void TearDown() override
    {
        // The mode is declared after the application and so is destroyed before it; without this
        // the application would be left with a pointer to a dead mode.
        if (application)
            application->SetMode(nullptr);
        // The system goes first, while the application, the renderer and the journals it was given
        // are still alive.
        system.reset();
    }

    // The order of the members matters. The journals come first because the doubles keep pointers
    // to them, and members are destroyed in reverse order.
    Journal journal;
    Journal deletions;
    LineCapture log;
    // In place before the application is constructed, so a clock read during its construction
    // already gives 0 and noon.
    TestClocks clocks{0, Noon};
    CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    std::unique_ptr<TestApplication> application = std::make_unique<TestApplication>(&deletions);
    FrameMode mode{&journal};
    // Declared before the renderer that points to it, and therefore destroyed after it.
    std::unique_ptr<FrameTextures> textures;
    std::unique_ptr<FrameRenderer> renderer;
    std::unique_ptr<FrameSystem> system;
};

} // namespace

TEST_F(ApplicationFrameTest, FrameRunsItsSectionsInOrder)
{
    Start(true);
    // The two frames differ in length, so the running time of 0.75 after the second cannot be
    // mistaken for that frame's own 0.5.
    application->Update(0.25);
    application->Update(0.5);

    const Journal frame = {"network:request", "network:connection", "modeupdate",
                           "guiupdate",       "textureprepare",     "soundupdate 0.250000",
                           "clearbuffers",    "modedraw",           "displaybackbuffer"};
    // Nine steps a frame, so 18 entries. The second frame starts at index 9 and its sound step is
    // at 9 + 5 = 14.
    ASSERT_EQ(journal.size(), 2 * frame.size());
    EXPECT_EQ(Journal(journal.begin(), journal.begin() + frame.size()), frame);
    // The connection and the sound get the running time, the sum of the frames.
    EXPECT_EQ(journal[frame.size() + 5], "soundupdate 0.750000");
    EXPECT_DOUBLE_EQ(application->GetTime(), 0.75);

    // Ten names for nine steps: the request and the connection share the section "network", while
    // "TotalElapsed" and "timevalidation" have no step in the journal.
    EXPECT_EQ(SectionNames(*application),
              (std::vector<std::string>{"TotalElapsed", "network", "modeupdate", "guiupdate",
                                        "textureprepare", "soundupdate", "clearbuffers", "modedraw",
                                        "displaybackbuffer", "timevalidation"}));
    StatisticsValue* total = application->GetFrameTimer()->GetTotalElapsed();
    // One entry for each frame. The sum is made of the frame times given to Update, 0.25 + 0.5,
    // since the test clocks stand still here.
    EXPECT_EQ(total->GetCount(), 2);
    EXPECT_DOUBLE_EQ(total->GetSum(), 0.75);
}

TEST_F(ApplicationFrameTest, MinimisedFrameOnlyPollsTheNetworkAndTheSound)
{
    Start(true);
    system->minimized = true;
    application->Update(0.5);

    // The network and the sound go on, the latter with the running time, and the frame then asks
    // for a sleep of 10 ms. Neither the mode, the GUI nor any drawing is reached.
    EXPECT_EQ(journal,
              (Journal{"network:request", "network:connection", "soundupdate 0.500000", "Sleep 10"}));
    // "timevalidation" is missing too: this frame does not check the clock.
    EXPECT_EQ(SectionNames(*application),
              (std::vector<std::string>{"TotalElapsed", "network", "soundupdate"}));

    // Restored, the next frame is whole again.
    journal.clear();
    system->minimized = false;
    application->Update(0.5);
    // The journal was cleared, so these are the nine steps of a single full frame.
    EXPECT_EQ(journal.size(), 9u);
}

TEST_F(ApplicationFrameTest, FrameWithoutRendererOrServicesStillRuns)
{
    Start(false);
    // Takes out the doubles that Start put in, leaving all four services null.
    system->AdoptServices(nullptr, nullptr, nullptr, nullptr);
    application->Update(0.1);
    // A step whose service or renderer is missing is skipped without an error. The mode is still
    // updated and even drawn, though there is no renderer.
    EXPECT_EQ(journal, (Journal{"modeupdate", "modedraw"}));
}

// Follows the application's count of failed time checks: a failure adds one, a pass takes one
// back, and a frame without a check leaves it alone. The run ends when the count reaches two.
TEST_F(ApplicationFrameTest, RepeatedFailedTimeChecksEndTheRun)
{
    Start(false);
    struct Step
    {
        // Like the wall time, absolute since the start and not a step from the row before.
        std::int64_t counter;
        std::int64_t wall; // since noon
        int failures;
    };
    // The clock is checked at most every 10 s and may run 5 % ahead of the
    // counter since the start.
    const Step steps[] = {
        {10000, 11000, 1}, // 1000 ms ahead of 11000: fails
        {21000, 21000, 0}, // in step: passes, taking one failure back
        {31000, 33000, 1}, // 2000 ms ahead of 33000: fails
        {35000, 38000, 1}, // within 10 s of the last check: not checked, no pass
    };
    for (const Step& step : steps)
    {
        clocks.Set(step.counter, Noon + step.wall);
        // The frame is only 0.01 s long while the clocks jump by seconds: the interval between
        // checks follows the clocks, not the sum of the frame times.
        application->Update(0.01);
        EXPECT_EQ(application->GetTimeFailures(), step.failures) << step.wall;
    }
    // The count has been at 1 twice by now, but the pass in between kept it from reaching 2.
    EXPECT_EQ(system->quits, 0);
    EXPECT_EQ(system->GetPendingError().GetLength(), 0);

    // A second failure in a row shuts the run down with the validator's text.
    clocks.Set(41000, Noon + 45000);
    // The last check was at 31000 and 33000, so the counter has moved on by 10 s and the wall
    // clock by 12 s: a check is due. The wall clock is 4000 ms ahead, far more than 5 %.
    application->Update(0.01);
    EXPECT_EQ(application->GetTimeFailures(), 2);
    EXPECT_EQ(system->quits, 1);
    // The text reaches the system as the pending error, which was still empty before this frame.
    EXPECT_EQ(system->GetPendingError(), String("asynchronous time base detected"));
    EXPECT_TRUE(log.Contains("asynchronous time base detected"));
    EXPECT_TRUE(log.Contains("System::Shutdown() Error 1: asynchronous time base detected"));
}

// Only a wall clock that runs ahead is a failure. With 10000 ms on the counter and a tolerance of
// 0.05 the limit is 500 ms: 10500 still passes and 10600 does not. A counter that is ahead passes
// with a message of its own.
TEST(TimeValidator, ComparesTheWallClockWithTheCounter)
{
    struct Case
    {
        const char* what;
        std::int64_t counter; // ms since the start
        std::int64_t wall;    // ms of the UTC day
        bool result;
        const char* message;
    };
    const Case cases[] = {
        {"within the interval", 9999, Noon + 9999, true, "no check performed"},
        {"in step", 10000, Noon + 10000, true, "time check ok"},
        {"wall ahead by the tolerance", 10000, Noon + 10500, true, "time check ok"},
        {"wall ahead beyond the tolerance", 10000, Noon + 10600, false, "asynchronous time base detected"},
        {"counter ahead", 20000, Noon + 10000, true,
         "game time proceeding faster than system time, ignoring"},
    };
    for (const Case& c : cases)
    {
        // Sets both clocks back to the start for each case. It has to come before the validators,
        // which take their starting point when they are constructed.
        TestClocks clocks(0, Noon);
        TimeValidator validator(10000);
        // Made before the clocks move, so both validators measure from the same start and must
        // agree.
        TimeValidator quiet(10000);
        EXPECT_STREQ(quiet.GetMessage(), "");
        clocks.Set(c.counter, c.wall);
        String message;
        EXPECT_EQ(validator.Check(0.05f, &message), c.result) << c.what;
        EXPECT_EQ(message, String(c.message)) << c.what;
        // The text is kept without a string to write it to, as the frame asks.
        EXPECT_EQ(quiet.Check(0.05f, nullptr), c.result) << c.what;
        EXPECT_STREQ(quiet.GetMessage(), c.message) << c.what;
    }
}

TEST(TimeValidator, ChecksAtMostOncePerIntervalAndSurvivesMidnight)
{
    TestClocks clocks(0, Noon);
    TimeValidator validator(10000);

    clocks.Set(10000, Noon + 12000);
    // 12000 ms against 10000 ms is beyond 5 %, so this check takes place and fails.
    EXPECT_FALSE(validator.Check(0.05f, nullptr));
    // Measured from the last check, not from the start.
    clocks.Set(15000, Noon + 19000);
    String message;
    // Only 7 s of wall time since the last check, although 19 s since the start. The clocks are
    // 4000 ms apart, which would fail if they were compared, but a skipped check returns true.
    EXPECT_TRUE(validator.Check(0.05f, &message));
    EXPECT_EQ(message, String("no check performed"));

    // Started just before midnight, checked after it: the day changed.
    const std::int64_t lateEvening = 24 * 3600000 - 5000;
    // 23:59:55. The new object overwrites the values shared with the first one.
    TestClocks late(0, lateEvening);
    TimeValidator overnight(10000);
    // 20 s later the time of day is 00:00:15, a smaller number than at the start. The clocks
    // agree, yet the two times of day cannot be subtracted in a useful way.
    late.Set(20000, 15000);
    EXPECT_TRUE(overnight.Check(0.05f, &message));
    EXPECT_EQ(message, String("no check performed"));
    // Check returns true both for a pass and for a skipped check; this tells the two apart.
    EXPECT_FALSE(overnight.HasCompared());

    // A validator started at 00:00:00.000 counts as never checked: its first
    // check runs at once.
    TestClocks midnight(0, 0);
    TimeValidator fromZero(10000);
    // Only 1 s after the start, far less than the interval of 10 s, and still compared.
    midnight.Set(1000, 1000);
    EXPECT_TRUE(fromZero.Check(0.05f, &message));
    EXPECT_EQ(message, String("time check ok"));
    EXPECT_TRUE(fromZero.HasCompared());
}

TEST_F(ApplicationFrameTest, LoadSystemConfigReadsOrCreatesTheFile)
{
    const std::string directory = MakeTempDirectory("systemconfig");
    ASSERT_FALSE(directory.empty());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // LoadSystemConfig takes no path and works in the current directory, so the test moves to an
    // empty one of its own.
    ASSERT_EQ(chdir(directory.c_str()), 0);

    // No file: a new empty document of that name.
    EXPECT_TRUE(application->LoadSystemConfig());
    EXPECT_TRUE(application->IsNewSystemConfig());
    SystemConfig* created = application->GetSystemConfig();
    ASSERT_NE(created, nullptr);
    ASSERT_NE(created->GetDocument(), nullptr);
    // A TinyXML document's value is its file name.
    EXPECT_STREQ(created->GetDocument()->Value(), "SystemConfig.xml");
    // The merge gives the new document its "systemconfig" element.
    ASSERT_NE(created->GetDocument()->FirstChildElement(), nullptr);
    EXPECT_STREQ(created->GetDocument()->FirstChildElement()->Value(), "systemconfig");
    EXPECT_EQ(created->GetDocument()->FirstChildElement()->NextSiblingElement(), nullptr);
    EXPECT_EQ(created->GetDefaults(), nullptr);

    // A file: parsed as it is, and the earlier configuration is replaced.
    std::FILE* file = std::fopen("SystemConfig.xml", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>", file);
    std::fclose(file);
    // A second application, because the first one keeps the flag of its own first load.
    TestApplication reading(&deletions);
    EXPECT_TRUE(reading.LoadSystemConfig());
    EXPECT_FALSE(reading.IsNewSystemConfig());
    ASSERT_NE(reading.GetSystemConfig(), nullptr);
    TiXmlElement* root = reading.GetSystemConfig()->GetDocument()->FirstChildElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "systemconfig");
    // The first application loads again, now that the file exists.
    EXPECT_TRUE(application->LoadSystemConfig());
    EXPECT_NE(application->GetSystemConfig()->GetDocument()->FirstChildElement(), nullptr);
    // The flag tells of the first load.
    EXPECT_TRUE(application->IsNewSystemConfig());

    // A damaged file counts as none (of this one only its root is whole).
    file = std::fopen("SystemConfig.xml", "wb");
    ASSERT_NE(file, nullptr);
    // Cut off in the middle of a tag, so parsing fails.
    std::fputs("<systemconfig><attribute", file);
    std::fclose(file);
    TestApplication damaged(&deletions);
    EXPECT_TRUE(damaged.LoadSystemConfig());
    EXPECT_TRUE(damaged.IsNewSystemConfig());
    // It is kept aside, where saving the new one does not reach it.
    ASSERT_TRUE(damaged.GetSystemConfig()->Save());
    // Opened after the save, so it shows that the damaged text survived the writing of the new
    // file.
    std::FILE* kept = std::fopen("SystemConfig.xml.bad-1", "rb");
    ASSERT_NE(kept, nullptr);
    char text[64] = {};
    // 14 characters of "<systemconfig>" and 10 of "<attribute". One byte of the zeroed buffer is
    // left unread, so the text stays terminated.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, kept), 24u);
    std::fclose(kept);
    EXPECT_STREQ(text, "<systemconfig><attribute");

    // The current directory belongs to the whole process, so later tests would otherwise run in
    // the temporary one.
    ASSERT_EQ(chdir(previous), 0);
}
