/*
 * Runs a race frame by frame. Update advances the race clock, steps the racers' physics together
 * and then moves what follows the camera; Draw renders skybox, scene and GUI through the active
 * camera. Racers are built from queued ghost records or from player data, and the mode owns them.
 * Posted events wait in a queue that is handed to the application after each physics step. Init
 * has to set track and race type before AddGhost can match records against them. While the loading
 * state is on top, no physics runs and no scene is drawn.
 */
#include "game/race/core/RaceMode.h"

#include "engine/effects/particles/CubeEmitter.h"
#include "engine/effects/particles/ParticleForce.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/debug/DebugCamera.h"
#include "engine/runtime/event/Event.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundRenderer.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/skier/Avatar.h"
#include "game/physics/skier/Skier.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/EcoGroupSetup.h"
#include "game/race/states/StateRaceBadPerformance.h"
#include "game/race/states/StateRaceLoading.h"
#include "game/race/video/RaceVideoRecorder.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/grid/ProximityGrid.h"
#include "game/terrain/grid/VegetationGrid.h"

#include <filesystem>
#include <utility>

using Fm3::Avatar;
using Fm3::Log;
using Fm3::Pointer;
using Fm3::String;

namespace
{

// A 2-D channel on a new sample of the file; null without a file.
Pointer<Fm3::Channel2d> MakeChannel(const String& file)
{
    if (file.GetLength() == 0)
        return Pointer<Fm3::Channel2d>();
    Fm3::SoundRenderer* renderer = Fm3::System::CurrentSoundRenderer();
    const Pointer<Fm3::Sample> sample(Fm3::CreateSoundSample(renderer, file));
    return Pointer<Fm3::Channel2d>(Fm3::CreateSoundChannel2d(sample, renderer));
}

} // namespace

RaceMode::RaceMode()
    : raceType(0), trackId(0), startPosition(0), benchmarkPosition(0), modelFiles(1, 1), paused(0),
      singleStepRequest(0), timeScaleIndex(0), videoMode(0), recording(0), subFrames(1), cameraMode(1),
      mpFocusAvatar(nullptr), mpDebugCamera(nullptr), curveShapes(1, 1), mpVegetationGrid(nullptr),
      viewDistance(1000.0f), particleLevel(0), guiDraw(1),
      guiDrawHud(1), loading(1), backgroundRequest(1), avatars(1, 8), ghostQueue(1, 8), queuedEvents(8, 8),
      hudLayout(0), hudElements{}, mpRadarView(nullptr), menuBackAds{}, mpFinishLineAd(nullptr), mpStatistics(new Fm3::StatisticsSectionTimer(String("RaceMode"))),
      frameTimes(HistoryCapacity, HistoryGrowth), stepTimes(HistoryCapacity, HistoryGrowth)
{
    mpStatistics->AttachToRoot();
    // Registered here so that Activate can select the loading state by its type.
    RegisterState(new StateRaceLoading);
    RegisterState(new StateRaceBadPerformance);
    nearPlane = 0.3f;
    RaceHost* host = RaceHost::Get();
    if (host)
    {
        const String sound = host->GetSoundFile();
        if (sound.GetLength() > 0)
            mpFinishChannel = MakeChannel(String("sounds/") + sound);
    }
    mpListener = new Fm3::Listener;
    mpListener->SetName(String("RacemodeListener"));
}

RaceMode::~RaceMode()
{
    if (mpRecorder)
        mpRecorder->Stop();
    mpRecorder.reset();
    RemoveAllAvatars();
    // Events still waiting are deleted without being delivered.
    for (int i = 0; i < queuedEvents.GetQuantity(); ++i)
        delete queuedEvents[i];
    queuedEvents.RemoveAll();
    Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer();
    // Cleared only if it is still this mode's listener; one that another owner has set since stays
    // in place.
    if (sound && sound->listener == mpListener.Get())
        sound->listener = Pointer<Fm3::Listener>();
    ecoGroups.clear();
    delete mpVegetationGrid;
    delete mpDebugCamera;
    delete mpStatistics;
}

