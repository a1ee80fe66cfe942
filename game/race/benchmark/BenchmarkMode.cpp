/*
 * Finds the highest graphics level at which a small race scene stays above a target frame rate.
 * InitScene hands the lowest row of the level table to the host, and EnterFirstState creates the
 * skiers, puts them on the track and starts the first measurement in StateBenchmarkTesting. Each
 * result goes through OnMeasured, which either resets the skiers, applies the next row and
 * measures again, or calls Finish with the row to keep. ApplyLevel works from the difference to
 * the row before, so levels have to be climbed one at a time.
 */
#include "game/race/benchmark/BenchmarkMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "engine/services/sound/SoundRenderer.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/benchmark/StateBenchmarkTesting.h"
#include "game/race/states/StateRaceLoading.h"

using Fm3::String;

// The columns follow the order that SetQualitySettings expects and that the Value enumerators
// index. No value falls from one row to the next, so a later row asks for at least as much as the
// one before.
const int BenchmarkMode::Levels[LevelCount][6] = {
    {100, 0, 0, 0, 0, 0}, {200, 1, 0, 0, 0, 0}, {200, 1, 1, 0, 0, 0}, {200, 1, 1, 1, 0, 0}, {200, 1, 1, 1, 1, 0},
    {300, 1, 1, 1, 1, 0}, {300, 1, 1, 1, 2, 0}, {300, 1, 1, 2, 2, 0}, {300, 1, 1, 2, 2, 1}, {300, 1, 2, 2, 2, 1},
    {500, 1, 2, 2, 2, 1}, {500, 1, 2, 2, 3, 1}, {500, 1, 2, 3, 3, 1}, {500, 1, 2, 3, 3, 2},
};

namespace BenchmarkParts
{

enum Value
{
    ViewDistance,
    Switch,
    Shadow,
    Scenery,
    Particles,
    Sixth
};

constexpr int Skiers = 2;
constexpr int Weather = 3;
constexpr int Training = 0;

} // namespace BenchmarkParts

using namespace BenchmarkParts;

BenchmarkMode::BenchmarkMode(int targetRate)
    : targetFrameRate(targetRate), level(0), startPosition(0.0f, 0.0f, 0.0f), startRotation(Fm3::Matrix3f::IDENTITY),
      picture(Picture)
{
    guiDraw = 0;
    guiDrawHud = 0;
    RegisterState(new StateBenchmarkTesting);
    if (RaceHost* host = RaceHost::Get())
        host->LoadPictureScreen(picture);
    Init(Track, Weather, Training);
}

BenchmarkMode::~BenchmarkMode() = default;

void BenchmarkMode::Update(double frameTime)
{
    RaceHost* host = RaceHost::Get();
    if (Fm3::LoadingScreen* screen = host ? host->GetPictureScreen(picture) : nullptr)
    {
        Fm3::System* system = Fm3::System::Current();
        Fm3::Application* application = system ? system->GetApplication() : nullptr;
        // The picture screen runs on the application's clock, not on frameTime; without an
        // application it gets 0.
        screen->Update(application ? application->GetTime() : 0.0);
    }
    RaceMode::Update(frameTime);
}

void BenchmarkMode::Draw()
{
    RaceHost* host = RaceHost::Get();
    if (IsTopState(&StateRaceLoading::ClassType()))
    {
        if (Fm3::LoadingScreen* screen = host ? host->GetLoadingScreen() : nullptr)
            screen->HideHint();
    }
    RaceMode::Draw();
    if (!IsTopState(&StateBenchmarkTesting::ClassType()) || !host)
        return;
    // Drawn after RaceMode::Draw so that the picture, and then the GUI, lie over the race scene.
    if (Fm3::LoadingScreen* screen = host->GetPictureScreen(picture))
        screen->Draw();
    host->DrawGui();
}

void BenchmarkMode::InitScene()
{
    // Level 0 has to be set here, before the base class builds the scene, because ApplyLevel
    // ignores level 0.
    if (RaceHost* host = RaceHost::Get())
        host->SetQualitySettings(Levels[0]);
    if (Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer())
        sound->SetSampleVolume(0.0f);
    RaceMode::InitScene();
}

