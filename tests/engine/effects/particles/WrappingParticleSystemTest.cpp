/*
 * Checks a particle system that keeps its live particles inside a box centred on its mesh, and the
 * streaming of that system and of a cascade that refers to it. The first two tests place particles
 * by hand through a small fixture, run the forces or a whole update, and read the positions back.
 * The last one saves a cascade to bytes, loads it again and compares the entries, so its factories
 * have to be registered before the load.
 */
#include "engine/effects/particles/ParticleTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/effects/particles/ParticleCascade.h"
#include "engine/effects/particles/WrappingParticleSystem.h"
#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

// A box of 60 x 40 x 60 about its mesh.
struct SnowBox
{
    // With the mesh at the origin the box runs from -30 to 30 in x and z, and from -20 to 20 in y.
    SnowBox() : mesh(new Particles(8, nullptr, 1)), system(new WrappingParticleSystem(60.0, 40.0, 60.0))
    {
        mesh->AttachController(system);
    }

    // Sets only the alive flag and the position. The system's live count, the speed and the
    // direction stay as they were, so a test that needs them sets them itself.
    Particle& Place(int i, const Vector3d& position)
    {
        Particle& p = system->GetParticles()[i];
        p.alive = true;
        p.position = position;
        return p;
    }

    Pointer<Particles> mesh;
    Pointer<WrappingParticleSystem> system;
};

TEST(WrappingParticleSystemTest, FlakesThatLeaveTheBoxComeBackOnTheOppositeSide)
{
    struct Case
    {
        const char* name;
        Vector3d position;
        Vector3d wrapped;
    };
    // The range is half open: the lower face belongs to the box and the upper one does not, so 20
    // becomes 20 - 40 = -20. The last case starts at -180 and needs three widths, -180 + 3 * 60 =
    // 0, so adding a single box size would not be enough.
    const Case cases[] = {
        {"below the bottom", {0.0, -20.5, 0.0}, {0.0, 19.5, 0.0}},
        {"beyond the right", {31.0, 0.0, 0.0}, {-29.0, 0.0, 0.0}},
        {"inside", {10.0, 5.0, -7.0}, {10.0, 5.0, -7.0}},
        {"on the lower face", {0.0, -20.0, -30.0}, {0.0, -20.0, -30.0}},
        {"on the upper face", {0.0, 20.0, 30.0}, {0.0, -20.0, -30.0}},
        {"2.5 box sizes below the corner", {-30.0 - 150.0, 0.0, 0.0}, {-30.0 + 30.0, 0.0, 0.0}},
    };
    for (const Case& c : cases)
    {
        SnowBox box;
        Particle& p = box.Place(0, c.position);
        // A real velocity makes a stray move visible: a step of 1 at speed 2 would lower y by 2,
        // and the expected positions leave no room for that.
        p.direction = Vector3d(0.0, -1.0, 0.0);
        p.speed = 2.0;
        box.system->UpdateForces(1.0);
        EXPECT_EQ(p.position.x, c.wrapped.x) << c.name;
        EXPECT_EQ(p.position.y, c.wrapped.y) << c.name;
        EXPECT_EQ(p.position.z, c.wrapped.z) << c.name;
        // Only the place changes.
        EXPECT_EQ(p.direction.y, -1.0) << c.name;
        EXPECT_EQ(p.speed, 2.0) << c.name;
    }
}

