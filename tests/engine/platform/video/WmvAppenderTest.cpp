/*
 * Drives WmvAppender from its inputs to the joined file and checks the result by its packets,
 * profile, header and duration. A test takes clips from the fixture's cache through AddClip, names
 * the result with Output and runs Append, which holds back standard output. ThreadLog gathers the
 * log lines meanwhile. WatchedAppender hands out a WatchedEngine and keeps a reference to it, so
 * that clocks and callback counts can still be read once Append has returned. The clip cache and
 * its folder are shared by the whole suite, while each test writes to a directory of its own.
 */
#include "engine/platform/TempDirectory.h"
#include "engine/platform/video/MediaTestSupport.h"
#include "engine/platform/video/WmvAppendEngine.h"
#include "engine/platform/video/WmvAppender.h"
#include "engine/platform/video/WmvClips.h"

#include "compat/media/MediaStreamConfig.h"
#include "compat/media/MediaText.h"
#include "engine/foundation/log/LogWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;
using WmvClips::Clip;

namespace
{

// Times here count units of 100 ns, so 400000 is 40 ms, the step between pictures at 25 a second.
constexpr std::uint64_t Second = 10000000;

bool Exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// The log lines ("category|message", line ends dropped) written while it
// lives, from any thread.
class ThreadLog
{
public:
    // The writer holds a reference to this object, so it is installed once the lock and the list
    // exist, and the destructor uninstalls it before they are destroyed. Two of these must not
    // overlap, because the destructor installs null and not the writer that was there before.
    ThreadLog() { LogWriter::Install(new Writer(*this)); }
    ~ThreadLog() { LogWriter::Install(nullptr); }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    // Works on the copy that Lines() returns, so the lock is not held while comparing. The whole
    // line has to match, category included.
    int Count(const std::string& line)
    {
        int count = 0;
        for (const std::string& each : Lines())
            count += each == line;
        return count;
    }
    std::string All()
    {
        std::string all;
        for (const std::string& line : Lines())
            all += line + "\n";
        return all;
    }

private:
    class Writer : public LogWriter
    {
    public:
        explicit Writer(ThreadLog& target) : log(target) {}
        // Runs on whichever thread logs. Line ends are cut first, then everything up to and
        // including the first bar: "x|video|Open failed" is stored as "video|Open failed". A line
        // without a bar is kept whole.
        void Write(const char16_t* line) override
        {
            std::string text;
            // UTF-16 units from 0x80 up become '?', so a surrogate pair leaves two of them.
            // Expected lines have to be plain ASCII to match.
            for (; *line; ++line)
                text += *line < 0x80 ? static_cast<char>(*line) : '?';
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            const std::string::size_type bar = text.find('|');
            // Taken after the text is built, so that logging threads wait for each other just
            // while the list grows.
            std::lock_guard<std::mutex> guard(log.lock);
            log.lines.push_back(bar == std::string::npos ? text : text.substr(bar + 1));
        }

    private:
        ThreadLog& log;
    };

    std::mutex lock;
    std::vector<std::string> lines;
};

// The packets of one stream of a file, their times in 100 ns.
std::vector<std::int64_t> TimesOf(const MediaTest::FileSummary& summary, int stream)
{
    // The order of the file is kept, which lets a test check that the times rise.
    std::vector<std::int64_t> times;
    for (const MediaTest::Packet& packet : summary.packets)
    {
        if (packet.stream == stream)
            times.push_back(packet.time);
    }
    return times;
}

// An engine that counts its callbacks and, when asked, breaks the stream map
// of one input.
class WatchedEngine : public WmvAppendEngine
{
public:
    // This and the two callbacks below count before handing on, so a call that the base class
    // answers with an error is counted as well.
    HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE type, std::uint8_t* value,
                     void* context) override
    {
        ++callbacks;
        return WmvAppendEngine::OnStatus(status, result, type, value, context);
    }
    HRESULT OnStreamSample(std::uint16_t stream, std::uint64_t time, std::uint64_t duration, std::uint32_t flags,
                           INSSBuffer* sample, void* context) override
    {
        ++callbacks;
        return WmvAppendEngine::OnStreamSample(stream, time, duration, flags, sample, context);
    }
    HRESULT OnTime(std::uint64_t time, void* context) override
    {
        ++callbacks;
        return WmvAppendEngine::OnTime(time, context);
    }

