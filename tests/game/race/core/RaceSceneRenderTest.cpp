// The race scene over a small generated track, drawn by the application's
// frame loop with the OpenGL renderer on a headless EGL context: the sliced
// terrain in the collision data and culled by the view distance, the forest
// kept near the camera, every texture uploaded by the loop's texture pass,
// and the textured terrain on screen.

#include "game/race/core/RaceSceneSupport.h"

#include "RenderHarness.h"
#include "engine/renderers/opengl/TestGlRenderer.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/debug/DebugCamera.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/terrain/grid/ProximityGrid.h"
#include "game/terrain/sliced/TerrainSlicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace RaceTesting;

namespace
{

constexpr int Width = 96;
constexpr int Height = 72;

// The state the scene is shown in once it is built.
class SceneShown : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(SceneShown, "SceneShown", Fm3::ModeState)

// A texture of one colour, its picture in memory.
Fm3::Pointer<Fm3::Texture> PlainTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const int size = 8;
    Fm3::Pointer<Fm3::Image> image(new Fm3::Image(Fm3::Image::RGB8, size, size, 1, "snowground.mif"));
    const int length = image->GetLevelLength(0);
    auto* pixels = static_cast<std::uint8_t*>(Fm3::SystemCalls::Allocate(static_cast<std::size_t>(length)));
    for (int i = 0; i < size * size; ++i)
    {
        pixels[3 * i] = r;
        pixels[3 * i + 1] = g;
        pixels[3 * i + 2] = b;
    }
    image->SetLevelData(0, pixels);
    Fm3::Pointer<Fm3::Texture> texture(new Fm3::Texture(image.Get()));
    // One level: no mipmaps to choose from.
    texture->SetMinificationFilter(1);
    return texture;
}

class RaceSceneRenderTest : public ::testing::Test, public RaceSceneFixture
{
protected:
    void SetUp() override
    {
        surface = FmTest::TestSurface::Create(Fm3::GlTarget::Pbuffer, Width, Height);
        ASSERT_TRUE(surface);
        Fm3::LoadGlExtensions();
        // The renderer owns its texture manager.
        textures = new Fm3::TextureManagerImpl(0, false, files.Get());
        gl = std::make_unique<FmTest::TestGlRenderer>(Width, Height, textures);
        gl->InitializeState();
        system.renderer = gl.get();
        // The eco populations' alpha spot.
        files->files["textures\\alphaspot.png"] = GreyPng(8, 8, 255);
        files->files["textures/alphaspot.png"] = GreyPng(8, 8, 255);
    }

    void TearDown() override
    {
        application.SetMode(nullptr);
        system.renderer = nullptr;
    }

    // The track shape, textured in one colour, cut into cells of 20 m.
    Fm3::SlicedMesh* SliceTexturedTrackShape()
    {
        auto* plain = static_cast<Fm3::TriMesh*>(scene.root->FindObjectNamed(Fm3::String("trackShape")));
        const int n = plain->GetVertices()->GetQuantity();
        auto* uvs = static_cast<Fm3::Vector2f*>(Fm3::SystemCalls::Allocate(sizeof(Fm3::Vector2f) * n));
        for (int i = 0; i < n; ++i)
        {
            const Fm3::Vector3f& p = plain->GetVertices()->GetData()[i];
            uvs[i] = Fm3::Vector2f(p.x / 8.0f, p.z / 8.0f);
        }
        // In place of the generated snow's layers.
        plain->RemoveAllEffects();
        plain->AttachEffect(new Fm3::TextureEffect(PlainTexture(200, 40, 30), new Fm3::Vector2fArray(n, uvs, 0)));
        Fm3::Pointer<Fm3::SlicedMesh> sliced = Fm3::TerrainSlicer::Slice(plain, 20.0f, Fm3::String("trackShape"));
        plain->Detach();
        scene.root->AttachChild(sliced);
        return sliced;
    }

