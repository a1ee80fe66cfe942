/*
 * Saves particle objects with SaveRoots, loads the bytes back with LoadRoots and checks which
 * values survive. The source objects get recognisable values, so that a dropped or swapped field
 * shows up in the comparison. One test measures how many bytes each class adds to the stream; the
 * others look at the contents, including state that has to come back at its defaults. Loaded
 * objects are read through Loaded, which gives null for a missing or wrongly typed root, so the
 * tests assert those pointers before using them.
 */
#include "engine/effects/particles/ParticleTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/animation/Controller.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;
using namespace ParticleTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

class ParticleStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallParticleFactories(); }
};

// Returns a borrowed pointer: the object belongs to the roots vector, which has to outlive its
// use. An index past the end, an empty entry and an object of another type give null. The index
// must not be negative, as only the upper end is checked.
template <typename T>
T* Loaded(const std::vector<Pointer<Object>>& roots, int i = 0)
{
    if (i >= static_cast<int>(roots.size()) || !roots[i] || !roots[i]->IsKindOf(T::ClassType()))
        return nullptr;
    return static_cast<T*>(roots[i].Get());
}

// Compares without a tolerance, because a stored double has to come back unchanged. The text names
// the vector in the failure message, since the reported line is in this helper and not in the
// calling test.
void ExpectVector(const Vector3d& actual, const Vector3d& expected, const char* what)
{
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.z, expected.z) << what;
}

TEST_F(ParticleStreamTest, EveryClassAddsItsPartToTheStream)
{
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // Two emitters and one force give three links of 4 bytes each, which is the 12 added to this
    // system's entry in the table.
    Pointer<ParticleSystem> linked(new ParticleSystem);
    linked->AttachEmitter(new PointEmitter);
    linked->AttachEmitter(new LineEmitter);
    linked->AttachForce(new DragForce);

    // Bytes beyond the SceneObject part (the Controller part for systems),
    // which holds the type name.
    struct Case
    {
        const char* name;
        Pointer<SceneObject> object;
        int added;
    };
    // Part shared by the emitter classes; derived classes add their own fields to it. The cube
    // adds six vectors of 24 bytes and an angle of 8, 152 in all; the line adds three vectors and
    // an angle, 80; the point adds two vectors and an angle, 56.
    const int emitter = 145;
    // Part shared by the force classes. Wind adds a vector and five doubles, 24 + 40 = 64; drag
    // adds a vector and three doubles, 24 + 24 = 48.
    const int force = 32;
    const Case cases[] = {
        {"system", new ParticleSystem, 8},
        {"system with three links", linked.Get(), 8 + 12},
        {"emitter", new ParticleEmitter, emitter},
        {"cube emitter", new CubeEmitter, emitter + 152},
        {"line emitter", new LineEmitter, emitter + 80},
        {"point emitter", new PointEmitter, emitter + 56},
        {"force", new ParticleForce, force},
        {"gravity", new GravityForce, force + 32},
        {"wind", new WindForce, force + 64},
        {"drag", new DragForce, force + 48},
        {"collision", new CollisionForce, force},
        {"wind burst", new WindBurstForce, force + 64},
    };
    for (const Case& c : cases)
    {
        // The qualified calls skip virtual dispatch and give just the base class's part. Systems
        // are measured from Controller, or that class's bytes would be counted as the system's
        // own.
        const int base = c.object->IsKindOf(Controller::ClassType())
                             ? static_cast<Controller*>(c.object.Get())->Controller::GetStreamSize(version)
                             : c.object->SceneObject::GetStreamSize(version);
        EXPECT_EQ(c.object->GetStreamSize(version) - base, c.added) << c.name;
        // The save checks every object's stated size against its bytes.
        EXPECT_FALSE(SaveRoots({c.object.Get()}).empty()) << c.name;
    }
}