double RaceMode::TimeScale(int index)
{
    // The first entry is never used.
    static const double scales[] = {0.75, 0.5, 0.35, 0.25};
    // Negative indices slow the race down: -2 gives 0.35.
    if (index < 0 && index >= -3)
        return scales[-index];
    // Positive indices speed it up by the reciprocal: 2 gives 1 / 0.35, about 2.86.
    if (index > 0 && index <= 3)
        return 1.0 / scales[index];
    // Index 0 and anything beyond three steps either way run at normal speed.
    return 1.0;
}

// The frame time is changed in place, so the base mode and the debug camera get the scaled or
// fixed value too.
void RaceMode::AdvanceClock(double& frameTime)
{
    if (timeScaleIndex != 0 && Fm3::System::IsDeveloperMode())
        frameTime *= TimeScale(timeScaleIndex);
    // While recording, the measured time is replaced by a fixed one, so the video runs evenly
    // however long a frame takes to draw. With 4 subframes each frame advances 1 / 100 s, and four
    // of them make one picture time of 1 / 25 s. This also overrides the time scale above.
    if (recording && mpRecorder)
        frameTime = 1.0 / (25.0 * subFrames);
    // A pause stops only the race clock; the frame time still goes on to the base mode and the
    // debug camera.
    if (!paused)
        raceClock += frameTime;
    else if (singleStepRequest)
    {
        // Used up at once, so one request moves the paused clock by a single step.
        singleStepRequest = 0;
        raceClock += SingleStep;
    }
}

void RaceMode::Update(double frameTime)
{
    AdvanceClock(frameTime);
    Mode::Update(frameTime);
    if (IsTopState(&StateRaceLoading::ClassType()))
        return;
    // Reached only when the loading state is no longer on top, so the first such frame ends the
    // loading phase.
    loading = 0;

    if (avatars.GetQuantity() > 0)
    {
        mpStatistics->BeginSection("RaceMode::Update physics");
        StepRacers();
    }

    mpStatistics->BeginSection("RaceMode::Update per renderframe");
    // A frame may hold no physics step or several; here each racer is given the race clock itself,
    // once per drawn frame.
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        avatars[i]->Update(raceClock);
        UpdateAvatarOpacity(avatars[i]);
    }
    UpdateFollowers(frameTime);
    mpStatistics->EndSection();
}

// Moves all racers forward in lockstep. The first racer that is not stopped sets the number of
// steps, and the others are only checked against it: with needs of 2, 0 and 3, the 0 passes, the 3
// is logged, and two steps are run.
void RaceMode::StepRacers()
{
    // Stays -1 when there is no racer left to step; the step loop is then skipped.
    int steps = -1;
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        const RaceData* record = avatars[i]->GetRecord();
        if (record && record->mStatus == RaceData::Stopped)
            continue;
        const int needed = avatars[i]->GetStepForTime(raceClock);
        if (steps < 0)
            steps = needed;
        else if (needed != 0 && needed != steps)
            Log::Error("cars not synchronized, different number of steps needed");
    }

    // Overwritten by each racer's step, so the history gets the time of the last one in the frame,
    // not a sum.
    double lastStepTime = -1.0;
    for (int step = 0; step < steps; ++step)
    {
        // Indexed afresh each time: an event handler may remove racers.
        for (int i = 0; i < avatars.GetQuantity(); ++i)
        {
            Avatar* racer = avatars[i];
            RaceData* own = racer->GetRecord();
            const RaceData* recorded = racer->GetRecordedRecord();
            if (!own)
                continue;
            // A replayed racer is not stopped the moment its run ends. With a recorded final time
            // of 60000, a finished racer is still stepped at 70000 and stopped at 70001; one that
            // is out has a margin of 5000, and any other state has none.
            if (recorded && own->mStatus != RaceData::Running)
            {
                const int lead = own->mStatus == RaceData::Finished ? 10000
                                 : own->mStatus == RaceData::Out   ? 5000
                                                                   : 0;
                if (racer->GetFinalTime() - recorded->mFinalTime > lead)
                    own->mStatus = RaceData::Stopped;
            }
            if (own->mStatus != RaceData::Stopped)
            {
                // This lap's value is dropped; it only sets the start, so that the next lap covers
                // StepPhysics alone.
                performanceTimer.Lap(1);
                racer->StepPhysics();
                lastStepTime = performanceTimer.Lap(1);
            }
        }
        // Delivered once every racer has made this step, so handlers see the racers at the same
        // point of the race, and no racer is removed while the inner loop runs.
        DispatchEvents();
    }

    const double lap = performanceTimer.Lap(0);
    // Frames without a physics step add to neither history, so both grow together and equal
    // indices belong to the same frame.
    if (steps > 0)
    {
        frameTimes.Append(static_cast<float>(lap));
        stepTimes.Append(static_cast<float>(lastStepTime));
    }
}

