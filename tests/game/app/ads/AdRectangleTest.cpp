/*
 * Places ad rectangles at known positions before a test camera and checks their size on the
 * screen, the part in view and the counters built from them. The view is as wide and as high as
 * the distance from the camera, so an area divided by the squared depth gives the expected share
 * of the screen. Update() takes absolute times: the first call only sets the starting point and a
 * later one adds the time since the call before. A RaceAd finds its rectangles in a scene, sums
 * their values and hands a share bucket down, where the last frame's value is added to that share.
 */
#include "game/app/ads/AdRectangle.h"

#include "RaceAdTesting.h"

#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/TextMesh.h"
#include "engine/scene/graph/Node.h"
#include "game/app/ads/RaceAd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Fm3::Pointer;
using Fm3::Vector2f;
using Fm3::Vector3f;

namespace AdRectangleTests
{

// A rectangle across the view at depth d (the camera looks down -z from the
// origin), x from left to right and y from bottom to top, its corners
// clockwise as the camera sees them (facing it), or the other way round.
struct Placed
{
    Vector3f corners[4];
};

Placed Across(float depth, float left, float right, float bottom, float top, bool facing = true)
{
    const float z = -depth;
    Placed placed{{{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}}};
    // Exchanging the second and fourth corners keeps the outline but reverses its direction, which
    // is what decides the side it faces.
    if (!facing)
        std::swap(placed.corners[1], placed.corners[3]);
    return placed;
}

// A negative depth puts the square behind the camera, at positive z.
Placed Square(float depth, float side)
{
    return Across(depth, -0.5f * side, 0.5f * side, -0.5f * side, 0.5f * side);
}

TEST(AdRectangle, CountsOnlyWhatIsInRangeLargeEnoughAndMostlyInView)
{
    struct Case
    {
        const char* name;
        Placed placed;
        bool visible;
        float size;
        float part;
        bool counted;
    };
    // At depth 10 the view covers 10 x 10 = 100 square units, so an area of 0.05 is 0.0005 of it
    // and one of 0.2 is 0.002.
    const float tiny = std::sqrt(0.05f);  // 0.0005 of the screen at depth 10
    const float enough = std::sqrt(0.2f); // 0.002
    // The cases stand on either side of each limit: range, size and part in view. In "70 % in
    // view" the rectangle runs from x = -2 to 8 and the view ends at 5, which leaves 7 of 10 units
    // and 7 * 2 / 100 = 0.14 of the screen. A rectangle that faces away gives size 0 when wholly
    // in view, but a negative size when it is cut at the edge.
    const Case cases[] = {
        {"299 units away", Square(299.0f, 100.0f), true, 10000.0f / (299.0f * 299.0f), 1.0f, true},
        {"301 units away", Square(301.0f, 100.0f), false, 0.0f, 0.0f, false},
        {"0.0005 of the screen", Square(10.0f, tiny), true, 0.0005f, 1.0f, false},
        {"0.002 of the screen", Square(10.0f, enough), true, 0.002f, 1.0f, true},
        {"70 % in view", Across(10.0f, -2.0f, 8.0f, -1.0f, 1.0f), true, 0.14f, 0.7f, false},
        {"90 % in view", Across(10.0f, -4.0f, 6.0f, -1.0f, 1.0f), true, 0.18f, 0.9f, true},
        {"facing away", Across(10.0f, -1.0f, 1.0f, -1.0f, 1.0f, false), true, 0.0f, 1.0f, false},
        {"facing away, 90 % in view", Across(10.0f, -4.0f, 6.0f, -1.0f, 1.0f, false), false, -0.18f, 0.9f,
         false},
        {"behind the camera", Square(-10.0f, 2.0f), false, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaceAdTesting::Owner owner;
        AdRectangle rectangle(&owner, c.placed.corners, nullptr);
        // The -1 shows that Measure() writes both values even when it returns false.
        float size = -1.0f, part = -1.0f;
        EXPECT_EQ(rectangle.Measure(size, part), c.visible);
        // The tolerance is relative to the size, with a small fixed part for the cases that expect
        // 0.
        EXPECT_NEAR(size, c.size, 1e-4f * std::fabs(c.size) + 1e-7f);
        EXPECT_NEAR(part, c.part, 1e-4f);
        // The projected size is kept only for a rectangle wholly in view; one that is cut, even at
        // 90 %, leaves 0 here although it is counted.
        EXPECT_EQ(rectangle.GetProjectedSize(), c.part == 1.0f && c.visible ? size : 0.0f);

        // The first update starts the impression without time and the second adds 0.5 s, so the
        // time-weighted size is half the size.
        rectangle.Update(1.0);
        rectangle.Update(1.5);
        int impressions = -1;
        float shown = -1.0f, sizeTime = -1.0f;
        rectangle.GetCounters(impressions, shown, sizeTime);
        EXPECT_EQ(impressions, c.counted ? 1 : 0);
        EXPECT_FLOAT_EQ(shown, c.counted ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(sizeTime, c.counted ? 0.5f * size : 0.0f);
        EXPECT_FLOAT_EQ(rectangle.GetValue(), c.counted ? 0.5f * size : 0.0f);
    }
}

TEST(AdRectangle, StartsAnImpressionEachTimeItComesBackIntoView)
{
    RaceAdTesting::Owner owner;
    const Placed placed = Square(10.0f, 2.0f); // 0.04 of the screen
    AdRectangle rectangle(&owner, placed.corners, nullptr);
    const Vector3f away(0.0f, 0.0f, 1.0f);
    const Vector3f toward(0.0f, 0.0f, -1.0f);
    const struct
    {
        double time;
        const Vector3f* direction;
    } frames[] = {{1.0, &toward}, {1.5, &toward}, {2.0, &toward}, {2.5, &toward}, {3.0, &toward},
                  {3.5, &away},   {4.0, &away},   {4.5, &toward}, {5.0, &toward}};
    // The seven frames toward the ad add time in six steps of 0.5 s: four up to 3.0, then those
    // ending at 4.5 and 5.0. The two frames looking away add nothing.
    for (const auto& frame : frames)
    {
        owner.Look(Vector3f(), *frame.direction);
        rectangle.Update(frame.time);
    }
    int impressions = 0;
    float shown = 0.0f, sizeTime = 0.0f;
    rectangle.GetCounters(impressions, shown, sizeTime);
    EXPECT_EQ(impressions, 2);
    // 2 s the first time; the frame that brings it back counts from the
    // update before.
    EXPECT_FLOAT_EQ(shown, 3.0f);
    EXPECT_NEAR(sizeTime, 3.0f * 0.04f, 1e-5f);
    // Measuring must leave every bit set in the camera's mask of active planes.
    EXPECT_EQ(owner.camera->GetActivePlanes(), 0xFFFFFFFFu);

    // Only the value of the last frame goes into the share, 0.5 s * 0.04 = 0.02, not the 0.12
    // collected so far.
    rectangle.AddToShare(2);
    EXPECT_NEAR(rectangle.GetShare(2), 0.5f * 0.04f, 1e-6f);
    rectangle.Reset();
    rectangle.GetCounters(impressions, shown, sizeTime);
    EXPECT_EQ(impressions, 0);
    EXPECT_EQ(shown, 0.0f);
    EXPECT_EQ(sizeTime, 0.0f);
    EXPECT_EQ(rectangle.GetShare(2), 0.0f);
    // The first update after a reset starts a new impression without time.
    rectangle.Update(9.0);
    rectangle.GetCounters(impressions, shown, sizeTime);
    EXPECT_EQ(impressions, 1);
    EXPECT_EQ(shown, 0.0f);
}

// A mesh of two separate quads that each map the whole texture at depth 10,
// the texture upright (v growing downwards) and facing the camera: the ad's
// middle half becomes a square of 2 x 2, 0.04 of the screen.
Fm3::TriMesh* TwoBanners(Fm3::SceneObject* image)
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> coordinates;
    std::vector<std::int32_t> indices;
    for (int banner = 0; banner < 2; ++banner)
    {
        // The quads span x = -4 to 0 and 1 to 5. Their middle halves, -3 to -1 and 2 to 4, both
        // lie wholly within the view, which reaches from -5 to 5 at this depth.
        const float x = static_cast<float>(banner) * 5.0f - 2.0f;
        const std::int32_t first = static_cast<std::int32_t>(positions.size());
        for (const Vector2f uv : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
        {
            coordinates.push_back(uv);
            positions.emplace_back(x - 2.0f + 4.0f * uv.x, 2.0f - 4.0f * uv.y, -10.0f);
        }
        // Counting from the quad's own first vertex keeps the two quads free of shared vertices,
        // so each can give a rectangle of its own.
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    auto* mesh =
        new Fm3::TriMesh(RaceAdTesting::Positions(positions), RaceAdTesting::Indices(indices), false, false);
    mesh->AttachEffect(RaceAdTesting::EffectShowing(image, coordinates));
    return mesh;
}

TEST(AdRectangle, RaceAdSumsItsRectanglesAndFillsTheirShareBucket)
{
    RaceAdTesting::Owner owner;
    Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
    Pointer<Fm3::Node> root(new Fm3::Node);
    root->AttachChild(TwoBanners(image));
    // The transforms have to be up to date before the ad looks for its rectangles in the tree.
    root->UpdateTransformsAndBounds(0.0, true);
    const float rect[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    RaceAd ad(&owner, image, root, rect, 3, 7);
    ASSERT_EQ(ad.GetRectangleCount(), 2);

    ad.Update(1.0);
    EXPECT_EQ(ad.GetValue(), 0.0f);
    ad.Update(1.5);
    // Two rectangles, each with 0.5 s * 0.04 = 0.02.
    EXPECT_NEAR(ad.GetValue(), 2 * 0.5f * 0.04f, 1e-5f);
    // Adds each rectangle's own last value, 0.02, to its share 3; the other shares stay at 0.
    ad.SetShareBucket(3);
    for (int r = 0; r < 2; ++r)
    {
        for (int k = 0; k < AdRectangle::ShareCount; ++k)
            EXPECT_NEAR(ad.GetRectangle(r)->GetShare(k), k == 3 ? 0.5f * 0.04f : 0.0f, 1e-6f);
        int impressions = 0;
        float shown = 0.0f, sizeTime = 0.0f;
        ad.GetRectangle(r)->GetCounters(impressions, shown, sizeTime);
        EXPECT_EQ(impressions, 1);
    }
}

TEST(AdRectangle, DebugGeometryOutlinesTheRectangleAndLabelsItsCounters)
{
    RaceAdTesting::Owner owner;
    Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
    Pointer<Fm3::Node> root(new Fm3::Node);
    root->AttachChild(TwoBanners(image));
    root->UpdateTransformsAndBounds(0.0, true);
    const float rect[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    RaceAd ad(&owner, image, root, rect, 3, 7);
    ASSERT_EQ(ad.GetRectangleCount(), 2);

    Pointer<Fm3::Node> debug(new Fm3::Node);
    ad.CreateDebugGeometry(debug);
    // An outline and a label for each rectangle, in that order, so the second outline is child 2.
    ASSERT_EQ(debug->GetQuantity(), 4);
    auto* outline = static_cast<Fm3::TriMesh*>(debug->GetChild(0).Get());
    ASSERT_TRUE(outline->IsKindOf(Fm3::TriMesh::ClassType()));
    EXPECT_EQ(outline->GetTriangleQuantity(), 2);
    ASSERT_EQ(outline->GetEffectCount(), 1);
    auto* effect = outline->GetEffect(0);
    // The outlines share one effect, so a change to its colours would show on both.
    EXPECT_EQ(effect, static_cast<Fm3::TriMesh*>(debug->GetChild(2).Get())->GetEffect(0));
    ASSERT_NE(effect->GetColorRGBAs(), nullptr);
    const Fm3::ColorRGBA red = effect->GetColorRGBAs()->GetData()[0];
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
    EXPECT_EQ(red.a, 1.0f);

    AdRectangle* first = ad.GetRectangle(0);
    Fm3::TextMesh* label = first->GetDebugLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(debug->GetChild(1).Get(), label);
    // The text a label starts with; it stays until an update writes the counters.
    EXPECT_EQ(label->GetText(), ":(");
    // The first corner (-3, 1, -10), its edge along +x: 0.2 to the front
    // and 1 up.
    const Vector3f at = label->local.GetTranslate();
    EXPECT_NEAR(at.x, -3.0f, 1e-4f);
    EXPECT_NEAR(at.y, 2.0f, 1e-4f);
    EXPECT_NEAR(at.z, -9.8f, 1e-4f);
    // The label's x axis follows the ad's upper edge and its z axis points back toward the camera,
    // so the text reads from left to right as the camera sees it.
    EXPECT_NEAR(label->local.GetRotate().GetColumn(0).x, 1.0f, 1e-5f);
    EXPECT_NEAR(label->local.GetRotate().GetColumn(2).z, 1.0f, 1e-5f);

    // Written only while the debug display is on.
    ad.Update(1.0);
    // The counters go on running while the display is off: this update gives the 0.02 that then
    // goes into share 4.
    ad.Update(1.5);
    EXPECT_EQ(label->GetText(), ":(");
    ad.SetShareBucket(4);
    owner.debugDisplay = true;
    ad.Update(2.0);
    // The numbers that start the five parts are the shares 0 to 4, with 0.020 in the last. The
    // time is 1.000 because the update at 2.0 is already in it. The parts are separated by a
    // backslash and the letter n as two characters, not by a line break.
    EXPECT_EQ(label->GetText(),
              "0.000 adid 7 \\n0.000 adgroup 3 \\n0.000bank \\n0.000 time 1.000 \\n0.020 size 0.040");
}

} // namespace AdRectangleTests
