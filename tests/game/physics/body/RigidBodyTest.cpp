/*
 * Checks a rigid body's state: what is derived at construction, how a step moves and turns it, how
 * impulses change it, how contacts reach listeners, and how a recorded state is compared. Motion
 * is held as momentum and angular momentum, and velocities come from these through the inverse
 * mass and the world inverse inertia. A changed pose therefore has to carry the inverse
 * orientation, the world inverse inertia and the box with it. RecordState and CompareState share
 * one layout of 72 bytes. Many inputs are exact in binary, which lets the tests compare without a
 * tolerance.
 */
#include "game/physics/PhysicsTestSupport.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "engine/platform/CapturedLog.h"
#include "game/physics/body/ContactListener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

// Entries with simple bit patterns, all different, so that the record shows
// where each one goes.
const Matrix3f Distinct(1.0f, 2.0f, 3.0f, 4.0f, 0.5f, -1.0f, -2.0f, 0.25f, 1.5f);

// The orientation set here is no rotation, and the fields derived from it are not refreshed. That
// suits recording and comparing, which the callers do, but not a step.
std::unique_ptr<RigidBody> BodyWithState(TestBoxShape& shape)
{
    std::unique_ptr<RigidBody> body(MakeBody(shape, 2.0f, Vector3f(8.0f, -8.0f, 0.125f)));
    body->orientation = Distinct;
    body->momentum = Vector3f(-0.5f, 16.0f, 0.0f);
    body->angularMomentum = Vector3f(-4.0f, 0.75f, -0.25f);
    return body;
}

// True if the columns have length 1 and are at right angles in pairs, both within 1e-6. j starts
// after i, so each pair is tested once.
bool Orthonormal(const Matrix3f& r)
{
    const Vector3f c[3] = {r.GetColumn(0), r.GetColumn(1), r.GetColumn(2)};
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(c[i].Length() - 1.0f) > 1e-6f)
            return false;
        for (int j = i + 1; j < 3; ++j)
        {
            if (std::fabs(c[i].Dot(c[j])) > 1e-6f)
                return false;
        }
    }
    return true;
}

struct RecordingContactListener : ContactListener
{
    RecordingContactListener(const char* listenerName, std::vector<std::string>& target)
        : name(listenerName), out(target)
    {
    }
    void OnContact(RigidBody& self, RigidBody* other, const Vector3f& offset, const Vector3f& impulse,
                   int id) override
    {
        Record("OnContact", self, other, offset, impulse, id);
    }
    // The arguments come in another order than in OnContact, with the id and impulse before the
    // offset. Both calls reach Record in one order, so that their lines can be compared.
    void ApplyContactForce(RigidBody& self, RigidBody* other, int id, const Vector3f& impulse,
                           const Vector3f& offset) override
    {
        Record("ApplyContactForce", self, other, offset, impulse, id);
    }
    void Record(const char* what, RigidBody& self, RigidBody* other, const Vector3f& offset,
                const Vector3f& impulse, int id)
    {
        char line[200];
        // A null partner is written as -1. %g drops trailing zeros, so 4.0f appears as 4 in the
        // expected lines.
        std::snprintf(line, sizeof line, "%s %s self=%d other=%d r=(%g %g %g) J=(%g %g %g) id=%d", name, what,
                      self.tag, other ? other->tag : -1, offset.x, offset.y, offset.z, impulse.x, impulse.y,
                      impulse.z, id);
        out.push_back(line);
    }
    const char* name;
    std::vector<std::string>& out;
};

} // namespace