// Hands the queued events to the application in the order they were posted. The queue owns them:
// each is deleted after its delivery, and also when there is no application to take it.
void RaceMode::DispatchEvents()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    // A handler may post further events: they join the queue and are
    // handed on in the same pass.
    for (int i = 0; i < queuedEvents.GetQuantity(); ++i)
    {
        // Copied out of the array first, since a handler that posts an event may make the array
        // grow and move its elements.
        Fm3::Event* event = queuedEvents[i];
        if (application)
            application->OnEvent(event);
        delete event;
    }
    queuedEvents.RemoveAll();
}

void RaceMode::UpdateFollowers(double frameTime)
{
    mpStatistics->BeginSection("RaceMode::Update debug cam");
    if (mpDynamicFlags)
        mpDynamicFlags->UpdateTransformsAndBounds(raceClock, true);
    Fm3::Vector3f viewPosition;
    // Fetched once and shared by all the steps below. It may be null, for instance in camera mode
    // 3 with a focus racer but no debug camera.
    Pointer<Fm3::Camera> camera = GetActiveCamera(viewPosition);
    // The offset is in the camera's own space, so the light keeps its place relative to the view
    // when the camera turns.
    if (mpWorldLight && camera)
        mpWorldLight->SetLocation(camera->world.ApplyForward(Fm3::Vector3f(0.0f, -0.5f, -9.0f)));
    if (mpDebugCamera)
        mpDebugCamera->Update(frameTime);

    mpStatistics->BeginSection("RaceMode::Update eco system");
    if (mpFallingSnow)
        mpFallingSnow->Update(raceClock);
    if (mpGroundSnow)
        mpGroundSnow->Update(raceClock);
    if (camera)
    {
        // Has to come before the grids, the skybox, the sounds and the listener, which all work
        // from the camera's world transform.
        camera->UpdateTransformsAndBounds(raceClock, true);
        for (const auto& setup : ecoGroups)
        {
            if (setup->animated && setup->populated)
                setup->populated->UpdateTransformsAndBounds(raceClock, true);
            if (setup->grid)
                setup->grid->Update(camera);
        }
    }

    if (camera && mpSkybox)
    {
        mpStatistics->BeginSection("RaceMode::Update skybox");
        // Only the position is copied, not the rotation: the viewer never gets closer to the sky,
        // yet turning the camera still shows another part of it.
        mpSkybox->local.SetTranslate(camera->world.GetTranslate());
        mpSkybox->UpdateTransformsAndBounds(raceClock, true);
        mpSkybox->UpdateRenderStateStacks(nullptr, nullptr);
    }

    if (camera)
    {
        mpStatistics->BeginSection("RaceMode::Update sounds");
        if (mpSounds)
        {
            mpSounds->UpdateTransformsAndBounds(raceClock, true);
            mpSounds->UpdateRenderStateStacks(nullptr, nullptr);
            mpSounds->UpdateForCamera(camera);
        }
        // The falling snow's box rides ahead of and above the camera.
        Fm3::SceneObject* flakes = mpFallingSnow ? mpFallingSnow->GetObject() : nullptr;
        if (flakes && flakes->IsKindOf(Fm3::Spatial::ClassType()))
        {
            // Moved at once: the box wraps the flakes around where the mesh
            // stands in the world, and the scene root is not updated again.
            auto* box = static_cast<Fm3::Spatial*>(flakes);
            // Column 2 of the rotation serves as the viewing direction. A camera at (0, 5, 0)
            // facing along z puts the box at (0, 15, 30).
            box->local.SetTranslate(camera->world.GetTranslate() + 30.0f * camera->world.GetRotate().GetColumn(2) +
                                    Fm3::Vector3f(0.0f, 10.0f, 0.0f));
            box->UpdateTransformsAndBounds(raceClock, true);
        }
        mpListener->position = camera->world.GetTranslate();
        mpListener->orientation = camera->world.GetRotate();
        // Reported as standing still, however fast the camera moves.
        mpListener->velocity = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
        mpListener->positionChanged = true;
    }

    mpStatistics->BeginSection("RaceMode::Update mpVegetationGrid->Update");
    if (mpVegetationGrid)
        mpVegetationGrid->Update(camera);
}