TEST(WrappingParticleSystemTest, TheBoxFollowsTheMeshAndTheStepShowsNoJump)
{
    SnowBox box;
    const Vector3d start[] = {{-29.0, 0.0, 5.0}, {0.0, -19.0, 0.0}, {29.5, 19.0, -29.0}};
    for (int i = 0; i < 3; ++i)
        box.Place(i, start[i]);
    Particle& dead = box.system->GetParticles()[3];
    // This slot is not marked alive, so its far position has to survive both updates. A live
    // particle at 500 would end up at 80 once the box has moved.
    dead.position = Vector3d(500.0, 0.0, 0.0);
    ASSERT_TRUE(box.system->Update(1.0));

    // The box now spans 70 to 130 in x, which leaves all three particles outside. They should land
    // at 91, 120 and 89.5, after shifts of 120, 120 and 60.
    box.mesh->world.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    ASSERT_TRUE(box.system->Update(2.0));
    EXPECT_EQ(box.system->GetCentre().x, 100.0);
    for (int i = 0; i < 3; ++i)
    {
        const Particle& p = box.system->GetParticles()[i];
        EXPECT_GE(p.position.x, 70.0) << i;
        EXPECT_LT(p.position.x, 130.0) << i;
        // The shift has to be a whole number of box widths, or the pattern of flakes would visibly
        // change: from -29 to 91 is 120 / 60 = 2.
        const double moved = (p.position.x - start[i].x) / 60.0;
        EXPECT_EQ(moved, std::round(moved)) << i;
        EXPECT_EQ(p.position.y, start[i].y) << i;
        // Wrapped before the step: the motion shows no jump.
        EXPECT_EQ(p.previousPosition.x, p.position.x) << i;
        EXPECT_EQ(box.mesh->GetMotion()->GetData()[i].x, 0.0f) << i;
    }
    EXPECT_EQ(dead.position.x, 500.0);
}

TEST(WrappingParticleSystemTest, TheBoxSizeIsStoredAndTheCascadeKeepsItsEntries)
{
    InstallParticleFactories();
    WrappingParticleSystem::InitializeFactory();
    ParticleCascade::InitializeFactory();
    const StreamFormatVersion& version = StreamFormatVersion::Current();

    Pointer<WrappingParticleSystem> system(new WrappingParticleSystem(60.0, 40.0, 30.0));
    system->AttachForce(new GravityForce);
    // Three doubles of 8 bytes, one per axis. Subtracting the base class size removes the share of
    // the attached force.
    EXPECT_EQ(system->GetStreamSize(version) - system->ParticleSystem::GetStreamSize(version), 24);
    Pointer<WrappingParticleSystem> standard(new WrappingParticleSystem);
    EXPECT_EQ(standard->GetBoxSize().y, 1.0);

    Pointer<ParticleCascade> cascade(new ParticleCascade);
    // The two entries leave opposite links null, so a load that skipped a null link or swapped the
    // two would show up below.
    cascade->GetEntries().Append(ParticleCascade::Entry{system.Get(), 7, nullptr});
    cascade->GetEntries().Append(ParticleCascade::Entry{nullptr, -3, new PointEmitter});
    // 4 bytes hold the count, and the two entries take 12 bytes each.
    EXPECT_EQ(cascade->GetStreamSize(version) - cascade->Object::GetStreamSize(version), 4 + 24);

    const std::string bytes = SceneTesting::SaveRoots({cascade.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto roots = SceneTesting::LoadRoots(bytes);
    // A plain pointer is enough here because roots holds the references that keep the loaded
    // cascade alive until the test ends.
    ParticleCascade* loaded = nullptr;
    for (const auto& root : roots)
    {
        if (root && root->IsKindOf(ParticleCascade::ClassType()))
            loaded = static_cast<ParticleCascade*>(root.Get());
    }
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetEntries().GetQuantity(), 2);
    const ParticleCascade::Entry& first = loaded->GetEntries()[0];
    ASSERT_TRUE(first.first && first.first->IsKindOf(WrappingParticleSystem::ClassType()));
    EXPECT_EQ(first.value, 7);
    EXPECT_FALSE(first.second);
    const WrappingParticleSystem* wrapping = static_cast<const WrappingParticleSystem*>(first.first.Get());
    EXPECT_EQ(wrapping->GetBoxSize().x, 60.0);
    EXPECT_EQ(wrapping->GetBoxSize().y, 40.0);
    EXPECT_EQ(wrapping->GetBoxSize().z, 30.0);
    EXPECT_EQ(wrapping->GetForceSlotCount(), 1);
    const ParticleCascade::Entry& second = loaded->GetEntries()[1];
    EXPECT_FALSE(second.first);
    EXPECT_EQ(second.value, -3);
    EXPECT_TRUE(second.second && second.second->IsKindOf(PointEmitter::ClassType()));

    // A count beyond the bytes is refused.
    std::string cut = bytes.substr(0, bytes.size() - 4);
    // Only the last four bytes are gone, yet the load returns no roots at all instead of the part
    // it could still read.
    EXPECT_TRUE(SceneTesting::LoadRoots(cut).empty());
}

} // namespace
