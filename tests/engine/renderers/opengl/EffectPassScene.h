#pragma once

// Scene pieces of the effect-pass tests: quads and boxes with texture
// coordinates, single-colour and checkered textures, cameras and a fixture
// that opens a headless context with a renderer on it.

#include "RecordingGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace FmTest
{

// A mesh of quads: each four corners (a, b, c, d) make the triangles
// (a, b, c) and (a, c, d), with coordinates (0,0) (1,0) (1,1) (0,1).
inline Fm3::TriMesh* MakeQuads(const char* name, std::initializer_list<Fm3::Vector3f> corners, bool normals,
                               Fm3::Effect* effect = nullptr)
{
    using namespace Fm3;
    const int count = static_cast<int>(corners.size());
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * count));
    auto* uvs = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * count));
    const Vector2f corner[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f),
                                Vector2f(0.0f, 1.0f)};
    int i = 0;
    for (const Vector3f& p : corners)
    {
        points[i] = p;
        uvs[i] = corner[i % 4];
        ++i;
    }
    const int quads = count / 4;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 6 * quads));
    for (int q = 0; q < quads; ++q)
    {
        const int a = 4 * q;
        const int tri[6] = {a, a + 1, a + 2, a, a + 2, a + 3};
        for (int k = 0; k < 6; ++k)
            indices[6 * q + k] = tri[k];
    }
    auto* mesh =
        new TriMesh(new Vector3fArray(count, points, 1), new IntArray(6 * quads, indices, 1), normals, false);
    mesh->SetName(name);
    if (effect)
    {
        effect->AppendTextureCoordinates(new Vector2fArray(count, uvs, 1));
        mesh->AttachEffect(effect);
        mesh->SetActiveEffect(effect);
    }
    else
    {
        SystemCalls::Deallocate(uvs);
    }
    return mesh;
}

// A horizontal quad at height y over [x0, x1] x [z0, z1], facing up.
inline Fm3::TriMesh* MakeFloor(const char* name, float y, float x0, float x1, float z0, float z1,
                               Fm3::Effect* effect = nullptr)
{
    using Fm3::Vector3f;
    return MakeQuads(name,
                     {Vector3f(x0, y, z1), Vector3f(x1, y, z1), Vector3f(x1, y, z0), Vector3f(x0, y, z0)},
                     true, effect);
}

// A vertical quad in the plane z = zPlane facing +z.
inline Fm3::TriMesh* MakeWall(const char* name, float x0, float x1, float y0, float y1, float zPlane,
                              Fm3::Effect* effect)
{
    using Fm3::Vector3f;
    return MakeQuads(name,
                     {Vector3f(x0, y0, zPlane), Vector3f(x1, y0, zPlane), Vector3f(x1, y1, zPlane),
                      Vector3f(x0, y1, zPlane)},
                     true, effect);
}

// A texture of 8 x 8 texels, each from the function of its column and row.
template <typename F>
Fm3::Texture* MakeTexture(int format, F texel)
{
    const int channels = format == Fm3::Image::RGBA8 ? 4 : 3;
    auto* image = new Fm3::Image(format, 8, 8, 1, "pass.mif");
    auto* data =
        static_cast<std::uint8_t*>(Fm3::SystemCalls::Allocate(static_cast<std::size_t>(8 * 8 * channels)));
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
            texel(x, y, data + (y * 8 + x) * channels);
    }
    image->SetLevelData(0, data);
    auto* texture = new Fm3::Texture(image);
    texture->SetApplyMode(2);
    texture->SetMinificationFilter(0);
    texture->SetMagnificationFilter(0);
    texture->SetWrap(1, 1);
    return texture;
}

inline Fm3::Texture* MakePlainTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return MakeTexture(Fm3::Image::RGB8,
                       [=](int, int, std::uint8_t* t)
                       {
                           t[0] = r;
                           t[1] = g;
                           t[2] = b;
                       });
}

