// A video of two runs on the demo track, made headless over the OpenGL
// renderer on Mesa's software rasteriser: the runs are driven by the real
// skier on scripted keys, queued as ghosts, and the video start menu's
// "makevideo" at quality 0 replays them with the recorder on. The file joined
// on the desktop (found as the XDG user folders name it) holds the intro, 25
// frames a second of the replay's race time and the outro.

#include "game/race/live/run/DemoTrackSupport.h"
#include "game/race/video/VideoTestSupport.h"

#include "RenderHarness.h"
#include "compat/os/DesktopFolder.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceVideoStartMenu.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace DemoTrackTesting;

namespace DemoTrackVideoTesting
{

// The render size: the recorder scales it to the video's 640 x 480.
constexpr int RenderWidth = 320;
constexpr int RenderHeight = 240;

// An environment variable set for the test and put back afterwards.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

class DemoTrackVideoTest : public DemoTrackFixture
{
protected:
    void SetUp() override
    {
        DemoTrackFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The race's events reach the mode as the frame loop hands them on.
        application.onEvent = [this](Fm3::Event* event)
        {
            if (live)
                live->OnEvent(event);
        };
        // The recording is written into the current folder: the test's own,
        // which is the home folder too.
        home = MakeTempDirectory("demovideo");
        ASSERT_FALSE(home.empty());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(home);
        std::filesystem::create_directories(home + "/config");
        std::ofstream(home + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
        homeVariable.emplace("HOME", home);
        configVariable.emplace("XDG_CONFIG_HOME", home + "/config");
        desktop = Fm3::FindDesktopFolder();
        ASSERT_EQ(desktop, home + "/Schreibtisch");
        std::filesystem::create_directory(desktop);
        system.desktopFolder = desktop + "/";
        system.dateTimeText = "2026-12-16-21-5";

        // The edition's video entry over the data set's clips and music.
        for (const char* name : {DemoData::VideoFiles::Intro, DemoData::VideoFiles::Outro,
                                 DemoData::VideoFiles::Music})
        {
            const std::string path = dataFolder + "/" + DemoData::VideoFiles::Folder + name;
            const std::string bytes = ReadFileText(path);
            ASSERT_FALSE(bytes.empty()) << path;
            files->files[std::string(DemoData::VideoFiles::Folder) + name] = bytes;
        }
        host.hasVideo = true;
        host.videoIntro = DemoData::VideoFiles::Intro;
        host.videoOutro = DemoData::VideoFiles::Outro;
        host.videoMusic = DemoData::VideoFiles::Music;

        // A short race: the finish line a few seconds below the start.
        host.track.checkpoints.RemoveAll();
        host.track.checkpoints.Append(30);
        host.track.checkpoints.Append(60);
    }

    void TearDown() override
    {
        application.onEvent = nullptr;
        // The mode goes while the renderer it drew with is still there.
        if (live)
            live->CloseHudElements();
        live.reset();
        system.renderer = &renderer;
        gl.reset();
        surface.reset();
        DemoTrackFixture::TearDown();
        configVariable.reset();
        homeVariable.reset();
        if (!previousFolder.empty())
            std::filesystem::current_path(previousFolder);
        if (!home.empty())
            std::filesystem::remove_all(home);
    }

    std::string home;
    std::string desktop;
    std::filesystem::path previousFolder;
    std::optional<ScopedVariable> homeVariable;
    std::optional<ScopedVariable> configVariable;
    std::unique_ptr<FmTest::TestSurface> surface;
    std::unique_ptr<FmTest::TestGlRenderer> gl;
};

} // namespace DemoTrackVideoTesting

using namespace DemoTrackVideoTesting;

TEST_F(DemoTrackVideoTest, MakeVideoOfTwoGhostsAtQualityZeroGivesTheIntroTwentyFiveFramesASecondAndTheOutro)
{
    // Two runs in a green suit, a colour the slope and the sky never show
    // (the gates, lines and the crowd are red, the needles a darker green):
    // straight down after the push, and braking on the way.
    ProfileConfig::SetSuitHue(profile, 2.0943951f);
    ProfileConfig::SetDetailHue(profile, 4.0f);
    const std::vector<DemoData::ScriptedInput> straight = {{0.0, 2, 1}, {1.5, 2, 0}};
    const std::vector<DemoData::ScriptedInput> braking = {{0.0, 2, 1}, {1.5, 2, 0}, {3.5, 3, 1}, {4.5, 3, 0}};
    const Fm3::Pointer<RaceData> runs[] = {DriveTrainingRun(straight, 60.0), DriveTrainingRun(braking, 60.0)};
    ASSERT_FALSE(HasFailure());
    int slowest = 0;
    for (const Fm3::Pointer<RaceData>& run : runs)
    {
        ASSERT_NE(run, nullptr);
        ASSERT_GT(run->mFinalTime, 0);
        slowest = std::max(slowest, run->mFinalTime);
    }
    EXPECT_NE(runs[0]->mFinalTime, runs[1]->mFinalTime);
    EXPECT_LT(slowest, 15000) << "a short race keeps the video cheap";

    // The renderer of the video: an OpenGL context on a pbuffer.
    surface = FmTest::TestSurface::Create(Fm3::GlTarget::Pbuffer, RenderWidth, RenderHeight);
    ASSERT_TRUE(surface);
    Fm3::LoadGlExtensions();
    // With the texture manager of the game's renderer, over the test's files.
    gl = std::make_unique<FmTest::TestGlRenderer>(RenderWidth, RenderHeight,
                                                  new Fm3::TextureManagerImpl(0, false, files.Get()));
    gl->InitializeState();
    system.renderer = gl.get();

    MakeDemoMode(RaceLiveMode::Training, true);
    ASSERT_NE(live, nullptr);
    for (const Fm3::Pointer<RaceData>& run : runs)
        ASSERT_TRUE(live->AddGhost(run, false));
    ProfileConfig::SetVideoQuality(profile, 0);
    ProfileConfig::SetVideoPage(profile, StateRaceVideoStartMenu::CameraPage);
    Enter<StateRaceVideoStartMenu>();
    auto* menu = Top<StateRaceVideoStartMenu>();
    ASSERT_NE(menu, nullptr);
    auto* page = dynamic_cast<Fm3::GuiDialog*>(menu->GetPageDialog());
    ASSERT_NE(page, nullptr);
    auto* makeVideo = dynamic_cast<Fm3::GuiButton*>(page->FindElementByName(Fm3::String("makevideo")));
    ASSERT_NE(makeVideo, nullptr);
    ASSERT_FALSE(makeVideo->IsDisabled());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(menu->OnCommand(makeVideo));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(TopName(), "StateRaceLiveReplay");
    ASSERT_NE(live->mpRecorder, nullptr);
    EXPECT_EQ(live->subFrames, 2);
    ASSERT_TRUE(live->mpRecorder->IsWriting());
    ASSERT_EQ(live->GetAvatarCount(), 2);

    // Frame after frame until the recording ends with the result list, five
    // seconds after both runs; the clock moves by a sub-frame each.
    const double start = live->raceClock;
    int ticks = 0;
    int grabbed = 0;
    while (live->mpRecorder && ticks < 50 * 60)
    {
        live->Update(0.1);
        // As the application's frame: the textures waiting for their upload
        // first, the buffers cleared, then the mode's drawing.
        if (Fm3::TextureManager* textures = gl->GetTextureManager())
            textures->LoadTexture();
        gl->ClearBuffers();
        live->Draw();
        ++ticks;
        if (live->mpRecorder)
            grabbed = live->mpRecorder->GetFrameCounter();
    }
    ASSERT_EQ(live->mpRecorder, nullptr) << "still recording after " << ticks << " frames";
    const double raceSeconds = live->raceClock - start;
    EXPECT_NEAR(raceSeconds, ticks / 50.0, 1e-6);
    // The replayed runs end as they were driven.
    ASSERT_EQ(live->GetAvatarCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const RaceData* replayed = live->GetAvatar(i)->GetRecord();
        const RaceData* recorded = live->GetAvatar(i)->GetRecordedRecord();
        ASSERT_NE(replayed, nullptr);
        ASSERT_NE(recorded, nullptr);
        EXPECT_EQ(replayed->mStatus, RaceData::Finished) << i;
        EXPECT_EQ(replayed->mFinalTime, recorded->mFinalTime) << i;
    }
    auto* replay = Top<StateRaceLiveReplay>();
    ASSERT_NE(replay, nullptr);
    EXPECT_NE(replay->GetResultDialog(), nullptr);
    // Both runs to their end, then the wait for the result list.
    EXPECT_GE(raceSeconds, slowest / 1000.0 + StateRaceLiveReplay::ResultDelay);
    EXPECT_LT(raceSeconds, slowest / 1000.0 + StateRaceLiveReplay::ResultDelay + 1.0);
    // Every frame but the last, in which the recording ended, was read; two
    // of them make a frame of the video: 25 a second of race time.
    EXPECT_EQ(grabbed, ticks - 1);
    const int frames = grabbed / 2;
    EXPECT_EQ(frames, static_cast<int>((raceSeconds * 50.0 - 1.0) / 2.0 + 1e-6));

    const std::string file = desktop + "/Zandoria-2026-12-16-21-5.wmv";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(home + "/" + RaceVideoRecorder::RecordingName));
    std::vector<std::string> codecs;
    const std::vector<std::int64_t> times = VideoTesting::VideoTimes(file, &codecs);
    EXPECT_EQ(codecs, (std::vector<std::string>{"wmv1", "wmav2"}));
    // The intro's and the outro's two seconds each around the recording.
    EXPECT_EQ(VideoTesting::CheckParts(times, {50, frames, 50}), "");

