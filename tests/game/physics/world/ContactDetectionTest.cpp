#include "game/physics/ContactTestSupport.h"

#include "engine/foundation/LineCapture.h"

#include "game/physics/collision/EllipsoidShape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace ContactTesting;

namespace
{

// A contact as the terrain probes should record it.
struct Expected
{
    Vector3f point;
    float depth;
};

// A solid whose surface plane lies inside it: a point of the unit cube
// answers the plane y = 0.5 (normal +y), so points above the plane are
// inside the solid yet re-measured at a negative depth.
class PlaneInsideShape : public CollisionShape
{
public:
    PlaneInsideShape() { unitInertia = Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, 1); }
    bool Contains(const Vector3f& p) const override
    {
        return std::fabs(p.x) < 1.0f && std::fabs(p.y) < 1.0f && std::fabs(p.z) < 1.0f;
    }
    void BuildMesh(Array<Vector3f>&, Array<int>&) const override {}
    void ComputeBounds(const Vector3f& centre, const Matrix3f&, float box[6]) const override
    {
        box[0] = centre.x - 1.0f;
        box[1] = centre.y - 1.0f;
        box[2] = centre.z - 1.0f;
        box[3] = centre.x + 1.0f;
        box[4] = centre.y + 1.0f;
        box[5] = centre.z + 1.0f;
    }
    bool ComputeSurfaceContact(const Vector3f& p, SurfaceContact& out) const override
    {
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        out.point = p;
        out.depth = 0.5f - p.y;
        out.id = 0;
        out.hit = out.depth > 0.0f;
        return out.hit;
    }
};

} // namespace

TEST(ContactDetection, TerrainProbesRecordEachPenetratingVertexAndAtMostOneSampleAThirdAlongEachEdge)
{
    const float ground = 1.0f;
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(ground);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.4f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    world.GetTerrains().Append(terrain.get());
    // Tilted, so that corners, edges and samples lie at many depths.
    const Matrix3f tilt =
        Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), 0.3f) * Matrix3f(Vector3f(1.0f, 0.0f, 0.0f), 0.2f);
    RigidBody* body = MakeBody(*shape, 2.0f, Vector3f(0.3f, ground + 0.2f, -0.2f), 1, false, tilt);
    body->friction = 0.8f;
    body->restitution = 0.25f;
    body->staticThreshold = 0.1f;
    world.AddBody(body);

    // The probes, worked out here: vertices, then one point per edge at the
    // float 0.333333 taken as a double.
    std::vector<Vector3f> corners;
    for (int v = 0; v < shape->vertices.GetQuantity(); ++v)
        corners.push_back(tilt * shape->vertices[v] + body->position);
    std::vector<Expected> expected;
    int penetratingVertices = 0;
    for (const Vector3f& p : corners)
    {
        if (ground - p.y > 0.0f)
        {
            expected.push_back({p, ground - p.y});
            ++penetratingVertices;
        }
    }
    int penetratingSamples = 0;
    for (int e = 0; e + 1 < shape->edges.GetQuantity(); e += 2)
    {
        const Vector3f a = corners[static_cast<std::size_t>(shape->edges[e])];
        const Vector3f b = corners[static_cast<std::size_t>(shape->edges[e + 1])];
        const double third = 0.33333298563957214;
        const Vector3f sample(static_cast<float>(a.x + static_cast<double>(b.x - a.x) * third),
                              static_cast<float>(a.y + static_cast<double>(b.y - a.y) * third),
                              static_cast<float>(a.z + static_cast<double>(b.z - a.z) * third));
        if (ground - sample.y > 0.0f)
        {
            expected.push_back({sample, ground - sample.y});
            ++penetratingSamples;
        }
    }
    ASSERT_GT(penetratingVertices, 0);
    ASSERT_LT(penetratingVertices, 8);
    ASSERT_GT(penetratingSamples, 0);
    ASSERT_LT(penetratingSamples, 24);

    world.DetectCollisions(0);
    const Array<Contact>& contacts = world.GetContacts();
    ASSERT_EQ(contacts.GetQuantity(), static_cast<int>(expected.size()));
    for (int i = 0; i < contacts.GetQuantity(); ++i)
    {
        const Contact& c = contacts[i];
        const Expected& e = expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.point, e.point) << i;
        EXPECT_EQ(c.depth, e.depth) << i;
        EXPECT_FALSE(c.normal != Vector3f(0.0f, 1.0f, 0.0f)) << i; // -0 or +0 alike
        EXPECT_TRUE(c.hit) << i;
        EXPECT_EQ(c.bodyA, body) << i;
        EXPECT_EQ(c.bodyB, nullptr) << i;
        // The terrain's material: the body's, with half its friction.
        EXPECT_EQ(c.friction, 0.4f) << i;
        EXPECT_EQ(c.restitution, 0.25f) << i;
        EXPECT_EQ(c.staticThreshold, 0.1f) << i;
    }

    // Mode 1 lifts the body out of its deepest point by at most 0.008 and
    // leaves the contacts of mode 0 alone.
    float deepest = -FLT_MAX;
    for (const Expected& e : expected)
        deepest = std::fmax(deepest, e.depth);
    ASSERT_GT(deepest, 0.008f);
    const Vector3f before = body->position;
    world.DetectCollisions(1);
    EXPECT_EQ(body->position, Vector3f(before.x, before.y + 0.008f, before.z));
    EXPECT_EQ(world.GetContacts().GetQuantity(), static_cast<int>(expected.size()));
}

