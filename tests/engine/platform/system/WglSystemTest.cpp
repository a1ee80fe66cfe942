// The OpenGL system kind: its graphics check on a device the test makes up,
// and its frame loop on a window of the tests' private X server.

#include "RenderHarness.h"
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/os/Pipe.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/GetStatCommand.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/Statistics.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/platform/system/GlDeviceProbe.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/platform/system/WglSystem.h"
#include "engine/platform/watchdog/WinWatchdogStub.h"
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/WglRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// A device of 24 depth bits, 8 stencil bits, 8 bits a colour channel, no
// accumulation buffer, 4 texture units and textures up to 2048, OpenGL 2.0;
// each case changes what it needs.
class FakeProbe : public GlDeviceProbe
{
public:
    // When false, CheckDevice stops at its first question: the report then names only the missing
    // device, and no texture is tried.
    bool ready = true;
    bool multitexture = true;
    // Keyed by the GL name that GetInteger is asked for. A case overwrites one entry and leaves
    // the others sufficient, so a failing check can be traced to that entry.
    std::map<unsigned int, int> integers = {
        {GL_RED_BITS, 8},        {GL_GREEN_BITS, 8},       {GL_BLUE_BITS, 8},        {GL_ALPHA_BITS, 8},
        {GL_DEPTH_BITS, 24},     {GL_STENCIL_BITS, 8},     {GL_ACCUM_RED_BITS, 0},   {GL_ACCUM_GREEN_BITS, 0},
        {GL_ACCUM_BLUE_BITS, 0}, {GL_ACCUM_ALPHA_BITS, 0}, {GL_MAX_TEXTURE_UNITS, 4}, {GL_MAX_TEXTURE_SIZE, 2048},
    };
    // The size and format refused with GL_INVALID_VALUE; none when 0.
    int refusedFormat = 0;
    // Format, width and height must all match for a refusal. With the defaults of 0 nothing is
    // refused, since each size the check tries is at least 32.
    int refusedWidth = 0;
    int refusedHeight = 0;
    // Level 3 gets the plain "Advanced rendering features" line. Levels 2 and 1 still pass with a
    // remark about fallbacks, and 0 fails the check.
    int capability = 3;
    int major = 2;
    int minor = 0;
    // One entry for each TryTexture call, in call order and written as width x height / format,
    // for example "256x32/6406". Refused attempts are entered too.
    std::vector<std::string> tried;

    bool IsReady() override { return ready; }
    int GetInteger(unsigned int name) override
    {
        // A name missing from the map reads as 0, which the check takes as "not available". Using
        // find keeps a query from adding entries to the map.
        const auto found = integers.find(name);
        return found == integers.end() ? 0 : found->second;
    }
    bool HasMultitexture() override { return multitexture; }
    unsigned int TryTexture(int format, int width, int height) override
    {
        // The record is made before the refusal is decided, so the last entry of a failed format
        // test is the texture that was refused.
        tried.push_back(std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(format));
        return format == refusedFormat && width == refusedWidth && height == refusedHeight ? GL_INVALID_VALUE : 0;
    }
    int GetCapabilityLevel() override { return capability; }
    int GetMajorVersion() override { return major; }
    int GetMinorVersion() override { return minor; }
    std::string GetExtensions() override { return "GL_ARB_multitexture GL_EXT_test"; }
};

