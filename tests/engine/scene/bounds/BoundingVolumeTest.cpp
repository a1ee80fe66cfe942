/*
 * Checks sphere and box bounds through the interface they share: transforming, classifying against
 * a plane, fitting to points, merging, ray tests and streaming. Many calls pass a bound of one
 * kind to the other, and the expected numbers show how it is converted first: a box becomes the
 * sphere through its corners, a sphere becomes a cube with the radius as half-size. Targets often
 * start with unrelated values so that leftovers would show. Null input is expected to change
 * nothing.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/bounds/SphereBV.h"

#include "engine/foundation/geometry/Ray.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/graph/Transformation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

const StreamFormatVersion current = StreamFormatVersion::Current();

// For results of arithmetic; values that are merely stored or copied are compared exactly instead.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Leaves the axes as OrientedBox sets them up. The callers count on these being the coordinate
// axes, and replace them where they need a turned box.
OrientedBox MakeBox(const Vector3f& center, float e0, float e1, float e2)
{
    OrientedBox box;
    box.center = center;
    box.extent[0] = e0;
    box.extent[1] = e1;
    box.extent[2] = e2;
    return box;
}

TEST(BoundingVolumeTest, DefaultsKindsAndRadius)
{
    SphereBV sphere;
    EXPECT_EQ(sphere.GetBVType(), 0);
    EXPECT_EQ(sphere.GetCenter(), Vector3f::ZERO);
    EXPECT_EQ(sphere.GetRadius(), 0.0f);

    BoxBV box;
    EXPECT_EQ(box.GetBVType(), 1);
    EXPECT_EQ(box.GetBox().axis[0], Vector3f::UNIT_X);
    EXPECT_EQ(box.GetBox().axis[2], Vector3f::UNIT_Z);
    EXPECT_EQ(box.GetRadius(), 1.0f);
    box.SetBox(MakeBox(Vector3f::ZERO, 1, 5, 2));
    EXPECT_EQ(box.GetRadius(), 5.0f) << "the largest extent";
    // Sets all three extents, so the proportions 1 : 5 : 2 are lost.
    box.SetRadius(4);
    for (float e : box.GetBox().extent)
        EXPECT_EQ(e, 4.0f);
    EXPECT_EQ(box.GetRadius(), 4.0f);

    EXPECT_STREQ(BoundingVolume::ClassType().GetBase()->GetName(), "Fm3.SceneObject");
    EXPECT_STREQ(SphereBV::ClassType().GetBase()->GetName(), "Fm3.BoundingVolume");
    EXPECT_STREQ(BoxBV::ClassType().GetBase()->GetName(), "Fm3.BoundingVolume");
    // The base class has no objects of its own, so its factory makes none.
    EXPECT_EQ(BoundingVolume::Factory(), nullptr);
}

TEST(BoundingVolumeTest, SphereTransformMovesCentreAndScalesRadius)
{
    SphereBV sphere(Sphere(Vector3f(1, 0, 0), 1));
    Transformation t;
    t.SetUniformScale(2);
    t.SetTranslate(Vector3f(1, 0, 0));
    SphereBV out;
    sphere.TransformBy(t, &out);
    // The scale acts before the translation: 1 x 2 + 1 = 3. The other order would give 4.
    ExpectNear(out.GetCenter(), Vector3f(3, 0, 0), "centre");
    EXPECT_FLOAT_EQ(out.GetRadius(), 2);
}

TEST(BoundingVolumeTest, BoxTransformRotatesAxesAndScalesExtentsByTheNorm)
{
    BoxBV box(MakeBox(Vector3f(1, 0, 0), 1, 2, 3));
    const Matrix3f quarterTurn(Vector3f::UNIT_Z, static_cast<float>(M_PI / 2));

    Transformation rotationScale;
    rotationScale.SetRotate(quarterTurn);
    // The scale differs per axis, which shows that the box does not scale its extents one by one.
    // It multiplies each by the largest factor: 1, 2, 3 become 3, 6, 9. The result may be larger
    // than needed but still encloses the scaled box.
    rotationScale.SetScale(Vector3f(1, 2, 3));
    BoxBV out;
    box.TransformBy(rotationScale, &out);
    ExpectNear(out.GetBox().axis[0], Vector3f(0, 1, 0), "axis 0 rotated, still unit");
    ExpectNear(out.GetBox().axis[1], Vector3f(-1, 0, 0), "axis 1");
    ExpectNear(out.GetBox().axis[2], Vector3f(0, 0, 1), "axis 2");
    EXPECT_FLOAT_EQ(out.GetBox().extent[0], 3);
    EXPECT_FLOAT_EQ(out.GetBox().extent[1], 6);
    EXPECT_FLOAT_EQ(out.GetBox().extent[2], 9);
    // The centre goes through the full transform, unlike the axes, which are only rotated here.
    ExpectNear(out.GetCenter(), rotationScale.ApplyForward(Vector3f(1, 0, 0)), "centre");

    // A general matrix goes onto the axes as it is; the norm is its largest
    // column sum, here |2| + |1| = 3 of column 0.
    Transformation general;
    // Row 1 sums to 2 and column 0 to 3, so the extents below tell a column norm from a row norm.
    general.SetMatrix(Matrix3f(2, 0, 0, 1, 1, 0, 0, 0, 1));
    // The target still holds the previous result, so the transform must overwrite the axes, the
    // extents and the centre.
    box.TransformBy(general, &out);
    ExpectNear(out.GetBox().axis[0], Vector3f(2, 1, 0), "axis 0 not renormalised");
    ExpectNear(out.GetBox().axis[1], Vector3f(0, 1, 0), "axis 1");
    EXPECT_FLOAT_EQ(out.GetBox().extent[0], 3);
    EXPECT_FLOAT_EQ(out.GetBox().extent[2], 9);
}

TEST(BoundingVolumeTest, WhichSideOfAPlane)
{
    const Plane3f plane(Vector3f(0, 0, 1), 2); // z = 2, inside towards +z
    struct Case
    {
        // Touching counts as being on one side: with radius 1, an offset of exactly 1 gives 1 and
        // exactly -1 gives -1. At -0.999 the sphere still crosses the plane and gives 0.
        float offset; // centre distance in front of the plane
        int side;
    } spheres[] = {{1, 1}, {0.5f, 0}, {-1, -1}, {2, 1}, {-0.999f, 0}};
    for (const Case& k : spheres)
    {
        // The x and y of the centre play no part, since the normal points along z.
        SphereBV sphere(Sphere(Vector3f(5, -3, 2 + k.offset), 1));
        EXPECT_EQ(sphere.WhichSide(plane), k.side) << "sphere " << k.offset;
    }

    // A box turned 45 degrees about x reaches sqrt(2) * 1 towards the normal
    // with extents (1, 1, 1).
    OrientedBox turned = MakeBox(Vector3f::ZERO, 1, 1, 1);
    const float h = std::sqrt(0.5f);
    turned.axis[1] = Vector3f(0, h, h);
    turned.axis[2] = Vector3f(0, -h, h);
    // Axes 1 and 2 each contribute h x 1 along the normal and axis 0 contributes nothing, so the
    // reach is about 1.414. An unturned box would reach 1.
    const float reach = 2 * h;
    // The offsets stay 0.01 away from the exact reach, where rounding could decide the result.
    Case boxes[] = {
        {reach + 0.01f, 1}, {reach - 0.01f, 0}, {0, 0}, {-reach - 0.01f, -1}, {-reach + 0.01f, 0}};
    for (const Case& k : boxes)
    {
        turned.center = Vector3f(0, 0, 2 + k.offset);
        EXPECT_EQ(BoxBV(turned).WhichSide(plane), k.side) << "box " << k.offset;
    }

    // A bound of zero size lying in the plane: behind for the sphere, in
    // front for the box.
    EXPECT_EQ(SphereBV(Sphere(Vector3f(0, 0, 2), 0)).WhichSide(plane), -1);
    // Distance and reach are both 0 here, so the conditions for both sides hold, and the result
    // depends on which one a class tests first.
    EXPECT_EQ(BoxBV(MakeBox(Vector3f(0, 0, 2), 0, 0, 0)).WhichSide(plane), 1);
}

TEST(BoundingVolumeTest, FitsFromPointsAndArrays)
{
    const Vector3f points[4] = {{-1, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}};
    SphereBV sphere;
    sphere.ComputeFromData(points, 4);
    ExpectNear(sphere.GetCenter(), Vector3f::ZERO, "sphere centre");
    EXPECT_FLOAT_EQ(sphere.GetRadius(), 1);
    for (const Vector3f& p : points)
        EXPECT_TRUE(sphere.Contains(p));

    // The array takes over this block and the test never frees it, so it has to come from the
    // engine's allocator.
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof points));
    std::memcpy(static_cast<void*>(block), points, sizeof points);
    Pointer<Vector3fArray> array(new Vector3fArray(4, block, 1));
    BoxBV box;
    box.ComputeFromData(array);
    ExpectNear(box.GetCenter(), Vector3f::ZERO, "box centre");
    for (const Vector3f& p : points)
        EXPECT_TRUE(box.Contains(p));
    // The fitted box is only 0.5 high in y, so it leaves out a point that the sphere of radius 1
    // would contain.
    EXPECT_FALSE(box.Contains(Vector3f(0, 0.75f, 0)));

    // Without points a bound stays as it was.
    const SphereBV before(Sphere(Vector3f(1, 2, 3), 4));
    SphereBV kept(before.GetSphere());
    // The cast picks the overload that takes an array; a bare nullptr would not say which one is
    // meant.
    kept.ComputeFromData(static_cast<const Vector3fArray*>(nullptr));
    // A null pointer counts as no points even when the count is 3.
    kept.ComputeFromData(nullptr, 3);
    EXPECT_EQ(kept.GetCenter(), before.GetCenter());
    EXPECT_EQ(kept.GetRadius(), 4.0f);
}

TEST(BoundingVolumeTest, BoundsOfTheOtherKindAreConvertedNotMisread)
{
    // A box at (3,0,0) with extents 2.5 encloses the sphere of radius
    // |(2.5, 2.5, 2.5)| = 4.33 about its centre.
    const BoxBV box(MakeBox(Vector3f(3, 0, 0), 2.5f, 2.5f, 2.5f));
    const SphereBV sphere(Sphere(Vector3f::ZERO, 1));
    // The box's sphere reaches from 3 down to about -1.33 on x, past the centre of the unit
    // sphere.
    EXPECT_TRUE(sphere.TestIntersection(&box));
    // Compared as boxes, 0.5 to 5.5 overlaps -1 to 1 on x.
    EXPECT_TRUE(box.TestIntersection(&sphere)); // the sphere as a box of half-size 1
    const BoxBV far(MakeBox(Vector3f(10, 0, 0), 1, 1, 1));
    // The box's sphere has radius sqrt(3), and 1 + 1.73 is far less than the distance of 10.
    EXPECT_FALSE(sphere.TestIntersection(&far));
    EXPECT_FALSE(far.TestIntersection(&sphere));

    SphereBV copied;
    copied.CopyFrom(&box);
    ExpectNear(copied.GetCenter(), Vector3f(3, 0, 0), "copied centre");
    EXPECT_FLOAT_EQ(copied.GetRadius(), std::sqrt(3 * 2.5f * 2.5f));

    BoxBV fromSphere;
    // Centre and extents all differ from what the copy must produce, so a value left over would
    // fail the checks below.
    fromSphere.SetBox(MakeBox(Vector3f(9, 9, 9), 7, 8, 9));
    const SphereBV source(Sphere(Vector3f(1, 2, 3), 2));
    fromSphere.CopyFrom(&source);
    EXPECT_EQ(fromSphere.GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(fromSphere.GetBox().axis[0], Vector3f::UNIT_X);
    EXPECT_EQ(fromSphere.GetBox().axis[1], Vector3f::UNIT_Y);
    for (float e : fromSphere.GetBox().extent)
        EXPECT_EQ(e, 2.0f);

    // Growing a sphere by a box: the merge of r 1 at 0 and r 3 at (5,0,0).
    SphereBV grown(Sphere(Vector3f::ZERO, 1));
    // |(1, 2, 2)| = 3, which gives the added sphere its radius.
    const BoxBV addedBox(MakeBox(Vector3f(5, 0, 0), 1, 2, 2));
    grown.GrowToContain(&addedBox);
    // On x the two spheres span -1 to 8, so the merged one has radius 9 / 2 = 4.5 and its centre
    // at 3.5.
    EXPECT_FLOAT_EQ(grown.GetRadius(), 4.5f);
    ExpectNear(grown.GetCenter(), Vector3f(3.5f, 0, 0), "grown centre");

    BoxBV grownBox(MakeBox(Vector3f::ZERO, 1, 1, 1));
    const SphereBV addedSphere(Sphere(Vector3f(4, 0, 0), 1));
    grownBox.GrowToContain(&addedSphere);
    // The added sphere reaches x = 5 and the first box x = -1. Both points lie 0.1 inside those
    // ends, so rounding in the merge cannot push them out.
    EXPECT_TRUE(grownBox.Contains(Vector3f(4.9f, 0, 0)));
    EXPECT_TRUE(grownBox.Contains(Vector3f(-0.9f, 0, 0)));

    // Transforming into a bound of the other kind converts the result.
    Transformation shift;
    shift.SetTranslate(Vector3f(0, 1, 0));
    SphereBV boxAsSphere;
    // The box is moved first and converted afterwards; the shift changes the centre while the
    // radius stays that of the box's corners.
    box.TransformBy(shift, &boxAsSphere);
    ExpectNear(boxAsSphere.GetCenter(), Vector3f(3, 1, 0), "box into sphere");
    EXPECT_FLOAT_EQ(boxAsSphere.GetRadius(), std::sqrt(3 * 2.5f * 2.5f));
    // Starts with extents of 5, which must all be replaced by the radius 1.
    BoxBV sphereAsBox(MakeBox(Vector3f::ZERO, 5, 5, 5));
    sphere.TransformBy(shift, &sphereAsBox);
    EXPECT_EQ(sphereAsBox.GetCenter(), Vector3f(0, 1, 0));
    for (float e : sphereAsBox.GetBox().extent)
        EXPECT_EQ(e, 1.0f);

    // Nothing to read: nothing changes, nothing intersects.
    EXPECT_FALSE(sphere.TestIntersection(static_cast<const BoundingVolume*>(nullptr)));
    grown.CopyFrom(nullptr);
    grown.GrowToContain(nullptr);
    // Still the radius of the earlier merge, so neither null call touched the bound.
    EXPECT_FLOAT_EQ(grown.GetRadius(), 4.5f);
}

TEST(BoundingVolumeTest, RaysHitOrMiss)
{
    const SphereBV sphere(Sphere(Vector3f(0, 0, 5), 1));
    const BoxBV box(MakeBox(Vector3f(0, 0, 5), 1, 1, 1));
    const Ray towards(Vector3f::ZERO, Vector3f(0, 0, 1));
    // The line through this ray does meet both bounds, but behind the origin, where a ray does not
    // reach.
    const Ray away(Vector3f::ZERO, Vector3f(0, 0, -1));
    // Runs parallel to the first ray at a distance of 3, while both bounds extend only 1 from the
    // z axis.
    const Ray beside(Vector3f(3, 0, 0), Vector3f(0, 0, 1));
    EXPECT_TRUE(sphere.TestIntersection(towards));
    EXPECT_TRUE(box.TestIntersection(towards));
    EXPECT_FALSE(sphere.TestIntersection(away));
    EXPECT_FALSE(box.TestIntersection(away));
    EXPECT_FALSE(sphere.TestIntersection(beside));
    EXPECT_FALSE(box.TestIntersection(beside));
}

TEST(BoundingVolumeTest, StreamRecordsOf16And60Bytes)
{
    // Loading creates objects by their stored type, so the factories must be registered before
    // LoadRoots.
    SceneObject::InitializeFactory();
    SphereBV::InitializeFactory();
    BoxBV::InitializeFactory();

    Pointer<SphereBV> sphere(new SphereBV(Sphere(Vector3f(1, -2, 3.5f), 0.25f)));
    // The qualified call gives the size of the base part alone, which is also the offset where the
    // sphere's own fields begin.
    const int spherePart = sphere->SceneObject::GetStreamSize(current);
    EXPECT_EQ(sphere->GetStreamSize(current), spherePart + 16);
    const std::string sphereRecord = RecordOf(sphere);
    ASSERT_EQ(sphereRecord.size(), static_cast<std::size_t>(spherePart + 16));
    // Three floats of centre and one of radius make 16 bytes: y lies at 4 and the radius at 12.
    EXPECT_EQ(ReadAt<float>(sphereRecord, spherePart + 4), -2.0f);
    EXPECT_EQ(ReadAt<float>(sphereRecord, spherePart + 12), 0.25f);

    OrientedBox shape = MakeBox(Vector3f(4, 5, 6), 1.5f, 2.5f, 3.5f);
    // Exchanging axes 0 and 2 makes the axis order in the record visible; the default axes could
    // hide a wrong order in the loaded box.
    shape.axis[0] = Vector3f(0, 0, 1);
    shape.axis[2] = Vector3f(1, 0, 0);
    Pointer<BoxBV> box(new BoxBV(shape));
    const int boxPart = box->SceneObject::GetStreamSize(current);
    // Fifteen floats: 3 for the centre, 9 for the axes and 3 for the extents.
    EXPECT_EQ(box->GetStreamSize(current), boxPart + 60);
    const std::string boxRecord = RecordOf(box);
    ASSERT_EQ(boxRecord.size(), static_cast<std::size_t>(boxPart + 60));
    // centre, axis 0, axis 1, axis 2, extents
    EXPECT_EQ(ReadAt<float>(boxRecord, boxPart + 8), 6.0f);
    // 12 bytes of centre and two floats into axis 0, which is its z.
    EXPECT_EQ(ReadAt<float>(boxRecord, boxPart + 20), 1.0f);
    // The extents follow 12 bytes of centre and 36 of axes.
    EXPECT_EQ(ReadAt<float>(boxRecord, boxPart + 48), 1.5f);
    EXPECT_EQ(ReadAt<float>(boxRecord, boxPart + 56), 3.5f);

    const auto roots = LoadRoots(SaveRoots({sphere, box}));
    ASSERT_EQ(roots.size(), 2u);
    const auto* loadedSphere = static_cast<SphereBV*>(roots[0].Get());
    const auto* loadedBox = static_cast<BoxBV*>(roots[1].Get());
    EXPECT_EQ(loadedSphere->GetCenter(), sphere->GetCenter());
    EXPECT_EQ(loadedSphere->GetRadius(), 0.25f);
    // Compares the bytes, so centre, axes and extents must come back without any rounding or
    // renormalising.
    EXPECT_EQ(std::memcmp(&loadedBox->GetBox(), &shape, sizeof shape), 0);
}

} // namespace
