/*
 * Drives one skier through a scripted run without the game, in simulated time. The constructor
 * builds the race mode, installed settings and player that the skier is made from. Run then sets
 * the race clock frame by frame, takes the physics steps due up to that clock, feeding in script
 * entries on the way, and reports a sample after each frame.
 */
#include "tools/demodata/DemoRun.h"

#include "game/physics/body/RigidBody.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/world/PhysicsWorld.h"

namespace DemoData
{

DemoRun::DemoRun(const DemoDataSet& data, int weather, std::int32_t credit)
{
    raceMode = std::make_unique<DemoRaceMode>(data.trackRoot.Get(), data.curves, data.track, weather);
    settings = std::make_unique<DemoAvatarSettings>(data.skierScene.Get());
    // Done before the skier is made, so that its constructor already finds these settings.
    settings->Install();
    player = new PlayerData;
    player->mName = u"demo";
    player->mCarve = 40;
    player->mGrip = 30;
    player->mSpeed = 30;
    skier = std::make_unique<Fm3::Skier>(raceMode.get(), player.Get(), data.track.id, weather, 0, credit, 0);
}

DemoRun::~DemoRun()
{
    // The skier was built on raw pointers to the race mode and the player, so it goes first,
    // whatever order the members are declared in.
    skier.reset();
}

void DemoRun::Run(double seconds, const std::vector<ScriptedInput>& script, double frameTime,
                  const std::function<void(const RunSample&)>& sample)
{
    raceMode->raceClock = 0.0;
    skier->Update(0.0);
    skier->StartPhysics();
    std::size_t next = 0;
    // Adding a half rounds to the nearest frame: 0.3 / 0.1 comes out just below 3 and would
    // otherwise be cut to 2.
    const int frames = static_cast<int>(seconds / frameTime + 0.5);
    for (int frame = 1; frame <= frames; ++frame)
    {
        // Multiplied rather than summed, so rounding errors do not build up over a long run.
        raceMode->raceClock = frameTime * frame;
        const int steps = skier->GetStepForTime(raceMode->raceClock);
        for (int i = 0; i < steps; ++i)
        {
            const double stepTime = skier->GetWorld()->GetTimeOfStep(skier->GetWorld()->GetStepCount());
            // Entries take effect at physics steps, not at frames. The index only moves forward,
            // so the script must be sorted by time; an early entry behind a later one would wait
            // for it.
            while (next < script.size() && script[next].time <= stepTime)
            {
                skier->SetInput(script[next].type, script[next].value);
                ++next;
            }
            skier->StepPhysics();
        }
        skier->Update(raceMode->raceClock);
        // Nobody consumes the race events here.
        Fm3::Array<Fm3::Event*> events = raceMode->TakeEvents();
        for (int i = 0; i < events.GetQuantity(); ++i)
            delete events[i];
        if (sample)
        {
            RunSample s;
            s.time = raceMode->raceClock;
            s.speed = skier->GetSpeed();
            s.trackDistance = skier->GetTrackPosition();
            s.up = skier->GetMainBody() ? skier->GetMainBody()->orientation(1, 1) : 0.0f;
            sample(s);
        }
    }
}

std::vector<ScriptedInput> DemoRun::DefaultScript(double seconds)
{
    std::vector<ScriptedInput> script;
    script.push_back({0.0, 2, 1});
    script.push_back({1.5, 2, 0});
    for (double t = 6.0; t + 0.3 < seconds; t += 6.0)
    {
        // With 20 seconds, the presses at 6, 12 and 18 get types 1, 0 and 1. The loop condition
        // keeps each release, 0.3 later, inside the run.
        const int type = static_cast<int>(t / 6.0) % 2 == 0 ? 0 : 1;
        script.push_back({t, type, 1});
        script.push_back({t + 0.3, type, 0});
    }
    return script;
}

} // namespace DemoData