TEST(ContactDetection, OnlyEnabledBodiesOfGroupsZeroToTwoWithTerrainCollisionProbeTheTerrain)
{
    const struct
    {
        const char* name;
        int group;
        bool noTerrain;
        bool disabled;
        bool probes;
    } cases[] = {
        {"group 0", 0, false, false, true},
        {"group 1", 1, false, false, true},
        {"group 2", 2, false, false, true},
        {"group 3", 3, false, false, false},
        {"no terrain collision", 1, true, false, false},
        {"disabled", 1, false, true, false},
    };
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    for (const auto& c : cases)
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        world.GetTerrains().Append(terrain.get());
        RigidBody* body = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.2f, 0.0f), c.group);
        body->noTerrainCollision = c.noTerrain;
        body->disabled = c.disabled;
        world.AddBody(body);
        world.DetectCollisions(0);
        // The four bottom corners and the samples of the bottom face's edges.
        EXPECT_EQ(world.GetContacts().GetQuantity() > 0, c.probes) << c.name;
    }
}

TEST(ContactDetection, AwakePairsAreTestedOnceByTheLaterBodyOfGroupsOneOrTwo)
{
    const struct
    {
        const char* name;
        int firstGroup;
        int secondGroup;
        bool firstNoBodies;
        bool secondNoBodies;
        bool excluded; // DisableCollision
        int moving;    // 0: none, 1: the first body, 2: the second
    } cases[] = {
        {"both in group 0", 0, 0, false, false, false, 0},
        {"group 0 then group 1", 0, 1, false, false, false, 2},
        {"group 1 then group 0", 1, 0, false, false, false, 1},
        {"both in group 1", 1, 1, false, false, false, 2},
        {"group 2 then group 1", 2, 1, false, false, false, 1},
        {"group 1 then group 2", 1, 2, false, false, false, 2},
        {"group 3 then group 1", 3, 1, false, false, false, 0},
        {"group 1 then group 3", 1, 3, false, false, false, 0},
        {"first without body collision", 1, 1, true, false, false, 0},
        {"second without body collision", 1, 1, false, true, false, 0},
        {"barred from each other", 1, 1, false, false, true, 0},
    };
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.5f, 0.5f);
    for (const auto& c : cases)
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* first = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), c.firstGroup);
        RigidBody* second = MakeBody(*shape, 1.0f, Vector3f(0.3f, 0.2f, 0.1f), c.secondGroup);
        first->noBodyCollision = c.firstNoBodies;
        second->noBodyCollision = c.secondNoBodies;
        if (c.excluded)
            DisableCollision(*first, *second);
        world.AddBody(first);
        world.AddBody(second);
        world.DetectCollisions(0);
        const Array<Contact>& contacts = world.GetContacts();
        if (c.moving == 0)
        {
            EXPECT_EQ(contacts.GetQuantity(), 0) << c.name;
            continue;
        }
        // Awake partners give their deepest point only.
        ASSERT_EQ(contacts.GetQuantity(), 1) << c.name;
        EXPECT_EQ(contacts[0].bodyA, c.moving == 1 ? first : second) << c.name;
        EXPECT_EQ(contacts[0].bodyB, c.moving == 1 ? second : first) << c.name;
        EXPECT_TRUE(contacts[0].hit) << c.name;
    }
}