// Counts the places where part begins in text. The search resumes one character after each hit, so
// overlapping occurrences count separately.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Compares the whole report, so a changed order, a missing line or a lost trailing space fails
// here. Each of red, green and blue gets its own accumulation line, which is why the same sentence
// stands three times.
TEST(WglSystemCheck, SufficientDeviceListsWhatItFound)
{
    FakeProbe probe;
    String report;
    ASSERT_TRUE(WglSystem::CheckDevice(probe, report));
    const std::string expected = "System configuration ok\n"
                                 "stencil buffer bits: 8\n"
                                 "depth buffer bits: 24\n"
                                 "color channel[0] bits: 8\n"
                                 "color channel[1] bits: 8\n"
                                 "color channel[2] bits: 8\n"
                                 "alpha channel bits: 8\n"
                                 "no accumulation buffer available\n"
                                 "no accumulation buffer available\n"
                                 "no accumulation buffer available\n"
                                 "texture units: 4\n"
                                 "max texture size: 2048\n"
                                 "passed texture format test\n"
                                 "Advanced rendering features supported by driver \n"
                                 "OpenGL Version found: 2.0\n"
                                 "GL_ARB_multitexture GL_EXT_test\n";
    EXPECT_EQ(std::string(report.GetText()), expected);
    // Three formats times four widths times four heights, with sides of 32, 64, 128 and 256, make
    // 48 attempts. The formats are the outermost loop: RGBA (6408) comes first and alpha (6406)
    // last.
    EXPECT_EQ(probe.tried.size(), 48u);
    EXPECT_EQ(probe.tried.front(), "32x32/6408");
    EXPECT_EQ(probe.tried[4], "32x64/6408") << "the widths within each height";
    EXPECT_EQ(probe.tried.back(), "256x256/6406");
}

