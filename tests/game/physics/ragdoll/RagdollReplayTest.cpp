#include "game/physics/RagdollTestSupport.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace RagdollTesting;

namespace
{

// A skier's ragdoll on a generated slope: it skis for half a second with two
// clips playing (the mixer feeds the joints' targets), then crashes and lies
// on the terrain for 5 s. Everything is made the same way each time.
struct CrashScene
{
    CrashScene()
    {
        terrain.AddMesh(TerrainTesting::MakeHeightField(
            40, 40, 1.0f, [](float x, float z) { return TerrainTesting::SlopeHeight(x, z) - 0.6f; }, -20.0f,
            -20.0f));
        terrain.Build();
        world.GetTerrains().Append(&terrain);
        ragdoll = BuildSkierRagdoll(world, skeleton, shapes);
        world.AddJoint(ragdoll);
        ragdoll->AddContactListener(&listener);
        ragdoll->SetCrashMode(false);
        skeleton.mixer->PlayAnimation(skeleton.crouch, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
        skeleton.mixer->PlayAnimation(skeleton.reach, true, 0.5f, 0.0f, 2.0f, 0.0f, false);
    }

    // The state digest after every 50 steps: 50 skiing, then 500 crashed.
    std::vector<std::string> Run()
    {
        std::vector<std::string> digests;
        for (int step = 1; step <= 550; ++step)
        {
            if (step == 51)
                ragdoll->SetCrashMode(true);
            world.Step(false);
            contacts += world.GetContacts().GetQuantity();
            if (step % 50 == 0)
                digests.push_back(StateDigest(world));
        }
        return digests;
    }

    SkierSkeleton skeleton;
    RigShapes shapes;
    TerrainQuadtree terrain;
    ContactTesting::ApplyingListener listener;
    PhysicsWorld world{Dt, 0.0f, GravityY, 0.0f};
    Ragdoll* ragdoll = nullptr;
    int contacts = 0;
};

TEST(RagdollReplay, ACrashedRagdollOnGeneratedTerrainReplaysBitForBitInASecondWorld)
{
    auto first = std::make_unique<CrashScene>();
    const float pelvisHeight = first->ragdoll->GetPart(Pelvis)->body->position.y;
    const std::vector<std::string> digests = first->Run();

    // It fell and lies on the ground: contacts, impulses through the
    // listener, a lower pelvis, and nothing blew up.
    EXPECT_GT(first->contacts, 0);
    EXPECT_FALSE(first->listener.delivered.empty());
    const RigidBody& pelvis = *first->ragdoll->GetPart(Pelvis)->body;
    EXPECT_LT(pelvis.position.y, pelvisHeight - 0.3f);
    for (int i = 0; i < first->ragdoll->GetPartCount(); ++i)
    {
        const Vector3f& p = first->ragdoll->GetPart(i)->body->position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
    }
    // The bones followed the bodies.
    EXPECT_NEAR(first->skeleton["bkn_c"]->local.GetTranslate().y, pelvis.position.y, 1e-5f);

    CrashScene second;
    EXPECT_TRUE(second.Run() == digests);
}

} // namespace