TEST(ContactDetection, CustomCollidersAreToldInTheStaticGridsOrderOfDiscoveryAndNothingIsRecorded)
{
    std::vector<std::string> calls;
    RecordingCollider far("far", calls), near("near", calls), middle("middle", calls);
    std::unique_ptr<BoxShape> shape = PreparedBox(1.4f, 0.3f, 0.3f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    // Inserted far first; the static grid's cells are 1.0, and its cells are
    // visited from the lowest x up, so the near one is found first.
    world.AddStaticProxy(MakeColliderProxy(far, Vector3f(2.2f, 0.0f, 0.0f), Vector3f(2.4f, 0.2f, 0.2f)));
    world.AddStaticProxy(MakeColliderProxy(near, Vector3f(0.2f, 0.0f, 0.0f), Vector3f(0.4f, 0.2f, 0.2f)));
    world.AddStaticProxy(MakeColliderProxy(middle, Vector3f(1.2f, 0.0f, 0.0f), Vector3f(1.4f, 0.2f, 0.2f)));
    RigidBody* moving = MakeBody(*shape, 1.0f, Vector3f(1.5f, 0.1f, 0.1f), 1);
    moving->tag = 7;
    RigidBody* partner = MakeBody(*shape, 1.0f, Vector3f(1.5f, 0.1f, 0.1f), 0);
    partner->tag = 9;
    partner->noBodyCollision = true;
    world.AddBody(moving);
    world.AddBody(partner);

    Array<CollisionProxy*> found(4, 4);
    world.GetStaticGrid().Query(moving, found);
    ASSERT_EQ(found.GetQuantity(), 3);
    EXPECT_EQ(found[0]->collider, &near);
    EXPECT_EQ(found[1]->collider, &middle);
    EXPECT_EQ(found[2]->collider, &far);

    // The group 0 partner never looks for partners.
    world.DetectCollisions(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"near 7", "middle 7", "far 7"}));
    EXPECT_EQ(world.GetContacts().GetQuantity(), 0);
    calls.clear();
    world.DetectCollisions(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"near 7", "middle 7", "far 7"}));
}

TEST(ContactDetection, AVertexInsideASleepingBodyIsRecordedAlsoWhenItsReMeasuredDepthIsNotPositive)
{
    PlaneInsideShape sleeperShape;
    Prepare(sleeperShape);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.25f, 0.25f, 0.25f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RigidBody* sleeper = MakeBody(sleeperShape, 1.0f, Vector3f::ZERO, 1);
    sleeper->sleeping = true;
    world.AddBody(sleeper);
    // Corners at y 0.45 (below the plane: positive depth) and 0.95 (above
    // it: negative depth), all inside the solid.
    RigidBody* moving = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.7f, 0.0f), 1);
    world.AddBody(moving);

    world.DetectCollisions(0);
    const Array<Contact>& contacts = world.GetContacts();
    ASSERT_GE(contacts.GetQuantity(), 8);
    int negative = 0;
    for (int v = 0; v < 8; ++v)
    {
        const Contact& c = contacts[v];
        const bool top = shape->vertices[v].y > 0.0f;
        EXPECT_EQ(c.bodyA, moving) << v;
        EXPECT_EQ(c.bodyB, sleeper) << v;
        EXPECT_EQ(c.point, moving->position + shape->vertices[v]) << v;
        EXPECT_EQ(c.hit, !top) << v;
        EXPECT_EQ(c.depth > 0.0f, !top) << v;
        negative += top ? 1 : 0;
    }
    EXPECT_EQ(negative, 4);
    // The edge samples add only penetrating points.
    for (int i = 8; i < contacts.GetQuantity(); ++i)
        EXPECT_TRUE(contacts[i].hit) << i;
    EXPECT_TRUE(sleeper->sleeping);
}

