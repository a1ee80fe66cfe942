// The Direct3D 9 system kind: its graphics check on the recording device and
// its frame loop on a window of the tests' private X server, with the layer
// present and switched off.

#include "RenderHarness.h"
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/os/Pipe.h"
#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dRecording.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/RecordingDirect3D.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/system/Dx9System.h"
#include "engine/platform/watchdog/WinWatchdogStub.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/scene/SceneTestSupport.h"
#include "engine/scene/texture/TextureManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// A window that exists only as a rectangle, so the renderer can be built without a display. Its
// 640 x 480 matches the size given to the renderers below.
class PlainWindow : public DeviceWindow
{
public:
    void Show() override {}
    void Activate() override {}
    bool GetRect(RECT& rect) override
    {
        rect = RECT{0, 0, 640, 480};
        return true;
    }
    void Place(const RECT&) override {}
};

TEST(Dx9SystemCheck, TextureUnitsAndTheLargestTextureDecide)
{
    // Installing a recording changes the factory for the whole process; the old one is kept here
    // and put back at the end.
    const D3d9Layer::Factory factory = D3d9Layer::GetFactory();
    struct Case
    {
        const char* what;
        DWORD units;
        DWORD size;
        bool passes;
        const char* report;
    };
    // The limits lie between the rows: 1 unit is too few and 4 are enough, 255 is too small and
    // 2048 is enough. In a failed report the failing value comes first, followed by a blank line
    // and the value that passed.
    const Case cases[] = {
        {"enough", 8, 4096, true, "System configuration ok\ntexture units: 8\nmax texture size: 4096\n"},
        {"one unit", 1, 2048, false,
         "System configuration insufficient!\nnot enough texture units: 1\n\nmax texture size: 2048\n"},
        {"small textures", 4, 255, false,
         "System configuration insufficient!\nmax texture size too small: 255\n\ntexture units: 4\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto recording = std::make_shared<D3dRecording>();
        // Set before the renderer is made, so it never sees other capabilities.
        recording->caps.MaxSimultaneousTextures = c.units;
        // Only the width is changed, and it is the number that appears in the report as the
        // texture size.
        recording->caps.MaxTextureWidth = c.size;
        RecordingDirect3D::Install(recording);
        PlainWindow window;
        RendererSettings settings;
        Dx9Renderer renderer(&window, settings, 640, 480, new TextureManager, false);
        // Makes sure that a failed check comes from the capabilities and not from a missing
        // device.
        ASSERT_TRUE(renderer.IsDeviceReady());
        String report;
        EXPECT_EQ(Dx9System::CheckDevice(&renderer, report), c.passes);
        EXPECT_EQ(std::string(report.GetText()), c.report);
    }
    RecordingDirect3D::Install(nullptr);

    // No renderer, or one without a device.
    String report;
    EXPECT_FALSE(Dx9System::CheckDevice(nullptr, report));
    EXPECT_EQ(std::string(report.GetText()), "System configuration insufficient!\nDirect3D9 Device could not be created \n\n");
    PlainWindow window;
    Dx9Renderer noDevice(&window, RendererSettings(), 640, 480, new TextureManager, false);
    // The same string is used as for the null renderer. That it holds the text once shows that the
    // check replaces the report and does not append to it.
    EXPECT_FALSE(Dx9System::CheckDevice(&noDevice, report));
    EXPECT_EQ(std::string(report.GetText()), "System configuration insufficient!\nDirect3D9 Device could not be created \n\n");
    D3d9Layer::SetFactory(factory);
}

constexpr const char* Options = "game -installation 00112233445566778899aabbccddeeff -game fm -edition demo";

// Quits after three frames; notes whether shaders were off and the window
// shown in every frame.
class QuittingApplication : public TestApplication
{
public:
    using TestApplication::TestApplication;
    int frames = 0;
    // Starts true and is only ever narrowed, so one bad frame is remembered. It would also stay
    // true without any frame, which is why the tests look at the frame count as well.
    bool shownInFrames = true;
    bool shadersOff = true;

    void Update(double frameTime) override
    {
        ++frames;
        // The cast holds only while the current system is a WinSystem, as it is in these tests.
        auto* system = static_cast<WinSystem*>(System::Current());
        shownInFrames = shownInFrames && GameWindow::IsShown(system->GetWindow());
        shadersOff = shadersOff && system->GetRenderer() && !system->GetRenderer()->AreShadersEnabled();
        Application::Update(frameTime);
        // Asked for after the base class has done its work, so the third frame is still a whole
        // one.
        if (frames == 3)
            system->Quit();
    }
};

// The watchdog end of the game on two pipes, the test standing in for the
// parent.
class PipeStub : public WinWatchdogStub
{
public:
    PipeStub(int input, int output) : WinWatchdogStub(input, output) {}
};

// Collects the message box in place of showing it, and notes the state of the log and the renderer
// at the moment the window is minimised.
class TestDx9System : public Dx9System
{
public:
    std::vector<std::u16string> messages;
    // What had happened when the window was minimised.
    LineCapture* log = nullptr;
    int minimised = 0;
    bool cleaningLoggedBeforeMinimising = false;
    bool rendererAliveWhenMinimised = false;

protected:
    // Each message adds two entries, the caption and then the text, so a size of 2 means one
    // message.
    void ShowInsufficientMessage(const std::u16string& caption, const std::u16string& text) override
    {
        messages.push_back(caption);
        messages.push_back(text);
    }
    void MinimizeWindow() override
    {
        ++minimised;
        // Read before the base class is called, so the flags describe the moment before
        // minimising. Without a log the first flag stays false, so a test has to set the log
        // before it relies on it.
        cleaningLoggedBeforeMinimising = log && log->Contains("cleaning dx9system");
        rendererAliveWhenMinimised = GetRenderer() != nullptr;
        Dx9System::MinimizeWindow();
    }
};

class Dx9SystemRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        // Loaded once for the process; later tests reuse the stored result.
        static const bool libraryLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(libraryLoaded) << SDL_GetError();
        oldLevel = DefaultLogCategory.GetLevel();
        // The tests search the log for certain lines, so they run at a fixed level; TearDown
        // restores the old one.
        DefaultLogCategory.SetLevel(3);
        factory = D3d9Layer::GetFactory();
        RecordingDirect3D::Install(recording);
    }

    void TearDown() override
    {
        D3d9Layer::SetFactory(factory);
        // Undoes the test that switches the layer off, so that the next one finds it present.
        D3d9Layer::SetPresent(true);
        DefaultLogCategory.SetLevel(oldLevel);
    }

    void Start(TestDx9System& system, Watchdog* watchdog = nullptr)
    {
        DisplayMode mode;
        mode.width = 200;
        mode.height = 150;
        mode.colorDepth = 32;
        mode.fullscreen = 0;
        RendererSettings settings;
        settings.value[1] = 2;
        settings.value[2] = 1;
        settings.value[3] = 1;
        system.SetDisplaySettings(mode, settings);
        JournalTextTable* texts = new JournalTextTable(&journal);
        // These two texts come back in the message box: the title as its caption, the other as the
        // first paragraph of its text.
        texts->texts["windowtitle"] = u"Game Title";
        texts->texts["systeminsufficient"] = u"This computer cannot run the game.";
        ASSERT_TRUE(system.Initialize(nullptr, commandLine, texts, watchdog, &application));
    }

    int oldLevel = 0;
    D3d9Layer::Factory factory = nullptr;
    // Shared, so the test can still look at the recording after the renderer and its device are
    // gone.
    std::shared_ptr<D3dRecording> recording = std::make_shared<D3dRecording>();
    Journal journal;
    QuittingApplication application{&journal};
    CommandLine commandLine{Options};
};

