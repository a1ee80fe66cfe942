// The TV mode against the loopback game server. On the demo edition's
// track 7 the menu's batch logs in with the developer version text, asks for
// the first of the qualifying ranking with "getghost" mode 3, replays that
// run headless over the OpenGL renderer on Mesa's software rasteriser and
// writes a JPEG of the window's size for every sixteen frames until the run
// ends; then the menu is back. A failed request, an answer that does not
// read and a ranking without a run lead back to the menu.

#include "game/race/live/run/DemoTrackSupport.h"
#include "game/race/live/run/LiveServerSupport.h"

#include "RenderHarness.h"
#include "engine/foundation/core/BuildConfig.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/platform/LoaderTestSupport.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/image/Picture.h"
#include "game/race/tv/StateRaceTvMenu.h"
#include "game/race/tv/StateRaceTvReplay.h"
#include "game/race/tv/TvMode.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

using namespace DemoTrackTesting;
using namespace LiveServerTesting;

namespace TvModeServerTesting
{

// The window: every picture has its size.
constexpr int PictureWidth = 96;
constexpr int PictureHeight = 72;
constexpr const char* Digest = "pwdigest";

// The server with the player's account, the profile logged in with it, a
// folder of the test's own for the pictures and the TV mode of track 7
// whose answers reach it as the game hands them on.
template <class Base>
class TvServerFixture : public LiveServerFixture<Base>
{
protected:
    void SetUp() override
    {
        LiveServerFixture<Base>::SetUp();
        if (this->HasFatalFailure())
            return;
        // The TV mode sends the build's developer version text.
        this->server.SetVersionHashes({Fm3::DeveloperVersionHash});
        this->AddAccounts({"Anna", "Rival"}, Digest);
        ProfileConfig::SetNickname(this->profile, u"Anna");
        ProfileConfig::SetPasswords(this->profile, Fm3::String(Digest), Fm3::String("legacydigest"));
        pictures = MakeTempDirectory("tvpictures");
        ASSERT_FALSE(pictures.empty());
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(pictures);
    }

    void TearDown() override
    {
        this->application.onEvent = nullptr;
        if (tv)
            tv->CloseHudElements();
        tv.reset();
        LiveServerFixture<Base>::TearDown();
        if (!previousFolder.empty())
            std::filesystem::current_path(previousFolder);
        if (!pictures.empty())
            std::filesystem::remove_all(pictures);
    }

    // The mode's menu opens after its scene was built.
    void OpenMenu(std::unique_ptr<TvMode> mode)
    {
        this->Connect(Digest);
        tv = std::move(mode);
        this->application.onEvent = [this](Fm3::Event* event)
        {
            if (this->session && this->session->OnNetworkEvent(event))
                return;
            if (tv)
                tv->OnEvent(event);
        };
        tv->EnterFirstState();
        this->GuiFrame();
    }

    std::string TvTop() const { return RaceTesting::TopStateName(*tv); }

    // The menu's "batch" pressed; the client polled as the frame loop does
    // until the job has left the top; false after the limit.
    bool RunBatch()
    {
        Fm3::ModeState* menu = tv->GetStack()->GetTop();
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(menu ? menu->GetDialog() : nullptr);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return false;
        EXPECT_EQ(std::string(dialog->GetName().GetText()), "tvmenu");
        Fm3::GuiElement* batch = dialog->FindElementByName(Fm3::String("batch"));
        EXPECT_NE(batch, nullptr);
        if (!batch || !menu->OnCommand(batch))
            return false;
        return RaceTesting::PollUntil([this] { this->client.Update(); },
                                      [this] { return TvTop() != "StateRaceTvGetGhost"; }, std::chrono::seconds(20));
    }

    void AddRankedRun(const char* nickname, int time, const std::string& data)
    {
        this->AddTrackRun(nickname, 3, time, data);
    }

    std::vector<std::string> Pictures() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(pictures))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string pictures;
    std::filesystem::path previousFolder;
    std::unique_ptr<TvMode> tv;
};

// The menu and the job without a scene: no run is replayed.
class TvModeRequestTest : public TvServerFixture<LiveRunFixture>
{
protected:
    void MakeTvMode()
    {
        auto mode = std::make_unique<TvMode>(-1);
        ASSERT_TRUE(mode->Init(7, 3, 1));
        OpenMenu(std::move(mode));
    }
};

// The demo edition's track 7 with a short race, drawn headless.
class TvModeDemoTrackTest : public TvServerFixture<DemoTrackFixture>
{
protected:
    TvModeDemoTrackTest() { loadTrackId = 7; }

    void SetUp() override
    {
        TvServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The finish line a few metres below the start; only the slope
        // near the run is drawn.
        host.track.checkpoints.RemoveAll();
        host.track.checkpoints.Append(10);
        host.track.checkpoints.Append(20);
        host.viewDistance = 80.0f;
    }