TEST(ContactDetection, AContactWhoseDepthIsNotFiniteIsNotRecorded)
{
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    const float depths[] = {0.5f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -0.25f,
                            FLT_MAX};
    for (float depth : depths)
    {
        Contact contact;
        contact.depth = depth;
        world.RecordContact(contact);
    }
    ASSERT_EQ(world.GetContacts().GetQuantity(), 3);
    EXPECT_EQ(world.GetContacts()[0].depth, 0.5f);
    EXPECT_EQ(world.GetContacts()[1].depth, -0.25f);
    EXPECT_EQ(world.GetContacts()[2].depth, FLT_MAX);

    // A body that fell to minus infinity over the ground: every probe would
    // be infinitely deep. None is recorded, and the steps go on.
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    PhysicsWorld fallen(Dt, 0.0f, GravityY, 0.0f);
    fallen.GetTerrains().Append(terrain.get());
    RigidBody* body =
        MakeBody(*shape, 1.0f, Vector3f(0.0f, -std::numeric_limits<float>::infinity(), 0.0f), 0);
    body->noBodyCollision = true;
    fallen.AddBody(body);
    for (int i = 0; i < 8; ++i)
    {
        fallen.Step(false);
        EXPECT_EQ(fallen.GetContacts().GetQuantity(), 0) << i;
    }
}