TEST_F(Dx9SystemRun, ChecksRunsFramesWithoutServingTheWatchdogAndMinimisesBeforeCleaning)
{
    // Two pipes, one for each direction. The test writes to fromTest and the stub reads from
    // toStub; the stub writes to toTest and the test reads from fromStub.
    int toStub = InvalidPipe, fromTest = InvalidPipe, fromStub = InvalidPipe, toTest = InvalidPipe;
    ASSERT_TRUE(CreatePipe(toStub, fromTest));
    ASSERT_TRUE(CreatePipe(fromStub, toTest));
    {
        // The inner scope ends the system first and then the stub, before the pipe ends they use
        // are closed below.
        PipeStub stub(toStub, toTest);
        const std::string request = ">GetStat;dx9systemtest\n";
        // Written before the loop starts, so the request is there to be served from the first
        // frame on.
        ASSERT_TRUE(WritePipe(fromTest, request.data(), static_cast<int>(request.size()), 1000));

        TestDx9System system;
        Start(system, &stub);
        // Starts only after Start, so it holds the lines of RunLoop and not those of the
        // initialisation.
        LineCapture log;
        system.log = &log;
        EXPECT_EQ(system.RunLoop(commandLine), 0);
        EXPECT_EQ(application.frames, 3);
        EXPECT_TRUE(application.shownInFrames);
        EXPECT_TRUE(application.shadersOff) << "the system switches programs off";
        EXPECT_TRUE(system.messages.empty());
        // RunLoop has taken the renderer down by the time it returns, while the system itself
        // still exists.
        EXPECT_EQ(system.GetRenderer(), nullptr);
        EXPECT_EQ(recording->device, nullptr) << "the device went with the renderer";

        EXPECT_EQ(system.minimised, 1);
        EXPECT_FALSE(system.cleaningLoggedBeforeMinimising) << "the window is minimised first";
        EXPECT_TRUE(system.rendererAliveWhenMinimised);
        EXPECT_TRUE(log.Contains("cleaning dx9system"));
        EXPECT_TRUE(log.Contains("creating dx renderer"));

        // Keeps the line that begins with the prefix; rfind with position 0 matches only at the
        // start.
        std::string checked;
        for (const std::string& line : log.Lines())
            if (line.rfind("CheckConfiguration successfully, ", 0) == 0)
                checked = line;
        // The capture drops the line's last line feed.
        EXPECT_EQ(checked, "CheckConfiguration successfully, System configuration ok\ntexture units: 8\n"
                           "max texture size: 4096");

        // The request is still waiting: no frame served it.
        int available = -1;
        // Looks at how many bytes could be read without taking them. Zero means that the stub has
        // written no answer.
        ASSERT_TRUE(PeekPipe(fromStub, available));
        EXPECT_EQ(available, 0);
    }
    for (int* end : {&toStub, &fromTest, &fromStub, &toTest})
        ClosePipe(*end);
}