    void TearDown() override
    {
        if (tv)
            tv->CloseHudElements();
        tv.reset();
        system.renderer = &renderer;
        gl.reset();
        surface.reset();
        TvServerFixture::TearDown();
    }

    // A training run driven on the script to the finish, as the qualifying
    // run the ranking holds: a copy of its record. The racer wears a red
    // suit, a colour the slope and the sky never show.
    Fm3::Pointer<RaceData> DriveQualifyingRun()
    {
        ProfileConfig::SetSuitHue(profile, 0.0f);
        ProfileConfig::SetDetailHue(profile, 4.0f);
        Fm3::Pointer<RaceData> copy = DriveTrainingRun({{0.0, 2, 1}, {1.5, 2, 0}}, 30.0);
        if (copy)
            copy->mRaceType = RaceLiveMode::Qualification;
        return copy;
    }

    // The TV mode of track 7 on its scene, drawn into a pbuffer of the
    // picture size.
    void MakeTvMode(int width = PictureWidth, int height = PictureHeight)
    {
        surface = FmTest::TestSurface::Create(Fm3::GlTarget::Pbuffer, width, height);
        ASSERT_TRUE(surface);
        Fm3::LoadGlExtensions();
        // With the texture manager of the game's renderer, over the test's
        // files.
        gl = std::make_unique<FmTest::TestGlRenderer>(width, height,
                                                      new Fm3::TextureManagerImpl(0, false, files.Get()));
        gl->InitializeState();
        system.renderer = gl.get();
        system.width = width;
        system.height = height;

        // The TV mode over the scene files of the demo data set as the
        // loading state would have loaded them.
        auto mode = std::make_unique<RaceTesting::LoadedFilesMode<TvMode>>(-1);
        LoadDemoTrack(*mode);
        ASSERT_TRUE(mode->Init(7, 3, 1));
        mode->InitScene();
        OpenMenu(std::move(mode));
    }

    // A frame as the application draws it: the mode's update, the
    // textures waiting for their upload, the buffers cleared, the mode's
    // drawing.
    void Frame(double seconds)
    {
        tv->Update(seconds);
        if (Fm3::TextureManager* textures = gl->GetTextureManager())
            textures->LoadTexture();
        gl->ClearBuffers();
        tv->Draw();
    }

    std::unique_ptr<FmTest::TestSurface> surface;
    std::unique_ptr<FmTest::TestGlRenderer> gl;
};

// The share of a picture's pixels in the rectangle (in shares of its size)
// that hold the racer's red suit, lit and shaded: warmer than the bluish
// snow, and paler than the deep red of the lines painted on the slope.
double SuitShare(const Fm3::Picture& picture, double left, double top, double right, double bottom)
{
    const int width = picture.GetWidth();
    const int height = picture.GetHeight();
    int count = 0;
    int all = 0;
    for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y)
    {
        for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x)
        {
            const std::uint8_t* p = picture.GetData() + 3 * (y * width + x);
            count += p[0] > p[2] + 12 && p[0] > p[1] + 10 && p[1] > 50 ? 1 : 0;
            ++all;
        }
    }
    return all ? static_cast<double>(count) / all : 0.0;
}

// How many pixels the most frequent colour of the picture covers, as a
// share of all.
double LargestFlatShare(const Fm3::Picture& picture)
{
    std::map<int, int> colours;
    const int pixels = picture.GetWidth() * picture.GetHeight();
    for (int i = 0; i < pixels; ++i)
    {
        const std::uint8_t* p = picture.GetData() + 3 * i;
        ++colours[p[0] << 16 | p[1] << 8 | p[2]];
    }
    int most = 0;
    for (const auto& colour : colours)
        most = std::max(most, colour.second);
    return pixels ? static_cast<double>(most) / pixels : 0.0;
}

} // namespace TvModeServerTesting

using namespace TvModeServerTesting;

