/*
 * Checks the six line emitters of SkierSpray, two puffs and four fine spray lines, from their
 * template values to the rates, looks, end points and directions that Update gives them. Update
 * takes the ski contacts, the velocity, a setting and a weather number, and the results are read
 * through GetEmitter. The puff's direction depends on the tail position from the update before, so
 * a SkierSpray carries state between calls. The table tests therefore make a new one for each
 * case, while the last check updates the same one twice.
 */
#include "game/physics/spray/SkiContacts.h"
#include "game/physics/spray/SkierSpray.h"

#include "engine/effects/particles/LineEmitter.h"
#include "engine/effects/particles/ParticleSystem.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

// Skis side by side along x, the right one at z = 0, the left at z = 0.4,
// carving a little.
SkiContacts Skis(bool onGround, float lateral = 1.0f, float demand = 0.0f)
{
    SkiContacts skis;
    skis.onGround = onGround;
    skis.lateral = lateral;
    skis.demand = demand;
    skis.rightTip = Vector3f(1.0f, 0.0f, 0.0f);
    skis.rightTail = Vector3f(-0.3f, 0.0f, 0.0f);
    skis.leftTip = Vector3f(1.0f, 0.0f, 0.4f);
    skis.leftTail = Vector3f(-0.3f, 0.0f, 0.4f);
    return skis;
}