TEST(RigidBody, ConstructionDerivesInversesAndBox)
{
    TestBoxShape shape(1.0f, 0.5f, 0.25f);
    const Matrix3f quarterTurn(Vector3f(0.0f, 0.0f, 1.0f), Math::HALF_PI);
    RigidBody body(&shape, Matrix3f(2, 0, 0, 0, 4, 0, 0, 0, 8), 4.0f, Vector3f(1.0f, 2.0f, 3.0f), quarterTurn,
                   false, 2);
    EXPECT_EQ(body.kind, CollisionProxy::RigidBodyKind);
    EXPECT_EQ(body.inverseMass, 0.25f);
    EXPECT_EQ(body.inverseOrientation, quarterTurn.Transpose());
    // The reciprocals of the diagonal 2, 4, 8 are exact in binary, so equality is safe to ask for.
    EXPECT_EQ(body.bodyInverseInertia, Matrix3f(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f));
    EXPECT_EQ(body.worldInverseInertia, quarterTurn * body.bodyInverseInertia * quarterTurn.Transpose());
    // Turned a quarter about z, the box's x and y extents swap.
    EXPECT_NEAR(body.box[0], 0.5f, 1e-6f);
    // Entries 0 to 2 hold the minimum and 3 to 5 the maximum. x runs over 1 +- 0.5 and y over 2 +-
    // 1; a tolerance is needed because the sine and cosine of a rounded quarter turn are not
    // exact.
    EXPECT_NEAR(body.box[3], 1.5f, 1e-6f);
    EXPECT_NEAR(body.box[1], 1.0f, 1e-6f);
    EXPECT_NEAR(body.box[4], 3.0f, 1e-6f);
    EXPECT_EQ(body.group, 2);
    EXPECT_FALSE(body.fixed || body.sleeping || body.noGravity || body.neverSleep || body.disabled ||
                 body.noBodyCollision || body.noTerrainCollision);
    EXPECT_EQ(body.momentum, Vector3f::ZERO);
    EXPECT_EQ(body.GetContactListenerCount(), 0);

    // Replacing the inertia renews its inverse and leaves the mass alone.
    body.SetInertia(Matrix3f(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(body.bodyInverseInertia, Matrix3f::IDENTITY);
    EXPECT_EQ(body.mass, 4.0f);
}

TEST(RigidBody, IntegrateMovesByTheVelocityAndTurnsAboutOmega)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    std::unique_ptr<RigidBody> body(MakeBody(shape, 2.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    // With unit inertia the angular momentum is the angular velocity itself.
    body->SetInertia(Matrix3f::IDENTITY);
    body->momentum = Vector3f(2.0f, 0.0f, -4.0f);
    body->angularMomentum = Vector3f(0.0f, 0.0f, 10.0f); // omega = 10 about z
    body->Integrate(0.05f);
    // Momentum over mass 2 gives v = (1, 0, -2). The expected value is written as the same float
    // operations, so that it can be compared exactly.
    EXPECT_EQ(body->position, Vector3f(1.0f + 0.05f * 1.0f, 2.0f, 3.0f + 0.05f * -2.0f));
    // Half a radian about z takes x to (cos, sin, 0).
    const Vector3f x = body->orientation.GetColumn(0);
    EXPECT_NEAR(x.x, std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(x.y, std::sin(0.5f), 1e-6f);
    EXPECT_EQ(body->inverseOrientation, body->orientation.Transpose());
    // These must follow the new orientation; left at the old one, the next impulse would turn the
    // body by a stale inertia.
    EXPECT_EQ(body->worldInverseInertia,
              body->orientation * body->bodyInverseInertia * body->orientation.Transpose());
    float box[6];
    shape.ComputeBounds(body->position, body->orientation, box);
    // The same function on the same pose must give the same floats, so the box is compared byte
    // for byte.
    EXPECT_EQ(0, std::memcmp(box, body->box, sizeof box));
    EXPECT_EQ(body->angularMomentum, Vector3f(0.0f, 0.0f, 10.0f));
}

TEST(RigidBody, IntegrateDropsASpinOfMoreThanHalfATurnAndKeepsAStillOrientation)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    // Neither identity nor a turn about the spin axis, so a step that reset the orientation would
    // show.
    const Matrix3f start(Vector3f(0.6f, 0.0f, 0.8f), 0.7f);
    const float dt = Dt;
    const struct
    {
        const char* what;
        // The limit goes by the angle turned in one step: 0.99 * pi / dt turns by 0.99 pi, just
        // below half a turn.
        float spin; // |omega| about the y axis
        bool turns;
        bool keepsMomentum;
    } cases[] = {
        {"still", 0.0f, false, true},
        {"just under half a turn", 0.99f * Math::PI / dt, true, true},
        {"more than half a turn", 1.01f * Math::PI / dt, false, false},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<RigidBody> body(MakeBody(shape, 1.0f, Vector3f::ZERO, 0, false, start));
        body->SetInertia(Matrix3f::IDENTITY);
        body->angularMomentum = Vector3f(0.0f, c.spin, 0.0f);
        body->Integrate(dt);
        // Compares two truth values: the orientation must be unchanged exactly where the case says
        // the body does not turn.
        EXPECT_EQ(body->orientation == start, !c.turns) << c.what;
        EXPECT_EQ(body->angularMomentum == Vector3f(0.0f, c.spin, 0.0f), c.keepsMomentum) << c.what;
        if (!c.keepsMomentum)
        {
            // The spin is dropped entirely, not cut down to the limit, and the orientation stays
            // as it was.
            EXPECT_EQ(body->angularMomentum, Vector3f::ZERO) << c.what;
        }
    }
}

TEST(RigidBody, IntegrateOrthonormalisesOnlyWhenTheDeterminantDriftsBeyondTolerance)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    const struct
    {
        // The cases place the upper limit between 0.0272 and 0.0334 above 1, and show that 0.0326
        // below 1 is already too far.
        float scale; // of every column; det = scale^3
        bool orthonormalised;
    } cases[] = {
        {1.009f, false}, // det 1.0272
        {1.011f, true},  // det 1.0334
        {0.989f, true},  // det 0.9674
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<RigidBody> body(MakeBody(shape, 1.0f, Vector3f::ZERO));
        body->SetInertia(Matrix3f::IDENTITY);
        body->orientation = Matrix3f::IDENTITY * c.scale;
        // A small spin on all three axes, since a body without spin may keep its orientation as it
        // is.
        body->angularMomentum = Vector3f(0.1f, 0.2f, 0.3f);
        body->Integrate(Dt);
        // Left uncorrected, the columns are about 1.009 long, far outside the 1e-6 that
        // Orthonormal allows.
        EXPECT_EQ(Orthonormal(body->orientation), c.orthonormalised) << c.scale;
    }
}

TEST(RigidBody, ImpulsesAndVelocities)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    std::unique_ptr<RigidBody> body(MakeBody(shape, 2.0f, Vector3f::ZERO));
    body->SetInertia(Matrix3f(2, 0, 0, 0, 2, 0, 0, 0, 2)); // inverse inertia 0.5
    body->ApplyImpulse(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(body->momentum, Vector3f(0.0f, 4.0f, 0.0f));
    // r x J = (1, 0, 0) x (0, 4, 0) = (0, 0, 4).
    EXPECT_EQ(body->angularMomentum, Vector3f(0.0f, 0.0f, 4.0f));
    // v = (0, 2, 0); omega = (0, 0, 2); omega x (0, 1, 0) = (-2, 0, 0).
    EXPECT_EQ(body->GetPointVelocity(Vector3f(0.0f, 1.0f, 0.0f)), Vector3f(-2.0f, 2.0f, 0.0f));

    body->force = Vector3f(1.0f, 0.0f, 0.0f);
    body->torque = Vector3f(0.0f, -2.0f, 0.0f);
    // Force and torque times 0.5 are added to what is there: x gains 0.5 and the angular y gains
    // -1, while the earlier 4s stay.
    body->ApplyForceImpulse(0.5f);
    EXPECT_EQ(body->momentum, Vector3f(0.5f, 4.0f, 0.0f));
    EXPECT_EQ(body->angularMomentum, Vector3f(0.0f, -1.0f, 4.0f));

    // 1/m + n . ((I^-1 (r x n)) x r): 0.5 + 0.5 for an offset across the
    // direction, 0.5 alone along it.
    EXPECT_EQ(body->GetInverseEffectiveMass(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), 1.0f);
    EXPECT_EQ(body->GetInverseEffectiveMass(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)), 0.5f);
    body->SetInertia(Matrix3f::ZERO); // no inverse: the mass alone
    EXPECT_EQ(body->GetInverseEffectiveMass(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 1.0f, 0.0f)), 0.5f);
}

