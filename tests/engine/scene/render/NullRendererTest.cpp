/*
 * Exercises a renderer that has no device behind it: its fixed answers, its ownership of the
 * texture manager handed to it, and whole frames drawn without a window. The fixture saves the
 * process-wide renderer kind and puts it back, since constructing a renderer is expected to set
 * it. Two small subclasses make hidden effects visible, one reporting its destruction through a
 * flag, the other counting draws. The last test builds a tree recursively, selects effects once,
 * then moves, updates and draws it for several frames.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/log/Statistics.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// A texture manager that reports its own destruction.
class WatchedManager : public TextureManager
{
public:
    // The flag is borrowed and written by the destructor, so the bool has to outlive the manager.
    explicit WatchedManager(bool* destroyed) : flag(destroyed) {}
    ~WatchedManager() override { *flag = true; }

private:
    bool* flag;
};

// Counts the draw calls that reach the (empty) device.
class CountingNullRenderer : public NullRenderer
{
public:
    CountingNullRenderer() : NullRenderer(new TextureManager) {}
    // A culled geometry does not get this far, which is what lets the count show culling.
    void DrawElements() override { ++drawn; }
    int drawn = 0;
};

class NullRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        // Must be read before the test body constructs a renderer, because that changes the value.
        kindBefore = CurrentRendererKind;
    }
    // The kind is process-wide; other tests expect to find it as it was.
    void TearDown() override { CurrentRendererKind = kindBefore; }

    std::int32_t kindBefore = 3;
};

TEST_F(NullRendererTest, ConstructionAndAnswers)
{
    bool destroyed = false;
    auto* manager = new WatchedManager(&destroyed);
    {
        // The inner scope ends the renderer's life before the flag is checked; the test itself
        // never deletes the manager.
        NullRenderer renderer(manager);
        EXPECT_EQ(CurrentRendererKind, 2);
        EXPECT_EQ(renderer.GetTextureManager(), manager);
        EXPECT_EQ(manager->GetRenderer(), &renderer);
        const std::int32_t settings[10] = {0, 3, 1, 1, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(renderer.GetSettings().value, settings, sizeof settings), 0);
        EXPECT_EQ(renderer.GetWidth(), 0);
        EXPECT_EQ(renderer.GetHeight(), 0);
        EXPECT_EQ(renderer.GetMaxLights(), 0);
        EXPECT_EQ(renderer.GetMaxTextureUnits(), 0);

        EXPECT_EQ(renderer.GetCapabilityLevel(), 3);
        EXPECT_TRUE(renderer.CanRender());
        Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
        EXPECT_TRUE(renderer.SetCamera(camera));
        EXPECT_EQ(renderer.GetCamera(), camera.Get());
        // Ending the scene drops the camera, so it must be set again before the next frame is
        // drawn.
        renderer.EndScene();
        EXPECT_EQ(renderer.GetCamera(), nullptr);

        // Every effect, shader effects too, even with shaders disabled.
        renderer.SetShadersEnabled(false);
        Pointer<Effect> plain(new Effect);
        Pointer<ShaderEffect> shader(new ShaderEffect);
        // Twenty textures exceed the unit maximum of 0 reported above, so support cannot depend on
        // the unit count.
        for (int i = 0; i < 20; ++i)
            plain->AppendTexture(new Texture);
        EXPECT_TRUE(renderer.SupportsEffect(plain));
        EXPECT_TRUE(renderer.SupportsEffect(shader));
        EXPECT_TRUE(renderer.SupportsEffect(nullptr));

        EXPECT_EQ(renderer.LoadFont("Arial", 12, true, false), 0);
        EXPECT_TRUE(renderer.SelectFont(7));
        const RendererResourceId none;
        std::uint8_t bytes[8];
        // The array starts uninitialised, so the check relies on CopyTo writing all eight bytes of
        // the empty identifier.
        renderer.LoadTexture(nullptr, nullptr, 0).CopyTo(8, bytes);
        for (std::uint8_t b : bytes)
            EXPECT_EQ(b, 0);

        // Results the caller passes in keep their values.
        unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
        renderer.ReadBackBuffer(pixels, 0, 0, 2, 1);
        EXPECT_EQ(pixels[5], 6);
        int capability = 42;
        renderer.GetProgramCapability(0, 1, &capability);
        EXPECT_EQ(capability, 42);
        float matrix[4] = {1, 2, 3, 4};
        for (int k = 0; k < 4; ++k)
        {
            const Renderer::ConstantSource source = Renderer::ConstantSources[k];
            (renderer.*source)(0, matrix);
        }
        EXPECT_EQ(matrix[3], 4.0f);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    // Without a manager there is nothing to delete.
    NullRenderer bare(nullptr);
    EXPECT_EQ(bare.GetTextureManager(), nullptr);
}

TEST_F(NullRendererTest, EffectTexturesAreStillBoundWithTheManager)
{
    NullRenderer renderer(new TextureManager);
    Pointer<Node> node(new Node);
    Pointer<Effect> second(new Effect);
    Pointer<Effect> first(new Effect);
    Pointer<Texture> texture(new Texture);
    first->AppendTexture(texture);
    node->AttachEffect(first);
    node->AttachEffect(second);
    node->SelectEffect(&renderer, 0);
    // The first effect is taken, since every effect is supported.
    EXPECT_EQ(node->GetActiveEffect(), first.Get());
    EXPECT_NE(texture->GetRendererBindings().Find(&renderer), nullptr);
    // Only the first effect holds a texture, so binding the selected effect fills one slot
    // although nothing is drawn.
    EXPECT_EQ(renderer.GetTextureManager()->GetEntrySlotCount(), 1);
}

TEST_F(NullRendererTest, TexturesOutlivingTheRendererLoseTheirBinding)
{
    // As at shutdown: the renderer goes first, the scene's textures later.
    Pointer<Texture> kept(new Texture);
    Pointer<Texture> released(new Texture);
    auto* renderer = new NullRenderer(new TextureManager);
    renderer->GetTextureManager()->Bind(kept);
    renderer->GetTextureManager()->Bind(released);
    // One texture is let go early, so the renderer's destruction meets one that is still bound and
    // one that is not.
    renderer->GetTextureManager()->Release(released);
    ASSERT_NE(kept->GetRendererBindings().Find(renderer), nullptr);
    delete renderer;
    EXPECT_EQ(kept->GetRendererBindings().GetQuantity(), 0);
    kept = nullptr; // its destructor finds no renderer to call
}

// A generated scene: a ten-way tree of nodes; half of the leaf nodes hold a
// triangle mesh.
Pointer<Node> BuildScene(int levels, int& nodes, int& meshes)
{
    Pointer<Node> node(new Node(10, 1));
    // Counting before descending numbers the nodes in pre-order, and the leaf test below uses that
    // number.
    ++nodes;
    if (levels == 0)
    {
        // Ten sibling leaves get consecutive numbers, so five of them are even whatever the first
        // one is: 1,000 groups of leaves give 5,000 meshes.
        if (nodes % 2 == 0)
        {
            auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
            points[0] = Vector3f(0.0f, 0.0f, 0.0f);
            points[1] = Vector3f(1.0f, 0.0f, 0.0f);
            points[2] = Vector3f(0.0f, 1.0f, 0.0f);
            auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
            indices[0] = 0;
            indices[1] = 1;
            indices[2] = 2;
            node->AttachChild(
                new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), true, false));
            ++meshes;
        }
        return node;
    }
    for (int i = 0; i < 10; ++i)
    {
        Pointer<Node> child = BuildScene(levels - 1, nodes, meshes);
        // Child 0 lands at (-5, 0, 0) and child 9 at (4, 0, -9). Over four levels the offsets add
        // up to at most 36 along an axis, far below the 1000 given to the camera.
        child->local.SetTranslate(Vector3f(static_cast<float>(i - 5), 0.0f, static_cast<float>(-i)));
        node->AttachChild(child);
    }
    return node;
}

TEST_F(NullRendererTest, GeneratedSceneRunsFramesHeadless)
{
    int nodes = 0;
    int meshes = 0;
    Pointer<Node> root = BuildScene(4, nodes, meshes);
    // Levels 4 down to 0 give 1 + 10 + 100 + 1,000 + 10,000 nodes.
    ASSERT_EQ(nodes, 11111);
    ASSERT_EQ(meshes, 5000);
    root->UpdateRenderStateStacks(nullptr, nullptr);
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));

    CountingNullRenderer renderer;
    // Done once, outside the loop, as only the root's translation changes between frames.
    root->SelectEffect(&renderer, 0);
    for (int frame = 0; frame < 3; ++frame)
    {
        root->local.SetTranslate(Vector3f(0.0f, static_cast<float>(frame), 0.0f));
        // World transforms and bounds must follow the root's move before DrawScene culls against
        // them.
        root->UpdateTransformsAndBounds(frame * 0.01, true);
        ASSERT_TRUE(renderer.SetCamera(camera));
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
        renderer.DisplayBackBuffer();
    }
    EXPECT_EQ(renderer.drawn, 3 * 5000);

    // Moved out of the camera's box, the scene is culled.
    root->local.SetTranslate(Vector3f(5000.0f, 0.0f, 0.0f));
    root->UpdateTransformsAndBounds(1.0, true);
    renderer.SetCamera(camera);
    renderer.DrawScene(root);
    // Still the 15,000 of the three frames, so this draw added nothing.
    EXPECT_EQ(renderer.drawn, 3 * 5000);
}

} // namespace