    // -1 matches no input index, so by default the map stays as the base made it.
    int breakInput = -1;
    // Atomic because callbacks may arrive on another thread than the one that reads the count.
    std::atomic<int> callbacks{0};

protected:
    HRESULT PrepareStreamMap(int input) override
    {
        // The base runs first, so the bad entry is written last and stays. With two streams the
        // entry overwritten is index 2, the first one of the map's second half. The base's result
        // is returned unchanged: the broken map shows up when samples are copied, not here.
        const HRESULT hr = WmvAppendEngine::PrepareStreamMap(input);
        // The first stream of the input becomes one the map does not know.
        if (input == breakInput)
            mStreamMap[mStreamCount] = 99;
        return hr;
    }
};

// An appender that keeps its engine for the test to look at.
class WatchedAppender : public WmvAppender
{
public:
    // Gives back the extra reference taken in CreateEngine. Until then the engine can be read,
    // even though Append has finished with it.
    ~WatchedAppender() override
    {
        if (engine != nullptr)
            engine->Release();
    }
    WatchedEngine* engine = nullptr;
    // Copied into the engine at its creation, so it has to be set before Append is called.
    int breakInput = -1;

protected:
    // Takes one more reference for the engine member, beside the one the caller gets. When asked
    // again it first releases the engine kept so far, so the member points at the latest one.
    WmvAppendEngine* CreateEngine() override
    {
        if (engine != nullptr)
            engine->Release();
        engine = new WatchedEngine();
        engine->breakInput = breakInput;
        engine->AddRef();
        return engine;
    }
};

// A test may also read a clip's file in the shared folder, but not before ClipBytes has been asked
// for that clip, since that call writes the file.
class WmvAppenderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { folder = MakeTempDirectory("appender"); }
    // The cached bytes stay in place until here, so the pointers given to AddMemory remain valid
    // throughout a test.
    static void TearDownTestSuite() { clips.clear(); }

    // The clips, each made once for the whole suite when first asked for.
    static const std::vector<std::uint8_t>& ClipBytes(const std::string& name)
    {
        // A std::map does not move its elements, so a reference returned earlier survives later
        // insertions. When Make fails, the empty result is cached too, and AddClip then fails for
        // that name in later tests as well.
        auto found = clips.find(name);
        if (found != clips.end())
            return found->second;
        Clip clip;
        if (name == "first")
        {
            // The last picture is number 129, at 5.16 s, so the clock ends at 6 s while the
            // duration is 5.2 s. This gap lets a test tell whether an offset came from the clock
            // or from the duration.
            clip.frames = 130; // 5.2 s
            clip.attributes = {{u"Title", u"Intro"}, {u"Description", u"The intro"}};
            clip.markers = {{u"start", 0}, {u"one", 1 * Second}};
            clip.scripts = {{u"URL", u"first", 1 * Second}};
        }
        else if (name == "second")
        {
            clip.frames = 250; // 10 s
            clip.attributes = {{u"Title", u"Race"}, {u"Rating", u"all"}};
            clip.scripts = {{u"TEXT", u"second", 25000000}};
        }
        else if (name == "whole")
        {
            clip.frames = 101; // the last picture at 4 s
        }
        else
        {
            // Any name not listed above ends here, so a misspelt one gives a clip like "third"
            // under its own key.
            clip.frames = 75; // 3 s
            clip.markers = {{u"end", 5000000}};
            clip.scripts = {{u"URL", u"third", 0}};
        }
        return clips[name] = WmvClips::Make(clip, folder + "/" + name + ".wmv");
    }

    void SetUp() override
    {
        directory = MakeTempDirectory("append");
        ASSERT_FALSE(directory.empty());
    }
    // Runs after the locals of the test body are gone, so an appender's destructor has had its
    // chance to bring the count back to zero, after a failed append too.
    void TearDown() override { EXPECT_EQ(ComEntryCount(), 0); }

    // A failed assertion leaves just this helper, not the calling test, which then goes on with
    // one input fewer.
    static void AddClip(WmvAppender& appender, const char* name)
    {
        const std::vector<std::uint8_t>& bytes = ClipBytes(name);
        ASSERT_FALSE(bytes.empty()) << name;
        appender.AddMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    std::string Output(WmvAppender& appender, const char* name = "joined.wmv")
    {
        const std::string path = directory + "/" + name;
        appender.SetOutputFileName(MediaTextFromUtf8(path.c_str()).c_str());
        return path;
    }
    // Appends quietly (the matching prints on the standard output).
    static bool Append(WmvAppender& appender, std::string* printed = nullptr)
    {
        // Google Test allows one capture of standard output at a time. WmvClips::Make captures as
        // well, so the clips have to be made before this point.
        testing::internal::CaptureStdout();
        const bool done = appender.Append();
        const std::string text = testing::internal::GetCapturedStdout();
        if (printed != nullptr)
            *printed = text;
        return done;
    }

    static inline std::string folder;
    static inline std::map<std::string, std::vector<std::uint8_t>> clips;
    std::string directory;
};