// The body pass leaves out a pair whose boxes lie apart along an axis of
// either body; near touching, that must never drop a contact. Each shape
// pair, turned, approaches from apart to overlapping in steps of 0.5 mm; at
// each place the contacts equal those of the same world whose shapes give no
// extents (so that no pair is left out). The partner sleeps, so that every
// probe inside it is recorded, not only the deepest.
TEST(ContactDetection, APairLeftOutForItsSeparateBoxesWouldHaveGivenNoContact)
{
    std::unique_ptr<BoxShape> box = PreparedBox(0.5f, 0.3f, 0.2f);
    std::unique_ptr<BoxShape> openBox = PreparedBox(0.5f, 0.3f, 0.2f);
    EllipsoidShape ellipsoid(0.4f, 0.25f, 0.3f);
    EllipsoidShape openEllipsoid(0.4f, 0.25f, 0.3f);
    Prepare(ellipsoid);
    Prepare(openEllipsoid);
    for (CollisionShape* open :
         {static_cast<CollisionShape*>(openBox.get()), static_cast<CollisionShape*>(&openEllipsoid)})
    {
        for (float& extent : open->halfExtents)
            extent = FLT_MAX;
    }
    const struct
    {
        const char* name;
        CollisionShape* moving;
        CollisionShape* openMoving;
        CollisionShape* partner;
        CollisionShape* openPartner;
        Matrix3f movingTurn;
        Vector3f towards; // the way the moving body approaches
    } cases[] = {
        {"box to box, corner first", box.get(), openBox.get(), box.get(), openBox.get(),
         Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), 0.7f) * Matrix3f(Vector3f(1.0f, 0.0f, 0.0f), 0.5f),
         Vector3f(-1.0f, -0.2f, 0.1f)},
        {"box to box, face on", box.get(), openBox.get(), box.get(), openBox.get(), Matrix3f::IDENTITY,
         Vector3f(0.0f, -1.0f, 0.0f)},
        {"box to ellipsoid", box.get(), openBox.get(), &ellipsoid, &openEllipsoid,
         Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 0.9f), Vector3f(-0.6f, -0.6f, -0.5f)},
        {"ellipsoid to box", &ellipsoid, &openEllipsoid, box.get(), openBox.get(),
         Matrix3f(Vector3f(1.0f, 1.0f, 0.0f), 0.4f), Vector3f(0.3f, -1.0f, 0.2f)},
    };
    const Matrix3f partnerTurn = Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 0.3f);
    for (const auto& c : cases)
    {
        Vector3f way = c.towards;
        way.Normalize();
        // World 1 has the shapes without extents.
        PhysicsWorld worlds[2] = {PhysicsWorld(Dt, 0.0f, GravityY, 0.0f),
                                  PhysicsWorld(Dt, 0.0f, GravityY, 0.0f)};
        RigidBody* movers[2];
        for (int w = 0; w < 2; ++w)
        {
            RigidBody* partner =
                MakeBody(w == 0 ? *c.partner : *c.openPartner, 1.0f, Vector3f::ZERO, 1, false, partnerTurn);
            partner->sleeping = true;
            worlds[w].AddBody(partner);
            movers[w] =
                MakeBody(w == 0 ? *c.moving : *c.openMoving, 1.0f, Vector3f::ZERO, 1, false, c.movingTurn);
            worlds[w].AddBody(movers[w]);
        }
        int touching = 0;
        int apart = 0;
        for (int step = 0; step < 2400; ++step)
        {
            // From 1.2 m back along the way up to the partner's centre.
            const Vector3f place = (0.0005f * static_cast<float>(step) - 1.2f) * way;
            for (int w = 0; w < 2; ++w)
            {
                movers[w]->position = place;
                movers[w]->UpdateBounds();
                worlds[w].DetectCollisions(0);
            }
            const Array<Contact>& found = worlds[0].GetContacts();
            const Array<Contact>& all = worlds[1].GetContacts();
            ASSERT_EQ(found.GetQuantity(), all.GetQuantity()) << c.name << " step " << step;
            for (int i = 0; i < found.GetQuantity(); ++i)
            {
                EXPECT_EQ(found[i].point, all[i].point) << c.name << " step " << step;
                EXPECT_EQ(found[i].depth, all[i].depth) << c.name << " step " << step;
            }
            ++(found.GetQuantity() > 0 ? touching : apart);
        }
        // The sweep crosses the first touch.
        EXPECT_GT(touching, 0) << c.name;
        EXPECT_GT(apart, 0) << c.name;
    }
}

// A body whose box has no cells is logged once by each grid that meets it
// (the sleeping bodies', the awake bodies', the static one), in that order,
// while the sleeping grid is empty as when it holds a body; the bodies after
// it still meet each other.
TEST(ContactDetection, ABodyWithoutCellsIsLoggedByEveryGridAndTheOthersStillMeet)
{
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.5f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const bool sleeper : {false, true})
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* first = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), 1);
        RigidBody* lost = MakeBody(*shape, 1.0f, Vector3f(nan, 0.0f, 0.0f), 1);
        RigidBody* last = MakeBody(*shape, 1.0f, Vector3f(0.3f, 0.2f, 0.1f), 1);
        world.AddBody(first);
        world.AddBody(lost);
        world.AddBody(last);
        if (sleeper)
        {
            RigidBody* asleep = MakeBody(*shape, 1.0f, Vector3f(50.0f, 0.0f, 0.0f), 1);
            world.AddBody(asleep);
            world.PutToSleep(asleep, 3);
        }
        LineCapture log;
        world.DetectCollisions(0);
        const std::vector<std::string> lines = log.Lines();
        ASSERT_EQ(lines.size(), 3u) << sleeper;
        for (const std::string& line : lines)
            EXPECT_NE(line.find("has no cells in the grid, skipped"), std::string::npos) << line;
        const Array<Contact>& contacts = world.GetContacts();
        ASSERT_EQ(contacts.GetQuantity(), 1) << sleeper;
        EXPECT_EQ(contacts[0].bodyA, last);
        EXPECT_EQ(contacts[0].bodyB, first);
    }
}