TEST_F(Dx9SystemRun, WithoutTheLayerTheCheckFailsWithTheMessageBoxAndNoFrame)
{
    // The recording factory from SetUp is still installed, so an empty list of calls below shows
    // that the check stopped before reaching it.
    D3d9Layer::SetPresent(false);
    TestDx9System system;
    Start(system);
    LineCapture log;
    system.log = &log;
    // The failed check becomes the return value of the loop, and the application is not started.
    EXPECT_EQ(system.RunLoop(commandLine), System::InsufficientSystem);
    EXPECT_EQ(application.frames, 0);
    EXPECT_FALSE(application.IsStarted());
    EXPECT_TRUE(recording->calls.empty()) << "no Direct3D object is asked for anything";
    EXPECT_FALSE(log.Contains("creating dx renderer"));
    ASSERT_EQ(system.messages.size(), 2u);
    EXPECT_EQ(system.messages[0], u"Game Title");
    // The text from the table, a blank line, then the report, the same as CheckDevice gives for a
    // null renderer.
    EXPECT_EQ(system.messages[1], u"This computer cannot run the game.\n\nSystem configuration insufficient!\n"
                                  u"Direct3D9 Device could not be created \n\n");
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || line.rfind("CheckConfiguration failed, System configuration insufficient!\n"
                                      "Direct3D9 Device could not be created",
                                      0) == 0;
    EXPECT_TRUE(logged);
    // The window is minimised once on this path too, although no renderer was made and no frame
    // ran.
    EXPECT_EQ(system.minimised, 1);
    EXPECT_EQ(system.GetRenderer(), nullptr);
    EXPECT_FALSE(GameWindow::IsShown(system.GetWindow()));
}

} // namespace
