#include "engine/foundation/LineCapture.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "game/app/ads/RotationAdController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace RotationAdControllerTestLocal
{

using namespace Fm3;

// A quad whose texture shows the lowest eighth of the ad texture, u 0..1,
// v 0..0.125, beside an offset copy (v 0.5..0.625) to show that each vertex
// keeps its own start.
struct AdQuad
{
    AdQuad()
    {
        auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * 4));
        points[0] = Vector3f(0, 0, 0);
        points[1] = Vector3f(1, 0, 0);
        points[2] = Vector3f(1, 1, 0);
        points[3] = Vector3f(0, 1, 0);
        auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 6));
        const std::int32_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[i] = order[i];
        // Usage 0: the arrays travel inside the stream.
        mesh = new TriMesh(new Vector3fArray(4, points, 0), new IntArray(6, indices, 0), false, false);
        auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * 4));
        for (int i = 0; i < 4; ++i)
            uv[i] = start[i];
        coordinates = new Vector2fArray(4, uv, 0);
        Pointer<Effect> effect(new Effect());
        effect->AppendTextureCoordinates(coordinates);
        mesh->AttachEffect(effect);
    }

    std::vector<Vector2f> Current() const
    {
        return std::vector<Vector2f>(coordinates->GetData(), coordinates->GetData() + 4);
    }

    // Every v shifted by the amount from its start, u unchanged.
    void ExpectShift(float shift) const
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(coordinates->GetData()[i].x, start[i].x) << "vertex " << i;
            EXPECT_NEAR(coordinates->GetData()[i].y, start[i].y + shift, 1e-5f) << "vertex " << i;
        }
    }

    const Vector2f start[4] = {{0, 0}, {1, 0}, {1, 0.125f}, {0.5f, 0.625f}};
    Pointer<TriMesh> mesh;
    Pointer<Vector2fArray> coordinates;
};

TEST(RotationAdControllerTest, OnlyAMeshIsBoundAndAnythingElseIsRefusedWithALine)
{
    AdQuad quad;
    Pointer<RotationAdController> controller(new RotationAdController());
    Pointer<Node> node(new Node());
    LineCapture log;
    controller->SetObject(node);
    EXPECT_TRUE(log.Contains("Rotation Ad Controller can only be set to TriMeshs."));
    EXPECT_EQ(controller->GetObject(), nullptr);
    for (double t = 0.0; t <= 8.0; t += 0.5)
        EXPECT_TRUE(controller->Update(t));
    quad.ExpectShift(0.0f);

    // A mesh bound first stays bound when a node is offered afterwards;
    // detached, it lets go of the mesh and moves nothing.
    controller->SetObject(quad.mesh);
    controller->SetObject(node);
    EXPECT_EQ(controller->GetObject(), quad.mesh.Get());
    quad.mesh->AttachController(controller);
    quad.mesh->DetachController(controller);
    EXPECT_EQ(controller->GetObject(), nullptr);
    log.Clear();
    for (double t = 10.0; t <= 20.0; t += 0.5)
        controller->Update(t);
    quad.ExpectShift(0.0f);
    EXPECT_TRUE(log.Lines().empty());
}

// Each ad stays 2 s, then the next slides in during 2 s: one ad every 4 s.
TEST(RotationAdControllerTest, EachAdShowsTwoSecondsThenTheNextSlidesInByAnEighth)
{
    AdQuad quad;
    Pointer<RotationAdController> controller(new RotationAdController());
    controller->SetObject(quad.mesh);

    struct Step
    {
        double time;
        float shift;
        int ad;
        bool sliding;
    };
    const Step steps[] = {
        {0.0, 0.0f, 0, false},       // the first update only takes the time
        {1.5, 0.0f, 0, false},       // the first ad is displayed
        {2.0, 0.0f, 0, true},        // displayed 2 s: the slide starts
        {3.0, 0.0625f, 0, true},     // half-way
        {3.5, 0.09375f, 0, true},    //
        {4.0, 0.125f, 1, false},     // the second ad is in place
        {5.5, 0.125f, 1, false},     // and stays
        {6.0, 0.125f, 1, true},      //
        {7.0, 0.1875f, 1, true},     //
        {8.0, 0.25f, 2, false},      // the third ad
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        EXPECT_TRUE(controller->Update(step.time));
        quad.ExpectShift(step.shift);
        EXPECT_EQ(controller->GetCurrentAd(), step.ad);
        EXPECT_EQ(controller->IsInTransition(), step.sliding);
    }
}

TEST(RotationAdControllerTest, AfterEightTransitionsTheTextureIsBackAtTheFirstAd)
{
    AdQuad quad;
    Pointer<RotationAdController> controller(new RotationAdController());
    controller->SetObject(quad.mesh);
    // A frame time of 1/4 s: eight ads of 4 s each.
    double t = 0.0;
    for (; t <= 32.0; t += 0.25)
        controller->Update(t);
    EXPECT_EQ(controller->GetCurrentAd(), 0);
    EXPECT_FALSE(controller->IsInTransition());
    // The last slide ends a whole texture height up, which shows the same
    // as the first ad on the wrapped texture; the next slide starts from it.
    quad.ExpectShift(1.0f);
    for (; t <= 34.0; t += 0.25)
        controller->Update(t);
    EXPECT_TRUE(controller->IsInTransition());
    quad.ExpectShift(0.0f);
}

// Only the controller's part travels in the stream: a loaded one rotates
// the mesh it was loaded with from the defaults.
TEST(RotationAdControllerTest, ALoadedControllerRotatesItsLoadedMeshFromTheDefaults)
{
    // The start-up's initialisers enter the factories; this program runs none.
    for (void (*enter)() : {&TriMesh::InitializeFactory, &Effect::InitializeFactory,
                            &Vector2fArray::InitializeFactory, &Vector3fArray::InitializeFactory,
                            &IntArray::InitializeFactory, &SphereBV::InitializeFactory,
                            &RotationAdController::InitializeFactory})
        enter();
    AdQuad quad;
    Pointer<RotationAdController> saved(new RotationAdController());
    saved->SetMinTime(1.5);
    quad.mesh->AttachController(saved);
    const std::string bytes = SceneTesting::SaveRoots({quad.mesh.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto roots = SceneTesting::LoadRoots(bytes);
    ASSERT_FALSE(roots.empty());
    auto* mesh = dynamic_cast<TriMesh*>(roots[0].Get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControllerCount(), 1);
    auto* loaded = dynamic_cast<RotationAdController*>(mesh->GetController(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMinTime(), 1.5);
    EXPECT_EQ(loaded->GetObject(), mesh);

    for (double t = 0.0; t <= 4.0; t += 0.5)
        loaded->Update(t);
    EXPECT_EQ(loaded->GetCurrentAd(), 1);
    const Vector2f* moved = mesh->GetEffect(0)->GetTextureCoordinates(0)->GetData();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(moved[i].x, quad.start[i].x);
        EXPECT_NEAR(moved[i].y, quad.start[i].y + 0.125f, 1e-5f);
    }
    // The saved mesh is untouched.
    quad.ExpectShift(0.0f);
}

} // namespace RotationAdControllerTestLocal