TEST(RigidBody, ContactImpulsesGoToEveryListenerInOrder)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    std::unique_ptr<RigidBody> self(MakeBody(shape, 1.0f, Vector3f::ZERO));
    std::unique_ptr<RigidBody> other(MakeBody(shape, 1.0f, Vector3f::ZERO));
    self->tag = 2;
    other->tag = 5;
    // Without listeners both calls are ignored.
    self->DeliverContactImpulse(other.get(), Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7);
    self->NotifyContact(nullptr, Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7);

    std::vector<std::string> calls;
    RecordingContactListener first("first", calls), second("second", calls);
    // The body gets plain pointers to locals, and the calls below go to them in the order of
    // adding.
    self->AddContactListener(&first);
    self->AddContactListener(&second);
    self->DeliverContactImpulse(other.get(), Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7);
    // The second call differs in every argument and has no partner, so a mix-up between the two
    // kinds of call would show.
    self->NotifyContact(nullptr, Vector3f(-1, 0, 0), Vector3f(0, 9, 0), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "first ApplyContactForce self=2 other=5 r=(1 2 3) J=(4 5 6) id=7",
                         "second ApplyContactForce self=2 other=5 r=(1 2 3) J=(4 5 6) id=7",
                         "first OnContact self=2 other=-1 r=(-1 0 0) J=(0 9 0) id=0",
                         "second OnContact self=2 other=-1 r=(-1 0 0) J=(0 9 0) id=0",
                     }));
    // The listeners apply nothing themselves here, and neither does the body.
    EXPECT_EQ(self->momentum, Vector3f::ZERO);
}