void RaceMode::Draw()
{
    RaceHost* host = RaceHost::Get();
    // The scene may not be complete yet, so only the loading screen is drawn, with the GUI over
    // it.
    if (IsTopState(&StateRaceLoading::ClassType()))
    {
        Fm3::LoadingScreen* screen = host ? host->GetLoadingScreen() : nullptr;
        if (screen)
            screen->Draw();
        if (host)
            host->DrawGui();
        return;
    }
    Fm3::Renderer* renderer = Fm3::System::CurrentRenderer();
    // A one-time request: the colour is set by the first draw that gets here and not again until
    // the flag is raised.
    if (backgroundRequest)
    {
        backgroundRequest = 0;
        if (renderer)
            renderer->SetBackgroundColor(backgroundColor);
    }

    Fm3::Vector3f viewPosition;
    Pointer<Fm3::Camera> camera = GetActiveCamera(viewPosition);
    // Without a camera, or if the renderer does not accept it, the whole 3-D part is left out, but
    // the GUI below is still drawn.
    if (camera && renderer && renderer->SetCamera(camera))
    {
        mpStatistics->BeginSection("skybox");
        if (mpSkybox)
        {
            // The camera is attached to whichever root is drawn next: the skybox first, then the
            // scene.
            camera->AttachTo(mpSkybox, true);
            renderer->DrawScene(mpSkybox);
            if (sceneRoot)
                camera->AttachTo(sceneRoot, true);
            // Depth and stencil are cleared but the colours stay, so the scene covers the sky
            // whatever the size of the skybox.
            renderer->ClearZBuffer();
            renderer->ClearStencilBuffer();
        }
        else
        {
            Log::Debug("no skybox");
            // No sky has painted over the previous frame here, so the colours have to be cleared
            // as well.
            renderer->ClearBuffers();
        }
        mpStatistics->BeginSection("scene");
        if (sceneRoot)
            renderer->DrawScene(sceneRoot);
        renderer->EndScene();
    }
    mpStatistics->BeginSection("guidraw");
    if ((guiDraw || guiDrawHud) && host)
        host->DrawGui();
    // Grabbed after the GUI is drawn, so the picture includes it. Paused frames are left out, as
    // the race clock stands still in them.
    if (recording && !paused && mpRecorder)
        mpRecorder->GrabFrame();
    mpStatistics->EndSection();
}

void RaceMode::OnEvent(Fm3::Event* event)
{
    Mode::OnEvent(event);
}

void RaceMode::Activate()
{
    ShowMenuBackAds();
    SetState(&StateRaceLoading::ClassType());
    RaceHost* host = RaceHost::Get();
    // Music and scene sounds share half the host's music volume: 0.8 gives 0.4, and without a host
    // it is 0.5.
    const float musicVolume = host ? host->GetMusicVolume() * 0.5f : 0.5f;
    if (mpMusicChannel)
    {
        mpMusicChannel->volumeSlide = Fm3::Channel::VolumeSlide{0.0, -1.0, musicVolume, true};
        mpMusicChannel->panSlide = Fm3::Channel2d::PanSlide{0.0, 0.0, 0.0, true};
        mpMusicChannel->timeout = -1.0;
        mpMusicChannel->request = Fm3::Channel::RequestPlay;
    }
    if (mpSceneSoundGroup)
    {
        mpSceneSoundGroup->volume = musicVolume;
        mpSceneSoundGroup->Resume();
    }
    Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer();
    // Sounds are heard from this mode's listener, which UpdateFollowers places at the camera,
    // until Deactivate takes it out again.
    if (sound)
        sound->listener = mpListener;
}

