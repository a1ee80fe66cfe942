// The two bodies of the skier scene as a chase camera sees them from behind.

#include "tools/demodata/skier/SkierSceneBuilder.h"

#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// The extent of a part's mesh: its half width between two heights, and its
// lowest point behind the head (z below -0.1).
struct Outline
{
    float halfWidth = 0.0f;
    float lowestBehind = std::numeric_limits<float>::max();
};

Outline Measure(Fm3::Node& scene, const char* part, float fromY, float toY)
{
    Outline outline;
    auto* mesh = dynamic_cast<Fm3::TriMesh*>(scene.FindObjectNamed(Fm3::String(part)));
    EXPECT_NE(mesh, nullptr) << part;
    if (!mesh || !mesh->GetVertices())
        return outline;
    const Fm3::Vector3f* points = mesh->GetVertices()->GetData();
    for (int i = 0; i < mesh->GetVertices()->GetQuantity(); ++i)
    {
        if (points[i].y >= fromY && points[i].y <= toY)
            outline.halfWidth = std::max(outline.halfWidth, std::fabs(points[i].x));
        if (points[i].z < -0.1f)
            outline.lowestBehind = std::min(outline.lowestBehind, points[i].y);
    }
    return outline;
}

} // namespace

// A player tells the man from the woman at race distance: the man's
// shoulders (with the arms) half as wide again as the woman's, her hips
// wider than his, and her plait hanging down her back where his helmet ends
// at the head.
TEST(SkierSceneBuilder, TheManAndTheWomanDifferInOutlineFromBehind)
{
    Fm3::Pointer<Fm3::Node> scene = DemoData::SkierSceneBuilder::Build();
    ASSERT_TRUE(scene);
    const float manShoulders = Measure(*scene, "male_dressShape", 1.3f, 1.5f).halfWidth;
    const float womanShoulders = Measure(*scene, "female_dressShape", 1.3f, 1.5f).halfWidth;
    // Below the hands: the hips and the legs.
    const float manHips = Measure(*scene, "male_dressShape", 0.86f, 0.95f).halfWidth;
    const float womanHips = Measure(*scene, "female_dressShape", 0.86f, 0.95f).halfWidth;
    EXPECT_GE(manShoulders, 1.5f * womanShoulders);
    EXPECT_GE(womanHips, 1.2f * manHips);
    EXPECT_LT(Measure(*scene, "female_helmetShape", 0.0f, 2.0f).lowestBehind, 1.3f);
    EXPECT_GE(Measure(*scene, "male_helmetShape", 0.0f, 2.0f).lowestBehind, 1.6f);
}