TEST_F(WmvAppenderTest, OneInputIsCopiedWithEveryBufferWindowDoubled)
{
    WmvAppender appender;
    AddClip(appender, "third");
    const std::string output = Output(appender);
    ASSERT_TRUE(Append(appender));

    // The file is there because AddClip had the clip made in the shared folder.
    const std::string input = folder + "/third.wmv";
    const MediaTest::FileSummary before = MediaTest::ReadPackets(input);
    const MediaTest::FileSummary after = MediaTest::ReadPackets(output);
    EXPECT_EQ(after.codecs, before.codecs);
    ASSERT_EQ(after.packets.size(), before.packets.size());
    // Stream 0 holds the video and stream 1 the audio.
    for (int stream = 0; stream < 2; ++stream)
        EXPECT_EQ(TimesOf(after, stream), TimesOf(before, stream)) << stream;

    // Both start as null because ReadHeader leaves them untouched when the file cannot be opened.
    // Like the headers, they carry references that the test has to release.
    IWMProfile* inputProfile = nullptr;
    IWMProfile* outputProfile = nullptr;
    IWMHeaderInfo3* inputHeader = WmvClips::ReadHeader(input, &inputProfile);
    IWMHeaderInfo3* outputHeader = WmvClips::ReadHeader(output, &outputProfile);
    ASSERT_NE(inputProfile, nullptr);
    ASSERT_NE(outputProfile, nullptr);
    std::uint32_t count = 0;
    ASSERT_EQ(inputProfile->GetStreamCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        IWMStreamConfig* in = nullptr;
        IWMStreamConfig* out = nullptr;
        ASSERT_EQ(inputProfile->GetStream(i, &in), S_OK);
        ASSERT_EQ(outputProfile->GetStream(i, &out), S_OK);
        std::uint32_t inWindow = 0, outWindow = 0;
        in->GetBufferWindow(&inWindow);
        out->GetBufferWindow(&outWindow);
        EXPECT_GT(inWindow, 0u);
        EXPECT_EQ(outWindow, 2 * inWindow) << i;
        in->Release();
        out->Release();
    }
    // The one input's markers and scripts, unmoved.
    ASSERT_EQ(WmvClips::Markers(outputHeader).size(), 1u);
    EXPECT_EQ(WmvClips::Markers(outputHeader)[0].time, 5000000u);
    ASSERT_EQ(WmvClips::Scripts(outputHeader).size(), 1u);
    EXPECT_EQ(WmvClips::Scripts(outputHeader)[0].command, u"third");
    inputProfile->Release();
    outputProfile->Release();
    inputHeader->Release();
    outputHeader->Release();
}