TEST_F(TvModeDemoTrackTest, TheBatchReplaysTheBestRankedRunIntoJpegsOfTheWindowSizeAndReturnsToTheMenu)
{
    const Fm3::Pointer<RaceData> best = DriveQualifyingRun();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(best, nullptr);
    const int bestTime = best->mFinalTime;
    ASSERT_GT(bestTime, 0);
    EXPECT_LT(bestTime, 5000) << "a short race keeps the pictures few";
    AddRankedRun("Anna", bestTime, LiveRunText(best));
    AddRankedRun("Rival", bestTime + 5000,
                 LiveRunText(LiveRunRecord("Rival", 1, 3, {1000, bestTime + 5000}, bestTime + 5000)));

    MakeTvMode();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(TvTop(), "StateRaceTvMenu");
    // The standing scene in the menu: the clock does not move.
    const double inMenu = tv->raceClock;
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.05);
    EXPECT_EQ(tv->raceClock, inMenu);
    EXPECT_TRUE(Pictures().empty());

    session->SetParameter(Fm3::String("paidtrack"), Fm3::String("1"));
    // The operator does not wait for the menu to finish flipping in; it is
    // out of the pictures all the same.
    auto* menu = dynamic_cast<Fm3::GuiDialog*>(tv->GetStack()->GetTop()->GetDialog());
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->IsAnimationFinished(application.GetTime()));
    ASSERT_TRUE(RunBatch());
    ASSERT_EQ(TvTop(), "StateRaceTvReplay");
    EXPECT_TRUE(menu->IsHidden());
    EXPECT_TRUE(menu->IsClosing());
    EXPECT_EQ(tv->recordingImages, 1);
    EXPECT_EQ(tv->imagePrefix, Fm3::String("track7_tournament-1_rank1_"));
    ASSERT_EQ(tv->GetAvatarCount(), 1);
    EXPECT_EQ(tv->GetAvatar(0)->GetRecordedRecord()->mFinalTime, bestTime);

    // The batch: the login with the developer version text and without the
    // paid track, then the first of the qualifying ranking of track 7.
    const auto batches = server.GetBatches();
    ASSERT_FALSE(batches.empty());
    const Fm3::GameServer::Batch& batch = batches.back();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].name, "authorize");
    EXPECT_EQ(batch[0].Get("versionhash"), Fm3::DeveloperVersionHash);
    EXPECT_EQ(batch[0].Get("nickname"), "Anna");
    EXPECT_FALSE(batch[0].Has("paidtrack"));
    EXPECT_EQ(batch[1].name, "getghost");
    EXPECT_EQ(batch[1].Get("mode"), "3");
    EXPECT_EQ(batch[1].Get("parameter"), "1");
    EXPECT_EQ(batch[1].Get("trackid"), "7");
    EXPECT_EQ(batch[1].Get("weatherid"), "3");

    // Frame after frame until the run has ended and the menu is back.
    const double start = tv->raceClock;
    int frames = 0;
    while (TvTop() == "StateRaceTvReplay" && frames < 400 * 20)
    {
        Frame(0.1);
        ++frames;
    }
    ASSERT_EQ(TvTop(), "StateRaceTvMenu") << frames << " frames";
    EXPECT_EQ(tv->recordingImages, 0);
    // 1/400 s of race time per frame; the run ends at its final time.
    EXPECT_NEAR(tv->raceClock - start, frames / 400.0, 1e-6);
    EXPECT_NEAR(tv->raceClock - start, bestTime / 1000.0, 0.5);

    // A picture for every sixteen frames drawn while recording; the frame
    // in which the run ended was the last one captured.
    EXPECT_EQ(tv->frameCounter, frames - 1);
    const std::vector<std::string> names = Pictures();
    const int expected = tv->frameCounter / 16;
    ASSERT_GT(expected, 0);
    ASSERT_EQ(static_cast<int>(names.size()), expected);
    Fm3::Pointer<LoaderTesting::PlainFileIO> plainFiles(new LoaderTesting::PlainFileIO);
    for (int i = 0; i < expected; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "track7_tournament-1_rank1_%04d.jpg", i);
        ASSERT_EQ(names[static_cast<std::size_t>(i)], name);
        if (i != 0 && i != expected / 2 && i != expected - 1)
            continue;
        SCOPED_TRACE(name);
        std::unique_ptr<Fm3::Picture> picture(
            Fm3::LoadPicture((pictures + "/" + name).c_str(), plainFiles, 3));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), PictureWidth);
        EXPECT_EQ(picture->GetHeight(), PictureHeight);
        // The race as the replay's cameras film it, from the first picture
        // on: the racer in the middle of the picture, the slope round him,
        // no flat field (nor the operator's menu).
        // He stands a few pixels wide in this small picture, his suit
        // shaded by the skier's light (some nine pixels of the area).
        EXPECT_GT(SuitShare(*picture, 0.3, 0.2, 0.7, 0.8), 0.004);
        EXPECT_LT(LargestFlatShare(*picture), 0.2);
    }
}

TEST_F(TvModeRequestTest, AFailedRequestAnUnreadableAnswerOrNoRankedRunGoBackToTheMenu)
{
    struct Case
    {
        const char* what;
        std::function<void(Fm3::GameServer&)> script;
        const char* logged;
    };
    const Case cases[] = {
        {"an error of the server", [](Fm3::GameServer& s) { s.QueueError(5, "Not allowed"); }, "getghost failed"},
        {"an answer that does not read", [](Fm3::GameServer& s) { s.QueueBody("garbage"); }, "getghost failed"},
        {"no run in the ranking", [](Fm3::GameServer&) {}, "could not create car, got invalid ghost data"},
    };
    MakeTvMode();
    ASSERT_EQ(TvTop(), "StateRaceTvMenu");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.script(server);
        LineCapture log;
        ASSERT_TRUE(RunBatch());
        EXPECT_EQ(TvTop(), "StateRaceTvMenu");
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(tv->recordingImages, 0);
        EXPECT_EQ(tv->GetAvatarCount(), 0);
        const double clock = tv->raceClock;
        tv->Update(0.05);
        EXPECT_EQ(tv->raceClock, clock);
    }
    EXPECT_TRUE(Pictures().empty());
}