TEST_F(ParticleStreamTest, EmittersKeepEveryStoredValue)
{
    Pointer<CubeEmitter> cube(new CubeEmitter);
    cube->rate = 250.0;
    cube->removeWhenExpired = true;
    cube->SetRemainingTime(1.5);
    // The table lets one loop give each field its own value, from 0.5 in speedMin to 13.5 in
    // endSize. The table for the loaded object has to list the fields in the same order, and both
    // loops rely on exactly 14 entries.
    double* templateValues[] = {&cube->speedMin,       &cube->speedMax,    &cube->massMin,    &cube->massMax,
                                &cube->lifetimeMin,    &cube->lifetimeMax, &cube->restitutionMin,
                                &cube->restitutionMax, &cube->frictionMin, &cube->frictionMax,
                                &cube->startAlpha,     &cube->endAlpha,    &cube->startSize,  &cube->endSize};
    for (int i = 0; i < 14; ++i)
        *templateValues[i] = 0.5 + i;
    cube->frame = 3;
    cube->frameMode = 1;
    cube->center = Vector3d(1, 2, 3);
    cube->axisA = Vector3d(0, 0, 1);
    cube->axisB = Vector3d(1, 0, 0);
    cube->axisC = Vector3d(0, 1, 0);
    cube->extents = Vector3d(60, 40, 60);
    cube->direction = Vector3d(0, -1, 0);
    cube->coneAngle = 0.25;
    // Not passed to SaveRoots itself. It reaches the stream only through the cube's attachment, so
    // finding its name again shows that the link is followed and restored.
    Pointer<SceneObject> tag(new SceneObject);
    tag->SetName("tag");
    cube->attachment = tag;

    Pointer<LineEmitter> line(new LineEmitter);
    line->endA = Vector3d(1, 1, 1);
    line->endB = Vector3d(2, 2, 2);
    line->direction = Vector3d(0, 1, 1);
    line->spreadAngle = 0.3;
    line->previousA = Vector3d(9, 9, 9);

    Pointer<PointEmitter> point(new PointEmitter);
    point->position = Vector3d(4, 5, 6);
    point->direction = Vector3d(0, 0, -1);
    point->coneAngle = 1.25;

    // The loaded roots come back in the order of this list, which the indices 0, 1 and 2 rely on.
    const std::vector<Pointer<Object>> roots = LoadRoots(SaveRoots({cube.Get(), line.Get(), point.Get()}));
    CubeEmitter* c = Loaded<CubeEmitter>(roots, 0);
    LineEmitter* l = Loaded<LineEmitter>(roots, 1);
    PointEmitter* p = Loaded<PointEmitter>(roots, 2);
    ASSERT_TRUE(c && l && p);

    EXPECT_EQ(c->rate, 250.0);
    EXPECT_TRUE(c->removeWhenExpired);
    EXPECT_EQ(c->GetRemainingTime(), 1.5);
    double* loadedValues[] = {&c->speedMin,       &c->speedMax,    &c->massMin,       &c->massMax,
                              &c->lifetimeMin,    &c->lifetimeMax, &c->restitutionMin,
                              &c->restitutionMax, &c->frictionMin, &c->frictionMax,
                              &c->startAlpha,     &c->endAlpha,    &c->startSize,     &c->endSize};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(*loadedValues[i], 0.5 + i) << i;
    EXPECT_EQ(c->frame, 3);
    EXPECT_EQ(c->frameMode, 1);
    ExpectVector(c->center, Vector3d(1, 2, 3), "centre");
    ExpectVector(c->axisA, Vector3d(0, 0, 1), "axis A");
    ExpectVector(c->axisB, Vector3d(1, 0, 0), "axis B");
    ExpectVector(c->axisC, Vector3d(0, 1, 0), "axis C");
    ExpectVector(c->extents, Vector3d(60, 40, 60), "extents");
    ExpectVector(c->direction, Vector3d(0, -1, 0), "cube direction");
    EXPECT_EQ(c->coneAngle, 0.25);
    ASSERT_NE(c->attachment.Get(), nullptr);
    EXPECT_EQ(c->attachment->GetName(), String("tag"));
    EXPECT_EQ(c->GetSystem(), nullptr);
    EXPECT_EQ(c->GetLastTime(), 0.0);

    ExpectVector(l->endA, Vector3d(1, 1, 1), "end A");
    ExpectVector(l->endB, Vector3d(2, 2, 2), "end B");
    ExpectVector(l->direction, Vector3d(0, 1, 1), "line direction");
    // 0.3 has no exact binary form, so this equality also fails if the value passes through a
    // float on its way.
    EXPECT_EQ(l->spreadAngle, 0.3);
    ExpectVector(l->previousA, Vector3d(), "previous ends are not stored");

    ExpectVector(p->position, Vector3d(4, 5, 6), "position");
    ExpectVector(p->direction, Vector3d(0, 0, -1), "point direction");
    EXPECT_EQ(p->coneAngle, 1.25);
}

