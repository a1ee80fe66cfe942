#include "game/physics/SkierRigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace SkierTesting;

namespace
{

// A 60 s scripted run on a long slope: placed at the top, it pushes off,
// steers left and right, tucks, brakes, jumps twice, misses a flag, falls,
// is put back on the track and crosses the finish into the run-out. The
// input of each step is a function of the step alone, as a replay's
// recorded events are.
struct ScriptedRun
{
    // The slope drops by 1.5 m after three ledges, where the skier takes off.
    static float Height(float x, float z)
    {
        float drop = 0.0f;
        for (float ledge : {120.0f, 260.0f, 480.0f})
            drop += z > ledge ? 1.5f : 0.0f;
        return Slope(0.12f)(x, z) - drop;
    }

    ScriptedRun() : rig(&Height, 400.0f, 700.0f, 5.0f, 4711)
    {
        finish = FinishLine(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.2f, 0.0f, 1.0f), 25.0f);
    }

    void Input(int step)
    {
        SkierController& c = *rig.controller;
        const float t = static_cast<float>(step) * 0.01f;
        // Steering in turns of 1.5 s, with pauses.
        const int turn = static_cast<int>(t / 1.5f);
        const bool steering = t > 4.0f && std::fmod(t, 1.5f) < 1.1f;
        c.steerLeft = steering && turn % 2 == 0 ? 1 : 0;
        c.steerRight = steering && turn % 2 == 1 ? 1 : 0;
        c.accelerate = (t > 8.0f && t < 14.0f) || (t > 40.0f && t < 44.0f) ? 1 : 0;
        c.brake = (t > 20.0f && t < 23.0f) || (t > 46.0f && t < 47.5f) ? 1 : 0;
        c.jump = (t > 15.0f && t < 15.8f) || (t > 30.0f && t < 31.2f) ? 1 : 0;
        c.carve = c.steerLeft;
    }

    // Transitions at fixed steps, as the skier's rules would make them.
    void Events(int step)
    {
        SkierController& c = *rig.controller;
        if (step == 100)
            c.StartRun();
        if (step == 2500)
            c.StartMissFlagAnimation();
        if (step == 4000)
            c.Fall();
        if (step == 4300)
        {
            const Vector3f& p = rig.mainBody->position;
            Vector3f n;
            int id = 0;
            const float h = rig.terrain.HeightAt(Vector3f(0.0f, 0.0f, p.z), n, id, true);
            c.Place(Vector3f(0.0f, h + 0.1f, p.z), Matrix3f::IDENTITY, Vector3f(0.0f, 0.0f, 5.0f));
        }
        if (step == 5600)
        {
            const Vector3f& p = rig.mainBody->position;
            finish = FinishLine(Vector3f(p.x, p.y, p.z + 0.5f), Vector3f(0.2f, 0.0f, 1.0f), 25.0f);
            c.Finish(finish.Get(), 2);
        }
    }

    // The bodies' states and the controller's pose values after each step.
    std::vector<std::string> Run(int steps)
    {
        rig.PlaceAt(0.0f, 0.0f);
        std::vector<std::string> digests;
        digests.reserve(steps);
        for (int step = 0; step < steps; ++step)
        {
            Events(step);
            Input(step);
            rig.Step();
            std::string digest = StateDigest(rig.world);
            const SkierController& c = *rig.controller;
            const float values[] = {c.posture,         c.lean,          c.stance,     c.edge,
                                    c.steerAmount,     c.airBlend,      c.poseWeight, c.slopeAngle,
                                    c.lateralSmoothed, c.demandSmoothed};
            digest.append(reinterpret_cast<const char*>(values), sizeof values);
            digests.push_back(std::move(digest));
            states.push_back(c.GetState());
            airborne += c.GetState() == ControllerState::Skiing && !c.onGround ? 1 : 0;
        }
        return digests;
    }

    SkierRig rig;
    Pointer<SegmentedCurvef> finish;
    std::vector<ControllerState> states;
    int airborne = 0;
};

TEST(SkierReplay, AScriptedRunReplaysBitForBitInAFreshWorld)
{
    constexpr int Steps = 6000;
    std::vector<std::string> first;
    std::vector<ControllerState> states;
    {
        auto run = std::make_unique<ScriptedRun>();
        first = run->Run(Steps);
        states = run->states;
        // It went through every phase and nothing blew up.
        const Array<CollisionProxy*>& bodies = run->rig.world.GetBodies();
        for (int i = 0; i < bodies.GetQuantity(); ++i)
        {
            const Vector3f& p = static_cast<const RigidBody*>(bodies[i])->position;
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        }
        EXPECT_GT(run->rig.mainBody->position.z, 20.0f);
        EXPECT_GT(run->airborne, 0);
    }
    for (ControllerState s : {ControllerState::PushingOff, ControllerState::Skiing, ControllerState::Fallen,
                              ControllerState::RunningOut, ControllerState::FinishGesture})
        EXPECT_NE(std::find(states.begin(), states.end(), s), states.end()) << static_cast<int>(s);

    auto second = std::make_unique<ScriptedRun>();
    const std::vector<std::string> again = second->Run(Steps);
    ASSERT_EQ(again.size(), first.size());
    int differing = -1;
    for (std::size_t i = 0; i < first.size() && differing < 0; ++i)
    {
        if (again[i] != first[i])
            differing = static_cast<int>(i);
    }
    EXPECT_EQ(differing, -1);
}

} // namespace