TEST_F(WmvAppenderTest, ThreeInputsFollowEachOtherByTheirFinalClocks)
{
    WatchedAppender appender;
    AddClip(appender, "first");
    AddClip(appender, "second");
    AddClip(appender, "third");
    // A fourth input of either kind is ignored.
    AddClip(appender, "first");
    appender.AddFile(MediaTextFromUtf8((folder + "/first.wmv").c_str()).c_str());
    // Three inputs are the limit: neither the extra memory clip nor the extra file changes the
    // count.
    EXPECT_EQ(appender.GetInputCount(), 3);
    const std::string output = Output(appender);
    ThreadLog log;
    ASSERT_TRUE(Append(appender)) << log.All();
    EXPECT_TRUE(log.Lines().empty()) << log.All();

    // The final clocks: whole seconds past each input's last sample.
    ASSERT_NE(appender.engine, nullptr);
    // The last pictures lie at 5.16 s, 9.96 s and 2.96 s, which gives 6, 10 and 3.
    EXPECT_EQ(appender.engine->Clock(0), 6 * Second);
    EXPECT_EQ(appender.engine->Clock(1), 10 * Second);
    EXPECT_EQ(appender.engine->Clock(2), 3 * Second);

    // Video frames every 40 ms, the second input's from 6 s, the third's from 16 s.
    const MediaTest::FileSummary summary = MediaTest::ReadPackets(output);
    const std::vector<std::int64_t> video = TimesOf(summary, 0);
    ASSERT_EQ(video.size(), 130u + 250u + 75u);
    std::vector<std::int64_t> expected;
    for (int n = 0; n < 130; ++n)
        expected.push_back(n * 400000);
    // An input starts at the sum of the clocks before it: 0, then 6 s, then 6 + 10 = 16 s. The
    // picture after the one at 5.16 s therefore comes at 6 s and not at 5.2 s.
    for (int n = 0; n < 250; ++n)
        expected.push_back(6 * static_cast<std::int64_t>(Second) + n * 400000);
    for (int n = 0; n < 75; ++n)
        expected.push_back(16 * static_cast<std::int64_t>(Second) + n * 400000);
    EXPECT_EQ(video, expected);
    // The audio of each input lies within its part.
    std::size_t audioPackets = 0;
    for (const char* name : {"first", "second", "third"})
        audioPackets += TimesOf(MediaTest::ReadPackets(folder + "/" + name + ".wmv"), 1).size();
    // Equal totals show that the joins neither lose nor add audio packets.
    EXPECT_EQ(TimesOf(summary, 1).size(), audioPackets);

    IWMHeaderInfo3* header = WmvClips::ReadHeader(output);
    ASSERT_NE(header, nullptr);
    // The first input's attributes only; the second's "Rating" is not taken.
    EXPECT_EQ(WmvClips::TextAttribute(header, u"Title"), u"Intro");
    EXPECT_EQ(WmvClips::TextAttribute(header, u"Description"), u"The intro");
    EXPECT_EQ(WmvClips::TextAttribute(header, u"Author"), u"Zandoria");
    EXPECT_EQ(WmvClips::TextAttribute(header, u"Rating"), u"<none>");
    // Markers of all three, moved like the samples; the second input has
    // none and still moves the third's.
    const std::vector<WmvClips::Marker> markers = WmvClips::Markers(header);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].name, u"start");
    EXPECT_EQ(markers[0].time, 0u);
    EXPECT_EQ(markers[1].name, u"one");
    EXPECT_EQ(markers[1].time, 1 * Second);
    EXPECT_EQ(markers[2].name, u"end");
    // 0.5 s within the third clip plus the clocks of 6 s and 10 s before it makes 16.5 s.
    EXPECT_EQ(markers[2].time, 16 * Second + 5000000);
    // Scripts of the first two only, the second's moved by the first's
    // "Duration" (5.2 s).
    const std::vector<WmvClips::Script> scripts = WmvClips::Scripts(header);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].command, u"first");
    EXPECT_EQ(scripts[0].time, 1 * Second);
    EXPECT_EQ(scripts[1].type, u"TEXT");
    EXPECT_EQ(scripts[1].command, u"second");
    // 5.2 s + 2.5 s = 7.7 s. Moved by the clock, as the markers are, the script would lie at 8.5
    // s.
    EXPECT_EQ(scripts[1].time, 52000000u + 25000000u);
    header->Release();

    const std::string probe = MediaTest::Probe(output);
    const std::size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Parsing starts after the nine characters of "duration=". The clocks add up to 6 + 10 + 3 =
    // 19 s, and a tenth of a second of difference is allowed.
    EXPECT_NEAR(std::atof(probe.c_str() + at + 9), 19.0, 0.1) << probe;
}