// Changes one property at a time on an otherwise sufficient device. Problems come straight after
// the heading, then an empty line, then the information; the expected fragments span these borders
// to pin down which group a line belongs to.
TEST(WglSystemCheck, EachShortcomingIsAProblemOrAnInformation)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything. All they
        // can change is the probe they are given.
        void (*change)(FakeProbe&);
        bool passes;
        // Fragments that must occur somewhere in the report. They may run over several lines,
        // which also checks the order of those lines.
        std::vector<std::string> lines;
    };
    // The values sit close to the limits where they can: a texture size of 255 is one short of the
    // largest side the format test tries, and version 1.0 fails where 1.5 passes. Version 1.0
    // appears twice in its report, once as the problem and once among the information. An
    // accumulation buffer is never a problem, only a different line of information.
    const Case cases[] = {
        {"no stencil", [](FakeProbe& p) { p.integers[GL_STENCIL_BITS] = 0; }, false,
         {"System configuration insufficient!\nno stencil buffer available\n\ndepth buffer bits: 24\n"}},
        {"no depth", [](FakeProbe& p) { p.integers[GL_DEPTH_BITS] = 0; }, false, {"no depth buffer available\n"}},
        {"no green", [](FakeProbe& p) { p.integers[GL_GREEN_BITS] = 0; }, false,
         {"no color buffer available\n\n", "color channel[2] bits: 8\n"}},
        {"accumulation", [](FakeProbe& p) { p.integers[GL_ACCUM_GREEN_BITS] = 16; }, true,
         {"no accumulation buffer available\naccum channel[1] bits: 16\nno accumulation buffer available\n"}},
        {"one unit", [](FakeProbe& p) { p.integers[GL_MAX_TEXTURE_UNITS] = 1; }, false,
         {"not enough texture units: 1\n"}},
        {"no multitexture", [](FakeProbe& p) { p.multitexture = false; }, false, {"multitexturing not supported\n"}},
        {"small textures", [](FakeProbe& p) { p.integers[GL_MAX_TEXTURE_SIZE] = 255; }, false,
         {"max texture size too small: 255\n"}},
        {"level 0", [](FakeProbe& p) { p.capability = 0; }, false, {"Driver too old, rendering not supported \n"}},
        {"level 1", [](FakeProbe& p) { p.capability = 1; }, true,
         {"Problematic driver, Rendering will most likely not be pretty, using fallbacks \n"}},
        {"level 2", [](FakeProbe& p) { p.capability = 2; }, true,
         {"Basic rendering features supported by driver, using some fallbacks \n"}},
        {"version 1.0",
         [](FakeProbe& p)
         {
             p.major = 1;
             p.minor = 0;
         },
         false, {"insufficient!\nOpenGL Version : 1.0\n\n", "OpenGL Version found: 1.0\n"}},
        {"version 1.5",
         [](FakeProbe& p)
         {
             p.major = 1;
             p.minor = 5;
         },
         true, {"OpenGL Version found: 1.5\n"}},
        {"not ready", [](FakeProbe& p) { p.ready = false; }, false,
         {"System configuration insufficient!\nOpenGL Device could not be created \n\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh probe for each case, so that no change carries over into the next one.
        FakeProbe probe;
        c.change(probe);
        String report;
        EXPECT_EQ(WglSystem::CheckDevice(probe, report), c.passes);
        const std::string text = report.GetText();
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the prefix. The heading has to agree with the result returned.
        EXPECT_EQ(text.rfind(c.passes ? "System configuration ok\n" : "System configuration insufficient!\n", 0), 0u)
            << text;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin: " << text;
    }
    // The table only looks for fragments. This compares the full text, to show that nothing
    // follows the problem when there is no device, and that no texture was tried on it.
    FakeProbe notReady;
    notReady.ready = false;
    String report;
    WglSystem::CheckDevice(notReady, report);
    EXPECT_EQ(std::string(report.GetText()), "System configuration insufficient!\nOpenGL Device could not be created \n\n");
    EXPECT_TRUE(notReady.tried.empty());
}

TEST(WglSystemCheck, FirstRefusedTextureEndsTheFormatTest)
{
    FakeProbe probe;
    // Alpha is the last of the three formats and 256 x 32 the fourth size within it, so the
    // refusal comes after 32 + 4 = 36 of the 48 attempts. The report gives GL_ALPHA as 6406 and
    // GL_INVALID_VALUE as 1281, both in decimal.
    probe.refusedFormat = GL_ALPHA;
    probe.refusedWidth = 256;
    probe.refusedHeight = 32;
    String report;
    EXPECT_FALSE(WglSystem::CheckDevice(probe, report));
    const std::string text = report.GetText();
    EXPECT_EQ(text.rfind("System configuration insufficient!\ntexture size 256x32, format=6406 not allowed, glerror=1281\n\n", 0),
              0u)
        << text;
    // Had the test gone on after the refusal, later sizes would still have been accepted, so the
    // count of attempts below is what proves that it stopped.
    EXPECT_EQ(Occurrences(text, "texture size "), 1);
    EXPECT_EQ(text.find("passed texture format test"), std::string::npos);
    EXPECT_EQ(probe.tried.size(), 16u * 2 + 4) << "RGBA and luminance whole, then alpha up to 256 x 32";
    EXPECT_EQ(probe.tried.back(), "256x32/6406");
}

TEST(WglSystemCheck, WindowlessKindHasNothingToCheck)
{
    // The windowless kind takes no probe and answers with a fixed text, without the heading that
    // the OpenGL kind puts first.
    NullSystem system;
    String report;
    EXPECT_TRUE(system.CheckConfiguration(report));
    EXPECT_EQ(std::string(report.GetText()), "Everything ok");
}

constexpr const char* Options = "game -installation 00112233445566778899aabbccddeeff -game fm -edition demo";

// An application that quits after a number of frames; the first frame
// notes what the texture manager was told.
class QuittingApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;
    // Counted at the start of Update, so the first frame is number 1 and the count includes the
    // frame that asks for the end.
    int frames = 0;
    int quitAt = 3;
    // Chooses how the end is requested: by SIGTERM when true, by the system's Quit when false.
    bool terminate = false;
    // Stays true only while the window was shown in each frame so far. It also is true when no
    // frame ran, so it says something only together with the frame count.
    bool shownInFrames = true;
    // Still -1 when no first frame ran or when it found no renderer. That is what gives the
    // compression flag its meaning, since that flag starts out true.
    int maxTextureSize = -1;
    bool compression = true;

    // Gathers what can only be seen while the loop runs, because the renderer is gone once RunLoop
    // has returned. The request to end comes after the base class's update, so the last frame is a
    // complete one.
    void Update(double frameTime) override
    {
        ++frames;
        // The cast is unchecked: this application may only run under a system derived from
        // WinSystem.
        WinSystem* system = static_cast<WinSystem*>(System::Current());
        shownInFrames = shownInFrames && GameWindow::IsShown(system->GetWindow());
        if (frames == 1 && system->GetRenderer())
        {
            auto* manager = static_cast<TextureManagerImpl*>(system->GetRenderer()->GetTextureManager());
            maxTextureSize = manager->GetMaxTextureSize();
            compression = manager->IsCompressionSupported();
        }
        Application::Update(frameTime);
        // Equality rather than "at least" sends the request once. A loop that ran on regardless
        // would show up as a frame count above quitAt.
        if (frames == quitAt)
        {
            // raise returns after the handler has run. The default action would end the test
            // program itself, so this relies on the loop having its own handler in place during
            // the frames.
            if (terminate)
                std::raise(SIGTERM);
            else
                system->Quit();
        }
    }
};