TEST_F(ParticleStreamTest, ForcesKeepEveryStoredValueAndTheWindStartsItsGustsAfresh)
{
    Pointer<GravityForce> gravity(new GravityForce);
    gravity->reserved = Vector3d(7, 8, 9);
    gravity->direction = Vector3d(0, 0, -1);
    gravity->strength = 20.0;
    ASSERT_TRUE(gravity->Update(3.25));

    Pointer<WindForce> wind(new WindForce);
    wind->axis = Vector3d(0, -1, 0);
    wind->spread = 1.885;
    wind->strengthMin = 0.1;
    wind->strengthMax = 3.5;
    wind->spatialFrequency = 2.0;
    wind->timeFrequency = 0.5;
    // This and the gust period get values other than the 1.0 expected after loading, so the check
    // can tell a default from a stored value.
    wind->verticalScale = 0.2;
    wind->gustPeriod = 3.0;
    ASSERT_TRUE(wind->Update(1.0)); // draws a gust

    Pointer<DragForce> drag(new DragForce);
    drag->reservedValue = 1.0;
    drag->coefficient = 0.8;
    drag->reservedVector = Vector3d(0, 2, 0);
    drag->reservedLast = 4.0;

    Pointer<WindBurstForce> burst(new WindBurstForce);
    burst->direction = Vector3d(1, 0, 0);
    burst->values[0] = 5.0;
    burst->values[1] = 6.0;
    burst->origin = Vector3d(-1, -2, -3);

    // Has no values to compare: its size is that of the plain force, so only its type is checked
    // after loading.
    Pointer<CollisionForce> collision(new CollisionForce);

    const std::vector<Pointer<Object>> roots =
        LoadRoots(SaveRoots({gravity.Get(), wind.Get(), drag.Get(), burst.Get(), collision.Get()}));
    GravityForce* g = Loaded<GravityForce>(roots, 0);
    WindForce* w = Loaded<WindForce>(roots, 1);
    DragForce* d = Loaded<DragForce>(roots, 2);
    WindBurstForce* b = Loaded<WindBurstForce>(roots, 3);
    ASSERT_TRUE(g && w && d && b && Loaded<CollisionForce>(roots, 4));

    ExpectVector(g->reserved, Vector3d(7, 8, 9), "reserved");
    EXPECT_EQ(g->GetLastTime(), 3.25);
    EXPECT_EQ(g->GetFrameTime(), 0.0); // not stored
    ExpectVector(g->direction, Vector3d(0, 0, -1), "gravity direction");
    EXPECT_EQ(g->strength, 20.0);

    ExpectVector(w->axis, Vector3d(0, -1, 0), "wind axis");
    EXPECT_EQ(w->spread, 1.885);
    EXPECT_EQ(w->strengthMin, 0.1);
    EXPECT_EQ(w->strengthMax, 3.5);
    EXPECT_EQ(w->spatialFrequency, 2.0);
    EXPECT_EQ(w->timeFrequency, 0.5);
    EXPECT_EQ(w->GetLastTime(), 1.0);
    // Not stored: the defaults.
    EXPECT_EQ(w->verticalScale, 1.0);
    EXPECT_EQ(w->gustPeriod, 1.0);
    // The update at 1.0 drew a gust before the save. That last time survives, but the gust itself
    // starts from zero again.
    EXPECT_EQ(w->gustTimer, 0.0);
    ExpectVector(w->targetGust, Vector3d(), "target gust");
    ExpectVector(w->previousGust, Vector3d(), "previous gust");
    ExpectVector(w->currentWind, Vector3d(), "current wind");

    EXPECT_EQ(d->reservedValue, 1.0);
    EXPECT_EQ(d->coefficient, 0.8);
    ExpectVector(d->reservedVector, Vector3d(0, 2, 0), "drag reserved vector");
    EXPECT_EQ(d->reservedLast, 4.0);

    ExpectVector(b->direction, Vector3d(1, 0, 0), "burst direction");
    EXPECT_EQ(b->values[0], 5.0);
    EXPECT_EQ(b->values[1], 6.0);
    ExpectVector(b->origin, Vector3d(-1, -2, -3), "burst origin");
}