void BenchmarkMode::EnterFirstState()
{
    // The start on the centre line, on the snow, facing down the track.
    Fm3::Vector3f tangent = Fm3::Vector3f::UNIT_Z;
    startPosition = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
    if (trackCurve)
    {
        // The curve is asked with a thousandth of startDistance: 25000 becomes 25.0. GetTangent
        // wants a curve parameter instead of a distance, hence the conversion through GetParameter
        // below.
        const float distance = static_cast<float>(startDistance) / 1000.0f;
        startPosition = trackCurve->GetPosition(distance);
        trackCurve->GetTangent(tangent, trackCurve->GetParameter(distance));
        tangent.Normalize();
    }
    else
        Fm3::Log::Error("BenchmarkMode: no track curve, starting at the origin");
    if (terrain)
    {
        Fm3::Vector3f normal;
        int id = 0;
        // Only the height is replaced; normal and id are outputs the call demands and are not used
        // further. Without terrain the curve's own height stays.
        startPosition.y = terrain->HeightAt(startPosition, normal, id, true);
    }
    // The tangent, the side axis across it and the up axis across both.
    startRotation = Fm3::OrientationFromDirection(tangent);

    for (int i = 0; i < Skiers; ++i)
    {
        Fm3::Pointer<PlayerData> player(new PlayerData);
        player->mName = u"benchmark";
        player->mCarve = 0;
        Fm3::Avatar* skier = CreatePlayerSkier(player, raceType, 0, 0);
        if (skier)
            skier->StartPhysics();
    }
    PlaceSkiers();
    // On first entry level is 0, so this returns at once and the first measurement runs with what
    // InitScene set.
    ApplyLevel(level);
    Measure();
}

void BenchmarkMode::PlaceSkiers()
{
    for (int i = 0; i < GetAvatarCount(); ++i)
    {
        // Skier 0 stands on the start itself, skier 1 one unit further along both world x and z,
        // so the two do not overlap at the same point.
        const float offset = static_cast<float>(i);
        GetAvatar(i)->Reset(startRotation, startPosition + Fm3::Vector3f(offset, 0.0f, offset));
    }
}

void BenchmarkMode::ApplyLevel(int newLevel)
{
    // Row 0 has no predecessor to compare with; the guard keeps both table reads below in range.
    if (newLevel < 1 || newLevel >= LevelCount)
        return;
    const int* now = Levels[newLevel];
    const int* before = Levels[newLevel - 1];
    // Only changed columns cause work: going from row 4 to row 5 just moves the view distance from
    // 200 to 300.
    if (now[ViewDistance] != before[ViewDistance])
        SetViewDistance(static_cast<float>(now[ViewDistance]));
    if (now[Shadow] != before[Shadow])
    {
        Fm3::Log::Info("BenchmarkMode: setting polyshadow level %d", now[Shadow]);
        for (int i = 0; i < GetAvatarCount(); ++i)
            GetAvatar(i)->AttachModel(now[Shadow]);
    }
    if (now[Scenery] != before[Scenery])
    {
        Fm3::Log::Info("BenchmarkMode: setting eco level to %d", now[Scenery]);
        PopulateEcoSystems(now[Scenery]);
    }
    if (now[Particles] != before[Particles])
    {
        Fm3::Log::Info("BenchmarkMode: setting particle level to %d", now[Particles]);
        if (RaceHost* host = RaceHost::Get())
            host->SetParticleSetting(now[Particles]);
        particleLevel = now[Particles];
        InitSnowParticles();
    }
}

void BenchmarkMode::Measure()
{
    SetFocusAvatar(GetAvatar(0));
    cameraMode = 1;
    SetState(&StateBenchmarkTesting::ClassType());
}

void BenchmarkMode::OnMeasured(double framesPerSecond)
{
    // Written as a negated comparison so that a rate that is not a number fails too. With a target
    // of 30, exactly 30.0 fails and 30.1 passes.
    if (!(framesPerSecond > static_cast<double>(targetFrameRate)))
    {
        Fm3::Log::Info("BenchmarkMode: test failed at level %d", level);
        // The failed row is given up for the last one that passed: failing at level 5 keeps row 4.
        // Failing at level 0 keeps row 0, as there is nothing lower.
        Finish(level > 0 ? level - 1 : 0);
        return;
    }
    Fm3::Log::Info("BenchmarkMode: test passed at level %d", level);
    ++level;
    if (level >= LevelCount)
    {
        Finish(LevelCount - 1);
        return;
    }
    // Back to the start before each level, so that the measurements begin from the same place and
    // can be compared.
    PlaceSkiers();
    ApplyLevel(level);
    Measure();
}

void BenchmarkMode::Finish(int settingsLevel)
{
    // The host receives the whole row, including the columns that ApplyLevel has no branch for.
    if (RaceHost* host = RaceHost::Get())
        host->SetQualitySettings(Levels[settingsLevel]);
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    // The application lets go of the mode and frees it after the frame.
    if (application && application->GetMode() == this)
        application->SetMode(nullptr);
    else
        Deactivate();
    Fm3::System::Shutdown(0, "benchmarkmode finished");
}