    // The race scene as the player saw it: from the start on, the sky's
    // blue above the slope (the start camera comes down from high above);
    // in the middle of the race, the racer in the middle of the picture on
    // the shaded snow; no flat white or grey field anywhere.
    const int middle = 50 + frames / 2;
    for (const int frame : {50 + 2, middle})
    {
        SCOPED_TRACE("video frame " + std::to_string(frame));
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> bgr = MediaTest::DecodeFrame(file, frame, width, height);
        ASSERT_EQ(bgr.size(), static_cast<std::size_t>(3 * width * height));
        ASSERT_GT(width * height, 0);
        std::map<int, int> colours;
        int sky = 0;
        int suit = 0;
        int centre = 0;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const std::uint8_t* p = &bgr[static_cast<std::size_t>(3 * (y * width + x))];
                ++colours[p[2] << 16 | p[1] << 8 | p[0]];
                sky += y < height / 2 && p[0] > 120 && p[0] > p[2] + 30 ? 1 : 0;
                if (3 * x >= width && 3 * x < 2 * width && 5 * y >= height && 5 * y < 4 * height)
                {
                    ++centre;
                    // The suit lit or shaded: a pure green, brighter and
                    // purer than the needles'.
                    suit += p[1] > 90 && p[1] > p[2] + 60 && p[1] > p[0] + 60 ? 1 : 0;
                }
            }
        }
        int most = 0;
        for (const auto& colour : colours)
            most = std::max(most, colour.second);
        EXPECT_LT(most, width * height / 3);
        EXPECT_GT(colours.size(), 100u);
        // The skier's suit covers some hundreds of the picture's pixels.
        if (frame == middle)
            EXPECT_GT(suit, centre / 100);
        else
            EXPECT_GT(sky, width * height / 50);
    }
}