TEST_F(ParticleStreamTest, ASystemKeepsItsFilledSlotsInOrderAndBindsItsEmitters)
{
    Pointer<ParticleSystem> system(new ParticleSystem);
    Pointer<CubeEmitter> cube(new CubeEmitter);
    cube->rate = 11.0;
    // Attached between the two others and then detached, this leaves an empty slot in the middle.
    // The save has to skip it, so the line emitter moves from slot 2 to slot 1 in the loaded
    // system.
    Pointer<PointEmitter> gone(new PointEmitter);
    Pointer<LineEmitter> line(new LineEmitter);
    line->rate = 22.0;
    system->AttachEmitter(cube);
    system->AttachEmitter(gone);
    system->AttachEmitter(line);
    system->DetachEmitter(gone);
    Pointer<DragForce> drag(new DragForce);
    drag->coefficient = 0.8;
    Pointer<GravityForce> gravity(new GravityForce);
    system->AttachForce(drag);
    system->AttachForce(gravity);
    FlatGround ground(0.0f);
    system->AttachCollider(&ground);
    system->SetMinTime(2.0);

    const std::string bytes = SaveRoots({system.Get()});
    ASSERT_FALSE(bytes.empty());
    const std::vector<Pointer<Object>> roots = LoadRoots(bytes);
    ParticleSystem* loaded = Loaded<ParticleSystem>(roots);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMinTime(), 2.0);
    ASSERT_EQ(loaded->GetEmitterSlotCount(), 2);
    ASSERT_EQ(loaded->GetForceSlotCount(), 2);
    ASSERT_TRUE(loaded->GetEmitter(0) && loaded->GetEmitter(0)->IsKindOf(CubeEmitter::ClassType()));
    ASSERT_TRUE(loaded->GetEmitter(1) && loaded->GetEmitter(1)->IsKindOf(LineEmitter::ClassType()));
    EXPECT_EQ(loaded->GetEmitter(0)->rate, 11.0);
    EXPECT_EQ(loaded->GetEmitter(1)->rate, 22.0);
    // Restoring the links is not enough: loading also has to point each emitter back at the new
    // system.
    EXPECT_EQ(loaded->GetEmitter(0)->GetSystem(), loaded);
    EXPECT_EQ(loaded->GetEmitter(1)->GetSystem(), loaded);
    ASSERT_TRUE(loaded->GetForce(0) && loaded->GetForce(0)->IsKindOf(DragForce::ClassType()));
    EXPECT_EQ(static_cast<DragForce*>(loaded->GetForce(0))->coefficient, 0.8);
    ASSERT_TRUE(loaded->GetForce(1) && loaded->GetForce(1)->IsKindOf(GravityForce::ClassType()));
    // Not stored: no pool, no colliders, no clock.
    EXPECT_EQ(loaded->GetParticles().GetQuantity(), 0);
    // The saved system had one collider, so zero shows that it was left out.
    EXPECT_EQ(loaded->GetColliderCount(), 0);
    EXPECT_EQ(loaded->GetLastTime(), 0.0);
    EXPECT_EQ(loaded->GetDistributionMap(), nullptr);

    // A cut stream fails as a whole.
    EXPECT_TRUE(LoadRoots(bytes.substr(0, bytes.size() - 2)).empty());
}

} // namespace