// An input whose last picture lies on a whole second ends with its clock
// there: the next input's first picture comes at the same time. The joined
// file still holds every picture, each later than the one before.
TEST_F(WmvAppenderTest, AnInputEndingOnAWholeSecondIsFollowedWithoutTwoSamplesAtOneTime)
{
    WatchedAppender appender;
    AddClip(appender, "whole");
    AddClip(appender, "third");
    const std::string output = Output(appender);
    ThreadLog log;
    ASSERT_TRUE(Append(appender)) << log.All();
    EXPECT_TRUE(log.Lines().empty()) << log.All();
    ASSERT_NE(appender.engine, nullptr);
    // Picture 100 lies at 100 x 40 ms, exactly 4 s, and a whole second is not raised to the next
    // one.
    EXPECT_EQ(appender.engine->Clock(0), 4 * Second);

    const MediaTest::FileSummary summary = MediaTest::ReadPackets(output);
    for (int stream = 0; stream < 2; ++stream)
    {
        const std::vector<std::int64_t> times = TimesOf(summary, stream);
        ASSERT_FALSE(times.empty()) << stream;
        // The comparison is strict for audio and video alike: two packets of one stream at the
        // same time fail the test.
        for (std::size_t i = 1; i < times.size(); ++i)
            ASSERT_GT(times[i], times[i - 1]) << "stream " << stream << ", packet " << i;
    }
    const std::vector<std::int64_t> video = TimesOf(summary, 0);
    ASSERT_EQ(video.size(), 101u + 75u);
    // Indices 0 to 100 belong to the first input, and 101 is the first picture of the second. It
    // would fall on 4 s too and is moved by 10000 units, 1 ms. Index 102 is at 4.04 s, so the
    // shift does not carry over.
    EXPECT_EQ(video[100], 4 * static_cast<std::int64_t>(Second));
    // The next input's first picture a millisecond later, the rest on time.
    EXPECT_EQ(video[101], 4 * static_cast<std::int64_t>(Second) + 10000);
    EXPECT_EQ(video[102], 4 * static_cast<std::int64_t>(Second) + 400000);
}

TEST_F(WmvAppenderTest, TheSecondInputsScriptsMoveByTheFirstInputsDuration)
{
    // A script at 2.5 s in the second input after a first of 10 s: 12.5 s.
    WmvAppender appender;
    AddClip(appender, "second");
    AddClip(appender, "third");
    const std::string output = Output(appender);
    ASSERT_TRUE(Append(appender));
    IWMHeaderInfo3* header = WmvClips::ReadHeader(output);
    ASSERT_NE(header, nullptr);
    const std::vector<WmvClips::Script> scripts = WmvClips::Scripts(header);
    ASSERT_EQ(scripts.size(), 2u);
    // The first input's script keeps its 2.5 s, and the script at 0 in "third" lands at 0 + 10 s.
    // Clock and duration are both 10 s for this first input; the test with three inputs tells the
    // two apart.
    EXPECT_EQ(scripts[0].time, 25000000u);
    EXPECT_EQ(scripts[1].command, u"third");
    EXPECT_EQ(scripts[1].time, 100000000u);
    // The first input's "Rating" is taken.
    EXPECT_EQ(WmvClips::TextAttribute(header, u"Rating"), u"all");
    header->Release();
}

