/*
 * Builds a lit, bumpy slope once in the constructor and draws that same scene graph on each frame.
 * Activate only sets the background colour, and Draw hands the system's renderer to DrawOn, which
 * also accepts one from the caller. The camera's frustum is the one thing that changes later, when
 * the renderer's size does.
 */
#include "game/app/SceneStandInMode.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/MaterialState.h"

#include <cmath>
#include <cstdint>

using namespace Fm3;

namespace
{

// 60 x 60 metres, from 10 metres behind the camera on, falling 0.35 per
// metre away from it, with bumps.
constexpr float Side = 60.0f;
constexpr float Behind = 10.0f;

// At x = 0 the bump term vanishes, so at z = 6 the ground is at 0.35 * 6 = 2.1, which is 2.9 below
// the camera placed at height 5.
float Height(float x, float z)
{
    return 0.35f * z + 0.6f * std::sin(0.5f * x) * std::cos(0.4f * z);
}

} // namespace

// The cell count must be at least 1, as the grid spacing divides by it. With 2 cells there are 3 x
// 3 points, 8 triangles and 24 indices.
SceneStandInMode::SceneStandInMode(int cells)
    : root(new Node(1, 1)), camera(new PerspectiveCamera), triangleCount(cells * cells * 2), cameraWidth(0),
      cameraHeight(0)
{
    const int row = cells + 1;
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * row * row));
    for (int j = 0; j < row; ++j)
    {
        for (int i = 0; i < row; ++i)
        {
            // x runs from -30 to 30, and z from 10 down to -50, so later rows lie further down the
            // slope.
            const float x = -0.5f * Side + Side * static_cast<float>(i) / static_cast<float>(cells);
            const float z = Behind - Side * static_cast<float>(j) / static_cast<float>(cells);
            points[j * row + i] = Vector3f(x, Height(x, z), z);
        }
    }
    const int count = cells * cells * 6;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * count));
    int k = 0;
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            // Counter-clockwise seen from above.
            const int a = j * row + i;
            // Both triangles share the diagonal from a to a + row + 1. With 2 cells (row = 3) the
            // first square gives 0, 1, 4 and 0, 4, 3. Reversing the order would turn the faces
            // downwards.
            for (int v : {a, a + 1, a + row + 1, a, a + row + 1, a + row})
                indices[k++] = v;
        }
    }
    slope = new TriMesh(new Vector3fArray(row * row, points, 2), new IntArray(count, indices, 2), true, false);
    slope->GetNormals()->SetUsage(2);

    Pointer<Light> sun(new Light(Light::Directional));
    // The three axes are perpendicular and of unit length (0.6 and 0.8 squared add up to 1); a
    // changed axis needs the others adjusted with it.
    sun->SetAxes(Vector3f(0.0f, -0.6f, -0.8f), Vector3f(0.0f, 0.8f, -0.6f), Vector3f(1.0f, 0.0f, 0.0f));
    sun->SetDiffuse(ColorRGBA(1.0f, 0.97f, 0.9f, 1.0f));
    sun->SetAmbient(ColorRGBA(0.35f, 0.4f, 0.5f, 1.0f));
    root->AttachLight(sun);
    Pointer<MaterialState> snow(new MaterialState);
    snow->ambient = ColorRGBA(0.8f, 0.85f, 1.0f, 1.0f);
    snow->diffuse = ColorRGBA(0.85f, 0.9f, 1.0f, 1.0f);
    root->SetGlobalState(snow);
    root->AttachChild(slope);
    // Both updates come after the light, the material and the slope are attached, so that they
    // cover them all. Nothing in the graph changes afterwards, so once is enough.
    root->UpdateRenderStateStacks(nullptr, nullptr);
    root->UpdateTransformsAndBounds(0.0, true);

    // About three metres above the snow, looking down the slope at about 27
    // degrees.
    camera->SetLocation(Vector3f(0.0f, 5.0f, 6.0f));
    // The length of (0, 1, -0.5), which is also that of (0, -0.5, -1); dividing by it makes the
    // camera's axes unit vectors.
    const float length = std::sqrt(1.25f);
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f / length, -0.5f / length),
                    Vector3f(0.0f, -0.5f / length, -1.0f / length));
}

SceneStandInMode::~SceneStandInMode() = default;

void SceneStandInMode::Activate()
{
    Mode::Activate();
    System* system = System::Current();
    Renderer* renderer = system ? system->GetRenderer() : nullptr;
    if (renderer)
        renderer->SetBackgroundColor(ColorRGB(0.45f, 0.65f, 0.9f));
}

void SceneStandInMode::Draw()
{
    System* system = System::Current();
    DrawOn(system ? system->GetRenderer() : nullptr);
}

// Does nothing without a renderer or with an empty drawing area, which also keeps the division by
// the width below from meeting zero.
void SceneStandInMode::DrawOn(Renderer* renderer)
{
    if (!renderer || renderer->GetWidth() <= 0 || renderer->GetHeight() <= 0)
        return;
    // The stored size starts at 0 x 0, so the first real draw sets the frustum; later ones do so
    // only after a resize.
    if (renderer->GetWidth() != cameraWidth || renderer->GetHeight() != cameraHeight)
    {
        cameraWidth = renderer->GetWidth();
        cameraHeight = renderer->GetHeight();
        // The horizontal extent stays fixed and the vertical one follows the proportions: 800 x
        // 600 gives 0.6 * 600 / 800 = 0.45.
        const float top = 0.6f * static_cast<float>(cameraHeight) / static_cast<float>(cameraWidth);
        camera->SetFrustum(-0.6f, 0.6f, -top, top, 1.0f, 100.0f);
        camera->UpdateTransformsAndBounds(0.0, true);
    }
    // When the camera is refused, no frame was begun, so drawing and EndScene are skipped
    // together.
    if (renderer->SetCamera(camera))
    {
        renderer->DrawScene(root);
        renderer->DrawText(12, 24, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), "Frost Magic");
        // The frame the camera began ends before the back buffer is shown
        // (the Direct3D 9 back end shows nothing of an open scene).
        renderer->EndScene();
    }
}