TEST(SkierSprayTest, TheEmittersStartFromTheirTemplates)
{
    SkierSpray spray;
    const LineEmitter& puff = *spray.GetEmitter(SkierSpray::LeftPuff);
    EXPECT_EQ(puff.lifetimeMin, 0.8);
    EXPECT_EQ(puff.endSize, 1.4);
    EXPECT_EQ(puff.massMax, 1.0);
    const LineEmitter& fine = *spray.GetEmitter(SkierSpray::LeftSprayB);
    EXPECT_EQ(fine.lifetimeMax, 0.5);
    EXPECT_EQ(fine.restitutionMin, 0.01);
    EXPECT_EQ(fine.startSize, 0.03);
    // No spray comes out before the first Update sets a rate.
    EXPECT_EQ(fine.rate, 0.0);
    // The copies take only the template: the shape waits for an update.
    EXPECT_EQ(fine.direction.z, 1.0);
    EXPECT_EQ(spray.GetEmitter(SkierSpray::RightSprayA)->spreadAngle, 0.2);
    EXPECT_EQ(spray.GetOpacity(), 1.0f);

    Pointer<ParticleSystem> system(new ParticleSystem);
    spray.Attach(system);
    // Slot and emitter numbers agree after Attach, and Detach empties the slot again while the
    // spray keeps its emitters.
    ASSERT_EQ(system->GetEmitterSlotCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(system->GetEmitter(i), spray.GetEmitter(i)) << i;
    spray.Detach();
    EXPECT_EQ(system->GetEmitter(3), nullptr);
}

TEST(SkierSprayTest, RatesFollowTheSpeedTheGroundTheSettingAndTheWeather)
{
    // k = |1 / 5| + |1 / 10| = 0.3; quality 1 at setting 2.
    const float k = 0.3f;
    // 10 + 40 x 0.3 = 22 for a puff, and (0.15 + 0.5) x 100 = 65 for a fine line. The k comes from
    // the lateral 1 and demand 0 that Skis gives by default; the speed is no part of it, so 10 and
    // 20 m/s share these rates.
    const float puffAt1 = 10.0f + 40.0f * k;
    const float sprayAt1 = (k / 2.0f + 0.5f) * 100.0f;
    struct Case
    {
        const char* name;
        bool onGround;
        float speed;
        int setting;
        int weather;
        float puff;
        float fine;
    };
    // The limit of 10 m/s is inclusive. The setting acts on the puffs alone: 3 makes 1.5 x 22 =
    // 33, while 0 and 4 turn them off and leave the fine lines at 65. The weather scales both
    // kinds, so weather 2 gives 8.8 and 26.
    const Case cases[] = {
        {"below 10 m/s", true, 9.99f, 2, 0, 0.0f, 0.0f},
        {"at 10 m/s", true, 10.0f, 2, 0, puffAt1, sprayAt1},
        {"in the air", false, 20.0f, 2, 0, 0.0f, 0.0f},
        {"setting 0", true, 20.0f, 0, 0, 0.0f, sprayAt1},
        {"setting 4", true, 20.0f, 4, 0, 0.0f, sprayAt1},
        {"setting 3", true, 20.0f, 3, 0, 1.5f * puffAt1, sprayAt1},
        {"weather 2", true, 20.0f, 2, 2, 0.4f * puffAt1, 0.4f * sprayAt1},
        {"weather 3", true, 20.0f, 2, 3, 0.8f * puffAt1, 0.8f * sprayAt1},
        {"weather 4", true, 20.0f, 2, 4, 0.9f * puffAt1, 0.9f * sprayAt1},
    };
    for (const Case& c : cases)
    {
        SkierSpray spray;
        spray.Update(Skis(c.onGround), Vector3f(c.speed, 0.0f, 0.0f), c.setting, c.weather);
        for (int i : {SkierSpray::RightPuff, SkierSpray::LeftPuff})
            EXPECT_NEAR(spray.GetEmitter(i)->rate, c.puff, 1e-3) << c.name;
        for (int i : {SkierSpray::RightSprayA, SkierSpray::RightSprayB, SkierSpray::LeftSprayA, SkierSpray::LeftSprayB})
            EXPECT_NEAR(spray.GetEmitter(i)->rate, c.fine, 1e-3) << c.name;
        // The looks follow the intensity on the ground and in the air.
        EXPECT_NEAR(spray.GetEmitter(SkierSpray::RightPuff)->startAlpha, k / 2.0f + 0.5f, 1e-6) << c.name;
        // 0.4 x 0.3 + 1 = 1.12, expected even in the cases where the rate is 0.
        EXPECT_NEAR(spray.GetEmitter(SkierSpray::LeftPuff)->endSize, 0.4f * k + 1.0f, 1e-6) << c.name;
    }
}

TEST(SkierSprayTest, TheFineSprayLinesAreFedBySideAndShapedByTheSkis)
{
    struct Case
    {
        float lateral;
        bool a;
        bool b;
    };
    // The sign picks the line on both skis alike: negative feeds B, positive feeds A. At 0 both
    // run, and k = 0 still leaves a rate of 0.5 x 100 = 50.
    for (const Case c : {Case{-2.0f, false, true}, Case{2.0f, true, false}, Case{0.0f, true, true}})
    {
        SkierSpray spray;
        spray.Update(Skis(true, c.lateral, c.lateral), Vector3f(20.0f, 0.0f, 0.0f), 2, 0);
        EXPECT_EQ(spray.GetEmitter(SkierSpray::RightSprayA)->rate > 0.0, c.a) << c.lateral;
        EXPECT_EQ(spray.GetEmitter(SkierSpray::LeftSprayA)->rate > 0.0, c.a) << c.lateral;
        EXPECT_EQ(spray.GetEmitter(SkierSpray::RightSprayB)->rate > 0.0, c.b) << c.lateral;
        EXPECT_EQ(spray.GetEmitter(SkierSpray::LeftSprayB)->rate > 0.0, c.b) << c.lateral;
    }

    SkierSpray spray;
    spray.SetOpacity(0.5f);
    SkiContacts skis = Skis(true, 0.0f);
    spray.Update(skis, Vector3f(0.0f, 0.0f, 20.0f), 2, 0);
    const LineEmitter& puff = *spray.GetEmitter(SkierSpray::RightPuff);
    // The line lies at the tail, x = -0.3, raised by 0.01. The emitter holds doubles worked out
    // from floats, so they are cast back before comparing.
    EXPECT_FLOAT_EQ(static_cast<float>(puff.endA.y), 0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(puff.endB.x), -0.3f);
    // The first frame takes its tails as the previous ones: no direction.
    EXPECT_EQ(puff.direction.x, 0.0);
    // With lateral 0 the intensity is 0, so the alpha is 0 / 2 + 0.5 = 0.5, halved by the opacity.
    EXPECT_EQ(puff.startAlpha, 0.25);
    EXPECT_FLOAT_EQ(static_cast<float>(puff.speedMax), 14.0f);
    // Across the skis from right to left: h = (0, 0, 1).
    EXPECT_FLOAT_EQ(static_cast<float>(spray.GetEmitter(SkierSpray::RightSprayA)->endA.z), 0.04f);
    // Each line is shifted 0.04 towards the other ski: the right one from 0 to 0.04, the left one
    // from 0.4 to 0.36.
    EXPECT_FLOAT_EQ(static_cast<float>(spray.GetEmitter(SkierSpray::LeftSprayB)->endB.z), 0.36f);
    EXPECT_EQ(spray.GetEmitter(SkierSpray::LeftSprayA)->direction.z, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(spray.GetEmitter(SkierSpray::LeftSprayA)->speedMin), 18.0f);

    // The next frame points the puff along the tail's travel.
    skis.rightTail = skis.rightTail + Vector3f(0.0f, 0.0f, 2.0f);
    skis.lateral = 2.0f;
    spray.Update(skis, Vector3f(0.0f, 0.0f, 20.0f), 2, 0);
    // normalise((0, 0, 2)) + 0.05 x 2 x h.
    EXPECT_NEAR(spray.GetEmitter(SkierSpray::RightPuff)->direction.z, 1.1, 1e-6);
    EXPECT_EQ(spray.GetEmitter(SkierSpray::RightPuff)->direction.x, 0.0);
}

} // namespace