TEST_F(WmvAppenderTest, AMissingOrUnreadableInputFailsTheAppend)
{
    const std::string missing = directory + "/missing.wmv";
    const std::vector<std::uint8_t> garbage(4096, 0x5A);
    struct Case
    {
        const char* what;
        bool missingFirst;
        bool garbageSecond;
        std::string line;
    };
    const Case cases[] = {
        {"missing file first", true, false,
         "video|Could not open first input file " + missing + " (hr=0x80070057)."},
        {"garbage in memory second", false, true, "video|Open failed for first file (memory) (hr=0x80004005)."},
    };
    for (const Case& c : cases)
    {
        WmvAppender appender;
        if (c.missingFirst)
            appender.AddFile(MediaTextFromUtf8(missing.c_str()).c_str());
        AddClip(appender, "third");
        if (c.garbageSecond)
            appender.AddMemory(garbage.data(), static_cast<std::int32_t>(garbage.size()));
        // Adding an input does not check it, so the missing file and the garbage both count. The
        // failure comes from Append.
        EXPECT_EQ(appender.GetInputCount(), 2) << c.what;
        const std::string output = Output(appender);
        // Made anew for each case, so the count below covers this one append.
        ThreadLog log;
        EXPECT_FALSE(Append(appender)) << c.what;
        EXPECT_EQ(log.Count(c.line), 1) << c.what << "\n" << log.All();
        EXPECT_FALSE(Exists(output)) << c.what;
    }
}

TEST_F(WmvAppenderTest, StreamsDifferingInBitRateMatchOnlyWhenVariable)
{
    for (const bool variable : {true, false})
    {
        Clip fast;
        fast.bitRate = 400000;
        fast.variableBitRate = variable;
        Clip slow = fast;
        slow.bitRate = 200000;
        // These clips bypass the cache, and the second round writes over the files of the first.
        // The vectors are declared before the appender and so outlive it.
        const std::vector<std::uint8_t> one = WmvClips::Make(fast, directory + "/fast.wmv");
        const std::vector<std::uint8_t> two = WmvClips::Make(slow, directory + "/slow.wmv");
        ASSERT_FALSE(one.empty());
        ASSERT_FALSE(two.empty());
        WmvAppender appender;
        appender.AddMemory(one.data(), static_cast<std::int32_t>(one.size()));
        appender.AddMemory(two.data(), static_cast<std::int32_t>(two.size()));
        // The names differ so that the file left by the variable round cannot be taken for output
        // of the constant one.
        const std::string output = Output(appender, variable ? "variable.wmv" : "constant.wmv");
        std::string printed;
        EXPECT_EQ(Append(appender, &printed), variable);
        EXPECT_EQ(Exists(output), variable);
        EXPECT_EQ(printed, variable ? "" : "Mismatch in Media types of both the Streams.\n");
        if (variable)
        {
            // Both clips have the default 25 frames, so a complete join holds 50.
            EXPECT_EQ(TimesOf(MediaTest::ReadPackets(output), 0).size(), 50u);
        }
    }
}

TEST_F(WmvAppenderTest, AStreamTheMapDoesNotKnowEndsThatInputsCopy)
{
    WatchedAppender appender;
    // Index 1 is the second clip, so the first is copied with an intact map and the failure comes
    // partway through the join.
    appender.breakInput = 1;
    AddClip(appender, "third");
    AddClip(appender, "third");
    Output(appender);
    ThreadLog log;
    EXPECT_FALSE(Append(appender));
    // Several samples may fail before the copy ends, so one or more of these lines will do, while
    // the line for the whole input has to come exactly once.
    EXPECT_GE(log.Count("video|Error in WriteStreamSample (hr=0x8000ffff)."), 1) << log.All();
    EXPECT_EQ(log.Count("video|Stream copying failed for the first file (hr=0x8000ffff)."), 1) << log.All();
}

TEST_F(WmvAppenderTest, NoCallbackRunsAfterAppendReturns)
{
    // Over many appends, good and failing, under ThreadSanitizer as well.
    for (int round = 0; round < 12; ++round)
    {
        WatchedAppender appender;
        // Rounds 2, 5, 8 and 11 ask for a broken map, but an input 1 exists just in the odd
        // rounds. So 5 and 11 are the failing ones, and 2 and 8 run like the good rounds.
        appender.breakInput = round % 3 == 2 ? 1 : -1;
        AddClip(appender, "third");
        if (round % 2 == 1)
            AddClip(appender, "third");
        Output(appender, "round.wmv");
        Append(appender);
        ASSERT_NE(appender.engine, nullptr);
        const int seen = appender.engine->callbacks.load();
        EXPECT_GT(seen, 0);
        // Gives a late callback time to arrive before the count is compared. The engine can still
        // be read because the appender holds its own reference.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(appender.engine->callbacks.load(), seen) << round;
    }
}

} // namespace