// A texture effect with the texture on a new quad mesh.
inline Fm3::TextureEffect* TexturedWith(std::initializer_list<Fm3::Texture*> textures)
{
    auto* effect = new Fm3::TextureEffect;
    for (Fm3::Texture* t : textures)
        effect->AppendTexture(t);
    return effect;
}

// A camera at the location with the given axes and frustum.
inline Fm3::PerspectiveCamera* MakeCamera(const Fm3::Vector3f& location, const Fm3::Vector3f& right,
                                          const Fm3::Vector3f& up, const Fm3::Vector3f& direction, float side,
                                          float nearPlane, float farPlane)
{
    auto* camera = new Fm3::PerspectiveCamera;
    camera->SetFrustum(-side, side, -side, side, nearPlane, farPlane);
    camera->SetLocation(location);
    camera->SetAxes(right, up, direction);
    camera->UpdateTransformsAndBounds(0.0, true);
    return camera;
}

// At the origin looking down -z: the camera's model-view is the identity.
inline Fm3::PerspectiveCamera* MakeIdentityCamera()
{
    using Fm3::Vector3f;
    return MakeCamera(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                      Vector3f(0.0f, 0.0f, -1.0f), 0.5f, 1.0f, 100.0f);
}

// Straight down from 10 above the origin: a point (x, 0, z) of the ground
// lands on pixel (32 + 6.4 x, 32 + 6.4 z) of a 64 x 64 picture.
inline Fm3::PerspectiveCamera* MakeTopCamera()
{
    using Fm3::Vector3f;
    return MakeCamera(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0), 0.5f, 1.0f,
                      100.0f);
}

// A white directional light along the direction (normalised here), its
// world transform up to date.
inline Fm3::Light* MakeDirectional(const Fm3::Vector3f& direction)
{
    using namespace Fm3;
    auto* light = new Light(Light::Directional);
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    light->SetDirection(Vector3f(direction.x / length, direction.y / length, direction.z / length));
    light->SetAmbient(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->SetSpecular(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    light->UpdateTransformsAndBounds(-DBL_MAX, true);
    return light;
}

// The mean of a pixel's colour channels.
inline int Grey(const Image& image, int x, int y)
{
    const std::uint8_t* p = image.At(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

inline void Prepare(Fm3::Spatial* root)
{
    root->UpdateRenderStateStacks(nullptr, nullptr);
    root->UpdateTransformsAndBounds(0.0, true);
}

// A pbuffer of the size with a renderer and its texture manager on it.
class EffectPassTest : public ::testing::Test
{
protected:
    void Open(int width, int height, Fm3::GlTarget target = Fm3::GlTarget::Pbuffer)
    {
        ::SceneTesting::InstallSceneFactories();
        surface = TestSurface::Create(target, width, height);
        ASSERT_TRUE(surface);
        Fm3::LoadGlExtensions();
        manager = new Fm3::TextureManager;
        renderer = std::make_unique<RecordingGlRenderer>(width, height, manager);
        renderer->InitializeState();
        renderer->SetBackgroundColor(Fm3::ColorRGB(0.0f, 0.0f, 0.0f));
    }

    // Binds and uploads the textures of the tree.
    void Upload(std::initializer_list<Fm3::Texture*> textures)
    {
        for (Fm3::Texture* t : textures)
            manager->Bind(t);
        manager->LoadTexture();
    }

    void DrawFrame(Fm3::Spatial* root, Fm3::Camera* camera)
    {
        renderer->ClearBuffers();
        ASSERT_TRUE(renderer->SetCamera(camera));
        renderer->DrawScene(root);
        renderer->EndScene();
    }

    void TearDown() override { renderer.reset(); }

    std::unique_ptr<TestSurface> surface;
    Fm3::TextureManager* manager = nullptr;
    std::unique_ptr<RecordingGlRenderer> renderer;
};

} // namespace FmTest