// The watchdog end of the game on two pipes, the test standing in for the
// parent.
class PipeStub : public WinWatchdogStub
{
public:
    // Requests are read from the first pipe end and answers written to the second.
    PipeStub(int input, int output) : WinWatchdogStub(input, output) {}
};

// The kind with the test's message box and full-screen switch.
class TestWglSystem : public WglSystem
{
public:
    // The answer SwitchToFullscreen gives in place of a real change of the screen. False stands
    // for a display that refuses the mode.
    bool fullscreenSwitches = true;
    bool dropCompression = false;
    // Caption and text are added as a pair, so two entries mean one message box.
    std::vector<std::u16string> messages;

protected:
    bool SwitchToFullscreen() override { return fullscreenSwitches; }
    OpenGLRenderer* CreateRenderer(TextureManagerImpl* manager) override
    {
        // The base class goes first, and the entry point is cleared only on the finished renderer.
        // Cleared earlier, it could be filled in again by the call.
        OpenGLRenderer* renderer = WglSystem::CreateRenderer(manager);
        if (dropCompression)
            Gl::glCompressedTexImage2D.address = nullptr;
        return renderer;
    }
    void ShowInsufficientMessage(const std::u16string& caption, const std::u16string& text) override
    {
        messages.push_back(caption);
        messages.push_back(text);
    }
};

// Each test makes its own system, hands it to Start and then calls RunLoop. The system is a local
// of the test body, so it is destroyed before the application, the journal and the command line it
// was given.
class WglSystemRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        std::string error;
        // The X server has to be up before StartVideo, which needs a display to connect to, and
        // video has to be started before SDL can load the OpenGL library.
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        // A local static loads the library once per process. Later tests reuse the remembered
        // result, so a failed load fails each of them.
        static const bool libraryLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(libraryLoaded) << SDL_GetError();
        // The log category is shared by the whole program, so its level is kept here and put back
        // by TearDown.
        oldLevel = DefaultLogCategory.GetLevel();
        DefaultLogCategory.SetLevel(3);
    }

    void TearDown() override { DefaultLogCategory.SetLevel(oldLevel); }

    // Display mode 200 x 150 in 32 bits, windowed, with the stencil setting
    // given.
    void Start(TestWglSystem& system, int stencil, Watchdog* watchdog = nullptr, int width = 200, int fullscreen = 0)
    {
        DisplayMode mode;
        mode.width = width;
        mode.height = 150;
        mode.colorDepth = 32;
        mode.fullscreen = fullscreen;
        RendererSettings settings;
        settings.value[1] = 2;
        // The one slot that varies between tests. With 0 the device comes without stencil bits and
        // the configuration check fails.
        settings.value[2] = stencil;
        settings.value[3] = 1;
        system.SetDisplaySettings(mode, settings);
        // The system deletes its text table, so the table is allocated here and never deleted by
        // the test. The second text becomes the opening of the message box about an insufficient
        // device.
        JournalTextTable* texts = new JournalTextTable(&journal);
        texts->texts["windowtitle"] = u"Game Title";
        texts->texts["systeminsufficient"] = u"This computer cannot run the game.";
        ASSERT_TRUE(system.Initialize(nullptr, commandLine, texts, watchdog, &application));
    }

    int oldLevel = 0;
    // Declared before the application, which is given its address: members are built in this order
    // and destroyed in reverse.
    Journal journal;
    QuittingApplication application{&journal};
    CommandLine commandLine{Options};
};