void RaceMode::Deactivate()
{
    CloseHudElements();
    FreeAdBanners();
    if (mpFinishLineAd)
    {
        if (Fm3::GuiSystemInterface* gui = Fm3::System::CurrentGuiSystem())
            gui->CloseDialog(mpFinishLineAd, -1);
        // Forgotten even when there is no GUI system, so a later Deactivate does not try to close
        // the same dialog again.
        mpFinishLineAd = nullptr;
    }
    Mode::Deactivate();
    if (mpMusicChannel)
        mpMusicChannel->request = Fm3::Channel::RequestStop;
    if (mpSceneSoundGroup)
        mpSceneSoundGroup->Stop();
    Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer();
    if (sound)
        sound->listener = Pointer<Fm3::Listener>();
}

void RaceMode::RemoveAllAvatars()
{
    // The focus is one of the racers deleted below, so the pointer to it must not outlive them.
    mpFocusAvatar = nullptr;
    // Emptied first, so that nothing reaches a racer being deleted.
    const Fm3::Array<Avatar*> racers = avatars;
    avatars.RemoveAll();
    for (int i = 0; i < racers.GetQuantity(); ++i)
        delete racers[i];
}

Avatar* RaceMode::GetFocusAvatar()
{
    return mpFocusAvatar;
}

void RaceMode::StartPhysics()
{
    Log::Info("starting physics");
    for (int i = 0; i < avatars.GetQuantity(); ++i)
        avatars[i]->StartPhysics();
}

// Hides a replayed racer once it has stopped, and keeps the others from blocking the view of the
// focus racer. They are drawn at 0.7, and nearer than 3.5 units they fade in proportion to the
// distance: 2.25 gives 1.25 * 0.7 / 2.5 = 0.35, and 1 or less gives 0. The focus racer itself
// stays opaque.
void RaceMode::UpdateAvatarOpacity(Avatar* racer)
{
    if (!racer)
        return;
    float alpha = 1.0f;
    const RaceData* own = racer->GetRecord();
    if (racer->GetRecordedRecord() && own && own->mStatus == RaceData::Stopped)
        alpha = 0.0f;
    Avatar* focus = GetFocusAvatar();
    if (focus && focus != racer)
    {
        alpha *= 0.7f;
        const float d = (racer->GetPosition() - focus->GetPosition()).Length();
        if (d < 3.5f)
            alpha = (d - 1.0f) * alpha / 2.5f;
        if (alpha < 0.0f)
            alpha = 0.0f;
    }
    racer->SetOpacity(alpha);
}

String RaceMode::GetEditionName()
{
    RaceHost* host = RaceHost::Get();
    return host ? host->GetEditionName() : String();
}

bool RaceMode::CreateGhostAvatars(bool noPhysics)
{
    RaceHost* host = RaceHost::Get();
    bool result = true;
    for (int i = 0; i < ghostQueue.GetQuantity(); ++i)
    {
        RaceData* record = ghostQueue[i];
        if (!record)
        {
            // An empty entry is logged and skipped; it does not make the result false.
            Log::Error("CreateGhostAvatars: NULL Racedata for ghost %d", i);
            continue;
        }
        // Hidden ghosts need no simulation, but the first of a replay is the
        // race itself; a video shows every racer.
        if (!videoMode && i > 0 && host && !host->GetShowGhosts())
            noPhysics = true;
        if (!CreateSkierFromRaceData(record, noPhysics))
            result = false;
    }
    // The records have served once the racers exist. The empty queue also lets QueueRecordedRuns
    // fill it for another run.
    ClearGhosts();
    return result;
}