TEST(RigidBody, DisableCollisionListsEachInTheOther)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    std::unique_ptr<RigidBody> a(MakeBody(shape, 1.0f, Vector3f::ZERO));
    std::unique_ptr<RigidBody> b(MakeBody(shape, 1.0f, Vector3f::ZERO));
    std::unique_ptr<RigidBody> c(MakeBody(shape, 1.0f, Vector3f::ZERO));
    // There is no list at all before the first exclusion, so a reader has to expect null.
    EXPECT_EQ(a->GetNoCollisionList(), nullptr);
    DisableCollision(*a, *b);
    DisableCollision(*a, *c);
    EXPECT_TRUE(a->ExcludesCollisionWith(b.get()) && a->ExcludesCollisionWith(c.get()));
    EXPECT_TRUE(b->ExcludesCollisionWith(a.get()) && c->ExcludesCollisionWith(a.get()));
    // Exclusion goes by pairs and does not spread: b and c may still collide although both exclude
    // a.
    EXPECT_FALSE(b->ExcludesCollisionWith(c.get()));
    EXPECT_EQ(a->GetNoCollisionList()->GetQuantity(), 2);
}

TEST(RigidBody, RecordStateWritesColumnsThenPositionAndMomentaLittleEndian)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    std::unique_ptr<RigidBody> body = BodyWithState(shape);
    ByteArray bytes;
    bytes.Append(0xAB); // appended after what is there
    // Eighteen floats of four bytes make 72, and the byte already there brings the total to 73.
    // The matrix goes out by columns, so 1, 4, -2 come first although the constructor took 1, 2, 3
    // as a row.
    body->RecordState(bytes);
    // clang-format off
    const std::uint8_t expected[1 + 72] = {
        0xAB,
        // column 0: 1, 4, -2
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0xC0,
        // column 1: 2, 0.5, 0.25
        0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E,
        // column 2: 3, -1, 1.5
        0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0xC0, 0x3F,
        // position: 8, -8, 0.125
        0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x3E,
        // momentum: -0.5, 16, 0
        0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x80, 0x41, 0x00, 0x00, 0x00, 0x00,
        // angular momentum: -4, 0.75, -0.25
        0x00, 0x00, 0x80, 0xC0, 0x00, 0x00, 0x40, 0x3F, 0x00, 0x00, 0x80, 0xBE,
    };
    // clang-format on
    ASSERT_EQ(bytes.GetQuantity(), 73);
    EXPECT_EQ(0, std::memcmp(bytes.GetArray(), expected, sizeof expected));
}

TEST(RigidBody, CompareStateReportsTheFirstComparedDifferenceOnce)
{
    TestBoxShape shape(1.0f, 1.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        // Byte offset into the record, with -1 for no change. Columns start at 0, 12 and 24, so 4
        // is the second entry of column 0 and 52 is the momentum's y.
        int offset; // of the float changed: R 0-35, position 36, P 48, L 60
        // The comparison is by value and has no tolerance: 8.000001f is the next float above 8 and
        // is reported, as is the smallest denormal against 0. -0 equals 0 and passes, while NaN
        // equals nothing and is reported.
        float value;
        bool reported;
    } cases[] = {
        {"nothing changed", -1, 0.0f, false},
        {"column 0", 4, 4.5f, true},
        {"column 1 (not compared)", 12, 99.0f, false},
        {"column 2 (not compared)", 28, -7.0f, false},
        {"position", 36, 8.000001f, true},
        {"momentum", 52, 0.0f, true},
        {"angular momentum", 68, -0.5f, true},
        {"momentum z as -0 (equal in value)", 56, -0.0f, false},
        {"position as NaN", 40, nan, true},
        {"smallest denormal momentum", 56, std::numeric_limits<float>::denorm_min(), true},
    };
    // The category is shared with other tests, so its level is put back at the end.
    const int savedLevel = DefaultLogCategory.GetLevel();
    DefaultLogCategory.SetLevel(0); // errors only
    for (const auto& c : cases)
    {
        std::unique_ptr<RigidBody> body = BodyWithState(shape);
        ByteArray record;
        body->RecordState(record);
        // Changes one float in the record and leaves the body alone. memcpy is used because the
        // bytes need not be aligned for a float.
        if (c.offset >= 0)
            std::memcpy(record.GetArray() + c.offset, &c.value, 4); // little-endian host
        // Made afresh for each case, so that it holds only what this comparison logs.
        CapturedLog log;
        body->CompareState(record.GetArray());
        // An error ("errors only" lets it through) of the default category
        // (no name between the bars).
        const std::vector<std::string> expected =
            c.reported ? std::vector<std::string>{"||!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"}
                       : std::vector<std::string>{};
        EXPECT_EQ(log.lines, expected) << c.what;
    }
    // Several differences still give one line.
    std::unique_ptr<RigidBody> body = BodyWithState(shape);
    ByteArray record;
    body->RecordState(record);
    // Position and momentum now both differ from the record, in several components each.
    body->position = Vector3f(0, 0, 0);
    body->momentum = Vector3f(1, 1, 1);
    CapturedLog log;
    body->CompareState(record.GetArray());
    // One line means that the comparison stops reporting after the first difference.
    EXPECT_EQ(log.lines.size(), 1u);
    DefaultLogCategory.SetLevel(savedLevel);
}