TEST_F(WglSystemRun, ChecksShowsTheWindowRunsFramesAndServesTheWatchdog)
{
    int toStub = InvalidPipe, fromTest = InvalidPipe, fromStub = InvalidPipe, toTest = InvalidPipe;
    // The read end comes first and the write end second. Each pipe carries one direction: test to
    // stub, and stub to test.
    ASSERT_TRUE(CreatePipe(toStub, fromTest));
    ASSERT_TRUE(CreatePipe(fromStub, toTest));
    {
        GetStatCommand getStat;
        Statistics node("wglsystemtest");
        node.AttachToRoot();
        // A single sample of 0.5 is where the 0.500 in the expected answer comes from.
        node.AddValue("frame")->AddSample(0.5);
        PipeStub stub(toStub, toTest);
        const std::string request = ">GetStat;wglsystemtest\n";
        // Written before the loop starts, so the request is already waiting when the first of only
        // three frames runs.
        ASSERT_TRUE(WritePipe(fromTest, request.data(), static_cast<int>(request.size()), 1000));

        TestWglSystem system;
        Start(system, 1, &stub);
        // Capturing starts after Start, so the log holds what the loop wrote and nothing from the
        // initialisation.
        LineCapture log;
        EXPECT_EQ(system.RunLoop(commandLine), 0);
        EXPECT_EQ(application.frames, 3);
        EXPECT_TRUE(application.shownInFrames);
        EXPECT_GT(application.maxTextureSize, 255) << "the manager got the device's largest texture";
        EXPECT_TRUE(application.compression);
        EXPECT_TRUE(system.messages.empty());
        EXPECT_EQ(system.GetRenderer(), nullptr);
        EXPECT_TRUE(log.Contains("cleaning wglsystem"));
        EXPECT_FALSE(log.Contains("texture compression not supported by hardware"));

        // The whole report is one log entry with line breaks inside it. If no entry matches, the
        // text stays empty and each search below fails.
        std::string checked;
        for (const std::string& line : log.Lines())
            if (line.rfind("CheckConfiguration successfully, ", 0) == 0)
                checked = line;
        // The colour, alpha and texture figures are left open because they depend on the device at
        // hand, while stencil, depth and version are fixed.
        for (const char* part : {"CheckConfiguration successfully, System configuration ok\n", "stencil buffer bits: 8\n",
                                 "depth buffer bits: 24\n", "color channel[0] bits: ", "color channel[1] bits: ",
                                 "color channel[2] bits: ", "alpha channel bits: ", "texture units: ",
                                 "max texture size: ", "passed texture format test\n",
                                 "Advanced rendering features supported by driver \n", "OpenGL Version found: 2.0\n",
                                 "GL_ARB_multitexture"})
            EXPECT_NE(checked.find(part), std::string::npos) << part << "\nin: " << checked;
        EXPECT_EQ(Occurrences(checked, "no accumulation buffer available\n"), 3) << checked;

        // Asking first how much has arrived means the read requests no more than that. Without an
        // answer the string is empty and the comparison fails.
        int available = 0;
        ASSERT_TRUE(PeekPipe(fromStub, available));
        std::string answer(static_cast<std::size_t>(available), '\0');
        ReadPipe(fromStub, answer.data(), available);
        EXPECT_EQ(answer.rfind(">OK;frame,0.500", 0), 0u) << answer;
    }
    // Closed only after the inner scope, when the stub and the system that use these ends are
    // gone.
    for (int* end : {&toStub, &fromTest, &fromStub, &toTest})
        ClosePipe(*end);
}