// Puts the runs of the present racers back into the ghost queue, so that the same race can be
// built again.
void RaceMode::QueueRecordedRuns(bool excludeFocus)
{
    // Ghosts that are already queued take precedence; nothing is mixed in with them.
    if (ghostQueue.GetQuantity() > 0 || avatars.GetQuantity() == 0)
        return;
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        if (excludeFocus && avatars[i] == mpFocusAvatar)
            continue;
        // A racer without a recorded run adds an empty entry, which CreateGhostAvatars skips.
        ghostQueue.Append(Pointer<RaceData>(avatars[i]->GetRecordedRecord()));
    }
}

Avatar* RaceMode::CreateSkierFromRaceData(RaceData* raceData, bool noPhysics)
{
    Log::Debug("creating new skier");
    return EnterNewRacer(new Fm3::Skier(this, raceData, noPhysics));
}

// Track and weather come from the mode's own fields, so Init must have run; the race type is the
// argument's and not the mode's.
Avatar* RaceMode::CreatePlayerSkier(PlayerData* playerData, int newRaceType, int credit, int referenceTime)
{
    Log::Debug("creating new skier");
    return EnterNewRacer(new Fm3::Skier(this, playerData, trackId, weather, newRaceType, credit, referenceTime));
}

Avatar* RaceMode::EnterNewRacer(Avatar* racer)
{
    RaceHost* host = RaceHost::Get();
    // A racer that enters during a pause starts silent; ResumeRace gives it the host's volume.
    racer->SetSoundVolume(paused ? 0.0f : (host ? host->GetAvatarVolume() : 1.0f));
    // From here on the mode owns the racer and RemoveAllAvatars deletes it.
    avatars.Append(racer);
    return racer;
}

bool RaceMode::AddGhost(RaceData* raceData, bool force)
{
    if (!raceData)
        return false;
    // Forcing skips the comparison, so a record of another track or race type is queued as well.
    if (force || (raceData->mTrackId == trackId && raceData->mRaceType == raceType))
    {
        ghostQueue.Append(Pointer<RaceData>(raceData));
        return true;
    }
    Log::Error("incompatible ghost, trackid or racetype differs");
    return false;
}

// The front place matters: CreateGhostAvatars keeps the physics of entry 0 even when ghosts are
// hidden.
bool RaceMode::AddGhostFirst(RaceData* raceData)
{
    if (ghostQueue.GetQuantity() == 0)
        return AddGhost(raceData, false);
    if (!AddGhost(raceData, false))
        return false;
    // AddGhost has put the record at the end; the others move up by one to free the front. With A
    // and B queued, adding C gives A, B, C and then C, A, B.
    const int last = ghostQueue.GetQuantity() - 1;
    // Holds the record while the shift overwrites its old place.
    Pointer<RaceData> first = ghostQueue[last];
    for (int i = last; i > 0; --i)
        ghostQueue[i] = ghostQueue[i - 1];
    ghostQueue[0] = first;
    return true;
}

Pointer<RaceData> RaceMode::GetGhost(int index) const
{
    if (index < 0 || index >= ghostQueue.GetQuantity())
        return Pointer<RaceData>();
    return ghostQueue[index];
}

void RaceMode::ClearGhosts()
{
    ghostQueue.RemoveAll();
}

// A null or incompatible record is left out, so the queue may end up with two ghosts, one or none.
void RaceMode::ReplaceGhosts(RaceData* first, RaceData* second)
{
    ClearGhosts();
    AddGhost(first, false);
    AddGhost(second, false);
}

bool RaceMode::Init(int newTrackId, int weatherId, int newRaceType)
{
    RaceHost* host = RaceHost::Get();
    RaceHost::Track track;
    // Tested before any field is written, so an unknown track leaves the mode as it was.
    if (!host || !host->GetTrack(newTrackId, track))
        return false;
    weather = weatherId;
    raceType = newRaceType;
    trackId = newTrackId;
    trackName = track.name;
    startPosition = track.startPosition;
    startDistance = track.startPosition;
    benchmarkPosition = track.benchmarkPosition;
    // Race type 2 runs in the tournament area; any other type uses the qualifying area.
    trackArea = newRaceType == 2 ? track.tournamentArea : track.qualifyArea;
    checkpointDistances = track.checkpoints;
    // The scene file repeats the track's name as folder and file: for a track "abc" it is
    // "scene/abc/abc", and the skybox is "scene/abc/sbox".
    sceneFile = String("scene/") + trackName + String("/") + trackName;
    sceneName = sceneFile;
    skyboxFile = String("scene/") + trackName + String("/sbox");
    raceClock = 0.0;
    host->GetEcoModelFiles(newTrackId, modelFiles);
    mpMusicChannel = MakeChannel(host->GetMusicFile(newTrackId));
    if (mpMusicChannel)
        mpMusicChannel->loop = true;
    // Racers of an earlier race belong to the previous track, so they are deleted here; new ones
    // are created after Init.
    RemoveAllAvatars();
    mpFocusAvatar = nullptr;
    return true;
}