    // The debug camera 10 m above the slope at z, looking down the slope.
    void PlaceCamera(float z)
    {
        Fm3::PerspectiveCamera* camera = mode.mpDebugCamera->GetCamera();
        camera->SetLocation(Fm3::Vector3f(0.0f, DemoData::TrackSceneBuilder::Height(layout, 0.0f, z) + 10.0f, z));
        camera->SetAxes(Fm3::Vector3f(-1.0f, 0.0f, 0.0f), Fm3::Vector3f(0.0f, 0.6f, 0.8f),
                        Fm3::Vector3f(0.0f, -0.8f, 0.6f));
    }

    int Pending() const
    {
        int pending = 0;
        for (int i = 0; i < textures->GetEntrySlotCount(); ++i)
        {
            const Fm3::TextureManager::Entry* entry = textures->GetEntry(i);
            pending += entry && !entry->uploaded ? 1 : 0;
        }
        return pending;
    }

    std::unique_ptr<FmTest::TestSurface> surface;
    Fm3::TextureManagerImpl* textures = nullptr;
    std::unique_ptr<FmTest::TestGlRenderer> gl;
    SceneRaceMode mode;
};

} // namespace

TEST_F(RaceSceneRenderTest, TheFrameLoopUploadsTheSceneTexturesAndDrawsTheTexturedTerrain)
{
    Fm3::SlicedMesh* terrainMesh = SliceTexturedTrackShape();
    // The feature map's mesh is a helper the track hides.
    ASSERT_EQ(static_cast<Fm3::Spatial*>(scene.root->FindObjectNamed(Fm3::String("terrainMapShape")))
                  ->GetParent()
                  ->GetName(),
              Fm3::String("invisible"));
    host.viewDistance = 50.0f;
    host.sceneryLevel = 2;
    host.ecoSystems.push_back(EcoSystem("simple", "forest", 10, 15, {"fir"}));
    mode.RegisterState(new SceneShown);
    Prepare(mode);
    application.SetMode(&mode);
    mode.InitScene();
    mode.SetState(&SceneShown::ClassType());
    mode.cameraMode = 3;
    ASSERT_NE(mode.mpDebugCamera, nullptr);
    PlaceCamera(30.0f);

    // The whole terrain is in the collision data; drawing culls it again.
    ASSERT_NE(mode.terrain, nullptr);
    EXPECT_EQ(mode.terrain->GetTriangleCount(), terrainMesh->GetTotalIndexCount() / 3);
    EXPECT_FALSE(terrainMesh->IsDrawingAll());
    EXPECT_EQ(terrainMesh->GetGridCulling()->GetViewRange(), 4);

    // Selected by the scene, not uploaded until the loop's texture pass.
    ASSERT_GT(textures->GetEntrySlotCount(), 1);
    EXPECT_GT(Pending(), 0);
    int frames = 0;
    while (frames < 5 && (Pending() > 0 || !textures->AreAllLoaded()))
    {
        application.Update(0.02);
        ++frames;
    }
    EXPECT_EQ(Pending(), 0);
    EXPECT_TRUE(textures->AreAllLoaded());
    EXPECT_LE(frames, 3);

    // The forest hangs under the root; its grid shows the cells around the
    // camera's cell (22 m wide at 50 m).
    ASSERT_EQ(mode.GetEcoGroupCount(), 1);
    EcoGroupSetup* forest = mode.GetEcoGroup(0);
    ASSERT_TRUE(forest->populated);
    EXPECT_EQ(forest->populated->GetParent(), mode.sceneRoot.Get());
    ASSERT_TRUE(forest->grid);
    EXPECT_EQ(forest->grid->GetLastCellZ(), 1);
    const int nearStart = forest->populated->GetUsedChildCount();
    EXPECT_GT(nearStart, 0);

    // A frame drawn: the terrain under the middle of the view in its colour.
    application.Update(0.02);
    const FmTest::Image image = surface->ReadColourBuffer();
    const std::uint8_t* middle = image.At(Width / 2, Height / 2);
    EXPECT_NEAR(middle[0], 200, 8);
    EXPECT_NEAR(middle[1], 40, 8);
    EXPECT_NEAR(middle[2], 30, 8);

    // Down the slope the grid moves its window along.
    PlaceCamera(170.0f);
    application.Update(0.02);
    EXPECT_EQ(forest->grid->GetLastCellZ(), 7);
}