TEST_F(WglSystemRun, SigtermEndsTheFramesLikeTheCloseRequest)
{
    // Two frames instead of the default three, so the count shows that the signal ended the loop
    // at the frame that raised it.
    application.terminate = true;
    application.quitAt = 2;
    TestWglSystem system;
    Start(system, 1);
    LineCapture log;
    EXPECT_EQ(system.RunLoop(commandLine), 0);
    EXPECT_EQ(application.frames, 2);
    EXPECT_TRUE(log.Contains("cleaning wglsystem"));
    // With a null new action, sigaction only reports the current one. The default handler shows
    // that the loop took its own handler away on return.
    struct sigaction current = {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << "the signals are the program's own again";
}

TEST_F(WglSystemRun, DeviceWithoutStencilGetsTheMessageBoxAndNoFrame)
{
    TestWglSystem system;
    Start(system, 0);
    LineCapture log;
    EXPECT_EQ(system.RunLoop(commandLine), System::InsufficientSystem);
    EXPECT_EQ(application.frames, 0);
    EXPECT_FALSE(application.IsStarted());
    ASSERT_EQ(system.messages.size(), 2u);
    EXPECT_EQ(system.messages[0], u"Game Title");
    // The message joins the translated sentence, an empty line and the same report that goes to
    // the log.
    const std::u16string prefix = u"This computer cannot run the game.\n\nSystem configuration insufficient!\n";
    EXPECT_EQ(system.messages[1].rfind(prefix, 0), 0u);
    EXPECT_NE(system.messages[1].find(u"no stencil buffer available\n"), std::u16string::npos);
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || line.rfind("CheckConfiguration failed, System configuration insufficient!\n"
                                      "no stencil buffer available\n",
                                      0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(system.GetRenderer(), nullptr);
    EXPECT_FALSE(GameWindow::IsShown(system.GetWindow()));
}

TEST_F(WglSystemRun, MissingCompressionEntryPointTurnsCompressionOff)
{
    TestWglSystem system;
    // Read when the loop creates the renderer, so it has to be set before RunLoop.
    system.dropCompression = true;
    Start(system, 1);
    LineCapture log;
    EXPECT_EQ(system.RunLoop(commandLine), 0);
    EXPECT_TRUE(log.Contains("texture compression not supported by hardware"));
    EXPECT_FALSE(application.compression);
}

TEST_F(WglSystemRun, FailedFullScreenOrWindowEndsWithMinusOne)
{
    {
        TestWglSystem system;
        system.fullscreenSwitches = false;
        // Full screen is asked for and refused, so the loop must give up without leaving a window
        // behind.
        Start(system, 1, nullptr, 200, 1);
        LineCapture log;
        EXPECT_EQ(system.RunLoop(commandLine), -1);
        EXPECT_EQ(system.GetWindow(), nullptr);
        EXPECT_TRUE(log.Contains("switching to fullscreen mode failed"));
    }
    {
        TestWglSystem system;
        // A width of 0 gets past Initialize and fails when the loop creates the window.
        Start(system, 1, nullptr, 0);
        LineCapture log;
        EXPECT_EQ(system.RunLoop(commandLine), -1);
        EXPECT_EQ(system.GetWindow(), nullptr);
        EXPECT_TRUE(log.Contains("creating window failed"));
    }
    // Both runs share the fixture's application, so one count of 0 covers the two of them.
    EXPECT_EQ(application.frames, 0);
}

} // namespace