void RaceMode::LoadingFailed()
{
    Fm3::System::Shutdown(-1, "could not load race mode scenes");
}

// The modes a player starts from the menu go back to it with a message box,
// the game goes on.
void RaceMode::ReturnToMenuAfterFailedLoading()
{
    Log::Error("could not load the track %s, back to the menu", trackName.GetText());
    if (RaceHost* host = RaceHost::Get())
        host->SwitchToMenuWithMessage(String("message_track_load_failed"));
}

// Hands the racer over to the mode, which deletes it along with the others. Unlike EnterNewRacer,
// this leaves its sound volume as it is.
void RaceMode::AddAvatar(Avatar* racer)
{
    if (racer)
        avatars.Append(racer);
}

Avatar* RaceMode::GetAvatar(int index) const
{
    return index >= 0 && index < avatars.GetQuantity() ? avatars[index] : nullptr;
}

int RaceMode::IndexOfAvatar(const Avatar* racer) const
{
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        if (avatars[i] == racer)
            return i;
    }
    return -1;
}

// Picks the camera for the current mode. The result may be null, so callers have to test it; the
// view position is zero except in mode 1.
Pointer<Fm3::Camera> RaceMode::GetActiveCamera(Fm3::Vector3f& viewPosition)
{
    viewPosition = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
    // Comes before the focus test, since the debug camera needs no racer. Without a debug camera,
    // mode 3 ends in the null default below, or in the panorama camera if there is no focus.
    if (cameraMode == 3 && mpDebugCamera)
        return Pointer<Fm3::Camera>(mpDebugCamera->GetCamera());
    Avatar* focus = GetFocusAvatar();
    if (!focus)
        return mpPanoramaCamera;
    switch (cameraMode)
    {
        case 0:
            return Pointer<Fm3::Camera>(focus->GetSecondaryCamera());
        case 1:
            viewPosition = focus->GetViewPosition();
            return Pointer<Fm3::Camera>(focus->GetCamera());
        case 2:
            return Pointer<Fm3::Camera>(focus->GetFreeCamera());
        default:
            return Pointer<Fm3::Camera>();
    }
}

void RaceMode::PauseRace()
{
    for (int i = 0; i < avatars.GetQuantity(); ++i)
        avatars[i]->PauseSounds(true);
    if (mpSceneSoundGroup)
        mpSceneSoundGroup->Pause();
    // The flag is what halts the race: AdvanceClock no longer moves the clock, so no time passes
    // for the physics.
    paused = 1;
}

void RaceMode::ResumeRace()
{
    RaceHost* host = RaceHost::Get();
    const float volume = host ? host->GetAvatarVolume() : 1.0f;
    for (int i = 0; i < avatars.GetQuantity(); ++i)
    {
        avatars[i]->PauseSounds(false);
        // Set again for each racer, because one that entered during the pause was given volume 0.
        avatars[i]->SetSoundVolume(volume);
    }
    if (mpSceneSoundGroup)
        mpSceneSoundGroup->Resume();
    paused = 0;
}

void RaceMode::AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node)
{
    // The node passed along is the one whose transforms UpdateFollowers refreshes every frame.
    StandInGateFlag(gateIndex, firstFlag, node, mpDynamicFlags);
}

void RaceMode::ReleaseGateFlag(int gateIndex, bool firstFlag)
{
    RestoreGateFlag(gateIndex, firstFlag, mpDynamicFlags);
}

