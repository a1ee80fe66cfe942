/*
 * Builds a race from a data set and plays it frame by frame with no picture drawn. Each
 * constructor makes the race mode and any settings before the skier, because the skier is built on
 * them. Both public run calls share one loop: it sets the race clock, takes the physics steps due
 * by then, updates the skier and empties the race mode's event list. Input times count from the
 * race start, while the skier's clock also covers the frames before it, so the loop converts
 * between the two. The static scripts supply input for that loop, and the state record comparison
 * is meant for after a replay.
 */
#include "tools/demodata/run/DemoRun.h"

#include "engine/effects/shadow/ShadowMeshController.h"
#include "engine/effects/skinning/SkinningController.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/skier/SkierNode.h"
#include "game/physics/world/PhysicsWorld.h"

namespace DemoData
{

namespace
{

// Switches off the skinning and the shadow casting of every mesh below the
// object: nothing draws a demo run, and the skin's vertices and the shadow's
// are only what a picture shows (the skeleton, the bodies and the animation
// go on as in the game).
void LeaveUndrawn(Fm3::Spatial* object)
{
    // Both the recursion and the list of models may hand in an empty slot, so null ends the walk
    // here.
    if (!object)
        return;
    for (int i = 0; i < object->GetControllerCount(); ++i)
    {
        Fm3::Controller* controller = object->GetController(i);
        if (controller && (controller->IsKindOf(Fm3::SkinningController::ClassType()) ||
                           controller->IsKindOf(Fm3::ShadowMeshController::ClassType())))
            controller->SetActive(false);
    }
    if (object->IsKindOf(Fm3::Node::ClassType()))
    {
        // Only a node has children to descend into; any other object is done once its own
        // controllers are handled.
        auto* node = static_cast<Fm3::Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
            LeaveUndrawn(node->GetChild(i).Get());
    }
}

// The same for every model the skier's node holds.
void LeaveUndrawn(Fm3::Skier& skier)
{
    Fm3::SkierNode* node = skier.GetSkierNode();
    if (!node)
        return;
    for (Fm3::Node* model : {node->mpModel.Get(), node->mpVisibleModel.Get(), node->mpGhostModel.Get(),
                             node->mpShadowModel.Get(), node->mpShadowCaster.Get(), node->mpShadowMeshes.Get()})
        LeaveUndrawn(model);
}

// The data set's terrain, built by the first run over it.
std::shared_ptr<Fm3::TerrainQuadtree> SharedTerrain(const DemoDataSet& data)
{
    // The terrain is kept in the data set even though that comes in as const. Later runs get the
    // same tree, and shared ownership keeps it alive for whoever still uses it.
    if (!data.terrain)
        data.terrain = DemoRaceMode::BuildTerrain(data.trackRoot.Get());
    return data.terrain;
}

} // namespace

DemoRun::DemoRun(const DemoDataSet& data, int weather, std::int32_t credit, int raceType)
{
    // Installed before MakeRun, since the skier constructed there takes the settings in force at
    // that moment.
    settings = std::make_unique<DemoAvatarSettings>(data.skierScene.Get(), data.skierClips);
    settings->Install();
    MakeRun(data, weather, credit, raceType);
}

DemoRun::DemoRun(const DemoDataSet& data, int weather, std::int32_t credit, InstalledSettings)
{
    // The settings member stays null here, so the installed ones are left as they are; the race
    // type is 0.
    MakeRun(data, weather, credit, 0);
}

void DemoRun::MakeRun(const DemoDataSet& data, int weather, std::int32_t credit, int raceType)
{
    raceMode = std::make_unique<DemoRaceMode>(data.trackRoot.Get(), data.curves, data.track, weather, SharedTerrain(data));
    for (const auto& zone : data.zones)
        raceMode->cameraZones.Append(zone);
    player = new PlayerData;
    player->mName = u"demo";
    player->mCarve = 40;
    player->mGrip = 30;
    player->mSpeed = 30;
    skier = std::make_unique<Fm3::Skier>(raceMode.get(), player.Get(), data.track.id, weather, raceType, credit, 0);
    LeaveUndrawn(*skier);
}

DemoRun::DemoRun(const DemoDataSet& data, RaceData* recorded)
{
    // Without a record the weather falls back to 0. The player member stays empty in a replay,
    // because the skier is built from the record instead.
    raceMode = std::make_unique<DemoRaceMode>(data.trackRoot.Get(), data.curves, data.track,
                                              recorded ? recorded->mWeatherId : 0, SharedTerrain(data));
    settings = std::make_unique<DemoAvatarSettings>(data.skierScene.Get(), data.skierClips);
    settings->Install();
    skier = std::make_unique<Fm3::Skier>(raceMode.get(), recorded, false);
    LeaveUndrawn(*skier);
}

DemoRun::~DemoRun()
{
    // Members are destroyed in reverse order of declaration, which would take the two callbacks
    // before the skier. Resetting it here lets the skier go first, while the callbacks, the
    // settings and the race mode it was given as a bare pointer still exist.
    skier.reset();
}

void DemoRun::Run(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
                  const std::function<void(const RunSample&)>& sample)
{
    // With no event sink the loop still takes and deletes the events, so they don't pile up over a
    // run.
    Loop(seconds, script, frameTime, sample, nullptr, false);
}

void DemoRun::RunToEnd(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
                       const std::function<void(Fm3::Event&)>& events)
{
    Loop(seconds, script, frameTime, nullptr, events, true);
}

void DemoRun::Loop(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
                   const std::function<void(const RunSample&)>& sample,
                   const std::function<void(Fm3::Event&)>& eventSink, bool toEnd)
{
    // Before the start the skier stands in its start animation for a few
    // frames; the race starts in a frame of its own, before that frame's
    // update, as the race's start state does.
    for (int frame = 0; frame < StartFrames; ++frame)
    {
        // With a frame time of 0.02 these ten frames cover 0 to 0.18, and the race's frame 0
        // follows at 0.2.
        raceMode->raceClock = frameTime * frame;
        skier->Update(raceMode->raceClock);
    }
    const double start = frameTime * StartFrames;
    std::size_t next = 0;
    // Adding 0.5 rounds to the nearest whole frame, so a quotient that falls just short of a whole
    // number loses none. The loop below includes both ends: 300 s at 0.02 gives 15000, hence
    // frames 0 to 15000.
    const int frames = static_cast<int>(seconds / frameTime + 0.5);
    for (int frame = 0; frame <= frames; ++frame)
    {
        raceMode->raceClock = start + frameTime * frame;
        if (frame == 0)
            skier->StartPhysics();
        // Used as the number of steps still to take in this frame, so the physics rate need not
        // match the frame rate.
        const int steps = skier->GetStepForTime(raceMode->raceClock);
        for (int i = 0; i < steps; ++i)
        {
            // Read anew for each step, as the time belongs to the step about to be taken and not
            // to the frame.
            const double stepTime = skier->GetWorld()->GetTimeOfStep(skier->GetWorld()->GetStepCount());
            // Several events can fall due before one step and go in by their order in the script.
            // The script must be sorted by time, because an event that is not due yet holds back
            // those behind it. The index lives outside the frame loop, so each event is passed on
            // once.
            while (next < script.size() && start + script[next].time <= stepTime)
            {
                skier->SetInput(script[next].type, script[next].value);
                ++next;
            }
            // Comes after the script's events, so the pilot has the last word before the step.
            if (pilot)
                pilot(stepTime - start);
            skier->StepPhysics();
            if (stepObserver)
                stepObserver();
        }
        skier->Update(raceMode->raceClock);
        // The loop owns the events it takes. Each is deleted right after the sink returns, so a
        // sink must copy what it wants to keep.
        Fm3::Array<Fm3::Event*> events = raceMode->TakeEvents();
        for (int i = 0; i < events.GetQuantity(); ++i)
        {
            if (eventSink)
                eventSink(*events[i]);
            delete events[i];
        }
        // Frame 0 is the start itself and gives no sample; the first one reported has a time of
        // one frame.
        if (sample && frame > 0)
        {
            RunSample s;
            s.time = raceMode->raceClock - start;
            s.speed = skier->GetSpeed();
            s.trackDistance = skier->GetTrackPosition();
            // This element is the cosine of the angle between the body's own y axis and the
            // world's: 1 when upright, 0 when lying on its side, -1 when upside down. A skier
            // without a main body also reports 0.
            s.up = skier->GetMainBody() ? skier->GetMainBody()->orientation(1, 1) : 0.0f;
            sample(s);
        }
        // Tested last, so the events of the frame that ended the run have already reached the
        // sink.
        if (toEnd && skier->GetRecord()->mStatus != RaceData::Running)
            break;
    }
}

std::vector<ScriptedInput> DemoRun::DefaultScript(double seconds)
{
    std::vector<ScriptedInput> script;
    // Type 2 is the accelerate key; a value of 1 presses it and 0 releases it, here after 1.5 s.
    script.push_back({0.0, 2, 1});
    script.push_back({1.5, 2, 0});
    // Every 8 s a short swing to the left and straight back to the right.
    for (double t = 6.0; t + 0.4 < seconds; t += 8.0)
    {
        // The loop's bound admits a swing only if its last release fits: 20 s gives swings at 6
        // and 14, and none at 22.
        script.push_back({t, 0, 1});
        // The left key's release and the right key's press share one time. The release must stand
        // first, because events go in by list order.
        script.push_back({t + 0.2, 0, 0});
        script.push_back({t + 0.2, 1, 1});
        script.push_back({t + 0.4, 1, 0});
    }
    return script;
}

std::vector<ScriptedInput> DemoRun::RecordScript(double seconds)
{
    std::vector<ScriptedInput> script;
    script.push_back({0.0, 2, 1});
    script.push_back({2.0, 2, 0});
    // Every 10 s: a tuck, a turn left, a turn right, a short brake and a jump.
    for (double t = 4.0; t + 6.0 < seconds; t += 10.0)
    {
        // A round spans 5.7 s and is added only if 6 s remain beyond its start. For 30 s the
        // rounds begin at 4 and 14; one at 24 would need more than 30 and is left out.
        script.push_back({t, 2, 1});
        script.push_back({t + 2.0, 2, 0});
        script.push_back({t + 2.5, 0, 1});
        script.push_back({t + 2.8, 0, 0});
        script.push_back({t + 3.5, 1, 1});
        script.push_back({t + 3.8, 1, 0});
        // Types 3 and 4 are the brake and the jump key.
        script.push_back({t + 4.5, 3, 1});
        script.push_back({t + 4.8, 3, 0});
        script.push_back({t + 5.5, 4, 1});
        script.push_back({t + 5.7, 4, 0});
    }
    return script;
}

bool DemoRun::StateRecordsMatch(int& count) const
{
    // Stays 0 when either record or its key events are missing, which also makes the result false.
    count = 0;
    const RaceData* recorded = skier->GetRecordedRecord();
    const RaceData* own = skier->GetRecord();
    if (!recorded || !recorded->mpKeyEvents || !own || !own->mpKeyEvents)
        return false;
    const Fm3::KeyEventStream& a = *recorded->mpKeyEvents;
    const Fm3::KeyEventStream& b = *own->mpKeyEvents;
    // Set before the comparison, so on a mismatch the caller still learns how many records the
    // recording holds. Two empty streams match with a count of 0, so true alone doesn't prove that
    // anything was compared.
    count = a.GetTextRecordCount();
    if (a.GetTextRecordCount() != b.GetTextRecordCount())
        return false;
    for (int i = 0; i < count; ++i)
    {
        const auto& x = a.GetTextRecord(i);
        const auto& y = b.GetTextRecord(i);
        // The delta must agree as well as the content. Comparing the lengths first keeps the index
        // below within both arrays.
        if (x.delta != y.delta || x.characters.GetQuantity() != y.characters.GetQuantity())
            return false;
        for (int k = 0; k < x.characters.GetQuantity(); ++k)
        {
            if (x.characters[k] != y.characters[k])
                return false;
        }
    }
    return true;
}

} // namespace DemoData