TEST_F(TvModeRequestTest, ATournamentAsksForTheFirstOfItsRanking)
{
    auto mode = std::make_unique<TvMode>(12);
    ASSERT_TRUE(mode->Init(7, 3, 1));
    OpenMenu(std::move(mode));
    ASSERT_TRUE(RunBatch());
    const auto batches = server.GetBatches();
    ASSERT_FALSE(batches.empty());
    const Fm3::GameServer::Batch& batch = batches.back();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1].name, "getghost");
    EXPECT_EQ(batch[1].Get("mode"), "3");
    EXPECT_EQ(batch[1].Get("parameter"), "1");
    EXPECT_EQ(batch[1].Get("tournamentid"), "12");
    EXPECT_FALSE(batch[1].Has("trackid"));
    EXPECT_EQ(TvTop(), "StateRaceTvMenu");
}


namespace TvModeServerTesting
{

// Where the racer stands in the active camera's picture: the middle of his
// body (the body's position 0.9 m up) in shares of the picture from its
// top left corner, and his height (1.8 m) as a share of the picture's
// height; behind the camera all 0.
struct RacerInView
{
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
};

void PrintTo(const RacerInView& view, std::ostream* out)
{
    *out << "at " << view.x << ", " << view.y << ", " << view.height << " of the height";
}

RacerInView PlaceInView(RaceMode& mode, Fm3::Avatar& racer)
{
    RacerInView view;
    Fm3::Vector3f viewPosition;
    const Fm3::Pointer<Fm3::Camera> camera = mode.GetActiveCamera(viewPosition);
    if (!camera)
        return view;
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    const Fm3::Vector3f offset = racer.GetPosition() + Fm3::Vector3f(0.0f, 0.9f, 0.0f) - camera->GetLocation();
    const float depth = offset.Dot(camera->GetDirection());
    if (depth <= dMin)
        return view;
    const float right = offset.Dot(camera->GetRight()) * dMin / depth;
    const float up = offset.Dot(camera->GetUp()) * dMin / depth;
    view.x = (right - rMin) / (rMax - rMin);
    view.y = (uMax - up) / (uMax - uMin);
    view.height = 1.8f * dMin / depth / (uMax - uMin);
    return view;
}

} // namespace TvModeServerTesting

TEST_F(TvModeDemoTrackTest, TheReplayCamerasFollowTheRacerFromTheStartInEveryPicture)
{
    // A run down track 7 from the start, which its first camera zone films,
    // into the second zone: the finish 155 m down the course, before the
    // first gate (which the run would miss).
    host.track.checkpoints.RemoveAll();
    host.track.checkpoints.Append(80);
    host.track.checkpoints.Append(155);
    host.viewDistance = 1000.0f;
    const Fm3::Pointer<RaceData> best = DriveQualifyingRun();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(best, nullptr);
    AddRankedRun("Anna", best->mFinalTime, LiveRunText(best));

    MakeTvMode();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunBatch());
    ASSERT_EQ(TvTop(), "StateRaceTvReplay");
    Fm3::Avatar* racer = tv->GetFocusAvatar();
    ASSERT_NE(racer, nullptr);

    // The frame in the middle of each picture's sixteen, as the replay's
    // camera sees it; only the frames are stepped, none drawn.
    int frames = 0;
    int pictures = 0;
    int outOfView = 0;
    while (TvTop() == "StateRaceTvReplay" && frames < 400 * 60)
    {
        tv->Update(0.02);
        if (frames++ % 16 != 8)
            continue;
        const RacerInView view = PlaceInView(*tv, *racer);
        // Near the middle of the picture, and not filling it.
        const bool seen =
            view.x > 0.25f && view.x < 0.75f && view.y > 0.25f && view.y < 0.75f && view.height < 0.6f;
        if (!seen && outOfView++ < 5)
            ADD_FAILURE() << "picture " << pictures << ": " << ::testing::PrintToString(view);
        ++pictures;
    }
    EXPECT_EQ(TvTop(), "StateRaceTvMenu");
    EXPECT_GT(pictures, best->mFinalTime * 25 / 1000 - 2);
    EXPECT_EQ(outOfView, 0) << "of " << pictures << " pictures";
}