// The first curve of that name wins and empty entries are passed over. A missing name gives a
// warning and null, which the caller has to handle.
Fm3::SegmentedCurvef* RaceMode::FindSpline(const String& name)
{
    for (int i = 0; i < curveShapes.GetQuantity(); ++i)
    {
        if (curveShapes[i] && curveShapes[i]->GetName() == name)
            return curveShapes[i];
    }
    Log::Warning("spline %s not found", name.GetText());
    return nullptr;
}

// Takes over the event, which is deleted after delivery. It is not handled at once but after the
// current physics step; posted while no steps run, it waits for the next one.
void RaceMode::PostEvent(Fm3::Event* event)
{
    if (event)
        queuedEvents.Append(event);
}

void RaceMode::ReplaceTokens(std::u16string& text)
{
    // Looked for first, so that texts without a video token skip the path work and the
    // conversions.
    if (text.find(u"[video") != std::u16string::npos)
    {
        const std::filesystem::path file(savedVideoFile);
        // For a saved file "/videos/run.avi" the three values are the full path, "run.avi" and
        // "/videos".
        const std::pair<const char16_t*, std::string> tokens[] = {
            {u"[videofile]", savedVideoFile},
            {u"[videoname]", file.filename().string()},
            {u"[videofolder]", file.parent_path().string()}};
        for (const auto& [token, value] : tokens)
        {
            std::u16string wide;
            Fm3::Utf8ToWide(wide, value.c_str());
            Fm3::ReplaceAllWide(text, token, wide);
        }
    }
    // The base comes last and works on the text with the video values already filled in.
    Fm3::Mode::ReplaceTokens(text);
}

void RaceMode::StartVideoCapture(int quality)
{
    // Works only if the recording flag was raised beforehand; the same flag makes AdvanceClock use
    // the fixed frame time.
    if (!recording)
        return;
    // A recorder left over from an earlier capture is finished first, without the message box that
    // StopVideoCapture shows.
    if (mpRecorder)
    {
        mpRecorder->Stop();
        mpRecorder.reset();
    }
    Fm3::Renderer* renderer = Fm3::System::CurrentRenderer();
    RaceHost* host = RaceHost::Get();
    if (host && host->IsHqVideo() && renderer)
    {
        subFrames = 4;
        const int width = renderer->GetWidth();
        const int height = renderer->GetHeight();
        // The fourth argument grows with the picture: 1280 by 720 gives 921600 / 50 = 18432.
        mpRecorder = std::make_unique<RaceVideoRecorder>(renderer, width, height, width * height / 50, subFrames, true);
    }
    else
    {
        // Any other quality keeps the present subframe count, which is 1 after StopVideoCapture.
        if (quality == 0)
            subFrames = 2;
        else if (quality == 1)
            subFrames = 4;
        mpRecorder = std::make_unique<RaceVideoRecorder>(renderer, 640, 480, 2048, subFrames, false);
    }
    mpRecorder->Start();
}

void RaceMode::StopVideoCapture()
{
    if (recording && mpRecorder)
    {
        const bool saved = mpRecorder->Stop();
        // Read before the recorder is destroyed, as the name is needed for the message.
        const std::string file = mpRecorder->GetSavedFileName();
        mpRecorder.reset();
        // The player waited for the video: where it went, or that it failed,
        // is told in a box.
        RaceHost* host = RaceHost::Get();
        if (!saved && host)
            host->ShowMessageBox(Fm3::String("message_video_failed"));
        else if (!file.empty())
        {
            std::error_code error;
            // This overload reports a failure through the error code and does not throw; the name
            // is then kept as the recorder gave it.
            const std::filesystem::path absolute = std::filesystem::absolute(file, error);
            // Has to be set before the box opens, because ReplaceTokens takes the video tokens
            // from this field.
            savedVideoFile = error ? file : absolute.lexically_normal().string();
            Fm3::Log::Info("RaceVideoRecorder: video saved as %s", savedVideoFile.c_str());
            if (host)
                host->ShowMessageBox(Fm3::String("message_video_saved"));
        }
    }
    // Reset even when nothing was recorded, so that a raised subframe count does not carry over
    // into the next capture.
    subFrames = 1;
}
