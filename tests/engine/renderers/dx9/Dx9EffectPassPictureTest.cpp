// The Direct3D 9 renderer's planar passes on the drawing device over a
// headless context, compared with the OpenGL back end's pictures of the
// same scenes: a reflective floor and a planar shadow.

#include "Dx9TestSupport.h"

#include "../opengl/EffectPassScene.h"
#include "../opengl/PlanarPassScenes.h"

#include "compat/d3d9/drawing/GlDirect3D.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexShader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace Fm3;
using FmTest::Rgba;

namespace
{

// The pixel coordinates and row limits in the tests below are worked out for this side length, and
// a reference of another size is refused, so changing it means redoing both.
constexpr int Side = 64;

// The colours of every pixel within the tolerance of the OpenGL back end's
// reference picture. Alpha is not compared: the read-back has none. The
// reference is only read, never rewritten from here.
::testing::AssertionResult MatchesOpenGLPicture(const FmTest::Image& image, const std::string& name, int tolerance)
{
    const std::string path = std::string(FM_REFERENCE_DIR) + "/framebuffer/" + name + ".png";
    FmTest::Image reference;
    std::string error;
    if (!FmTest::ReadPng(path, reference, error))
        return ::testing::AssertionFailure() << error;
    // The sizes must agree before the loop starts, because it reads the reference at the picture's
    // own coordinates.
    if (reference.width != image.width || reference.height != image.height)
        return ::testing::AssertionFailure() << "the reference has another size";
    int differing = 0;
    int largest = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // A pixel counts by its worst channel, not by the sum: channel differences of 1, 3 and
            // 2 give 3, which at tolerance 2 adds one differing pixel.
            int difference = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int d = std::abs(image.At(x, y)[c] - reference.At(x, y)[c]);
                difference = d > difference ? d : difference;
            }
            differing += difference > tolerance;
            largest = difference > largest ? difference : largest;
        }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    // Kept in a folder of its own, which no other run shares.
    const char* base = std::getenv("FM_TEST_TMP");
    // An empty variable counts as unset. The six X's must end the string, since mkdtemp replaces
    // them in place; the picture's name is appended only afterwards. The mkdir result is ignored
    // because the folder may already exist, and if it is really missing mkdtemp fails and the
    // message says so.
    std::string kept = std::string(base && *base ? base : "/tmp") + "/dx9XXXXXX";
    ::mkdir(kept.substr(0, kept.find_last_of('/')).c_str(), 0700);
    if (::mkdtemp(kept.data()))
        FmTest::WritePng(kept += "/" + name + ".png", image, error);
    else
        kept = "none: " + kept + " cannot be made";
    return ::testing::AssertionFailure() << differing << " pixels differ from " << path << " by more than "
                                         << tolerance << " (at most " << largest << "); this picture: " << kept;
}

// A program with the Direct3D 9 text the test gives.
template <typename Base>
class Dx9Program : public Base
{
public:
    // The text goes into entry 1 of the table, the index that equals the renderer kind set here;
    // the other two entries stay empty.
    explicit Dx9Program(const char* text)
    {
        // The renderer kind is a global, so it is 1 just while the table is handed over and then
        // gets its earlier value back for whatever runs next.
        const int kindBefore = CurrentRendererKind;
        CurrentRendererKind = 1;
        const Shader::ClassData table[3] = {{}, {8, 96, 128, 0, 0, 12, text}, {}};
        this->SetClassData(table);
        CurrentRendererKind = kindBefore;
    }
};

// A test builds its scene, calls Upload for the textures if there are any, and then Draw, which
// renders one frame and returns it as a picture.
class Dx9EffectPassPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::SceneTesting::InstallSceneFactories();
        surface = FmTest::TestSurface::Create(GlTarget::Framebuffer, Side, Side);
        ASSERT_TRUE(surface);
        // SetFactory returns the factory that was in force, which TearDown puts back. The new one
        // has to be installed before the renderer is constructed, so that its device comes from
        // the drawing layer.
        factory = D3d9Layer::SetFactory(&GlDirect3D::Make);
        manager = new TextureManager;
        RendererSettings settings;
        renderer = std::make_unique<Dx9Testing::TestDx9Renderer>(&window, settings, Side, Side, manager, false);
        ASSERT_TRUE(renderer->IsDeviceReady());
        // The tests recognise background by its blackness, both in the brightness limits for the
        // floor and in the exact pixel checks around the quad.
        renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    }

    void TearDown() override
    {
        renderer.reset();
        D3d9Layer::SetFactory(factory);
    }

    // Binds the whole list first and then makes a single LoadTexture call, so a test calls this
    // before it draws.
    void Upload(std::initializer_list<Texture*> textures)
    {
        for (Texture* t : textures)
            manager->Bind(t);
        manager->LoadTexture();
    }

    // The returned picture has its top row first, like the reference it is compared with. A
    // refused camera is reported as a failure, but the frame is still finished and read back.
    FmTest::Image Draw(Spatial* root, Camera* camera)
    {
        renderer->ClearBuffers();
        EXPECT_TRUE(renderer->SetCamera(camera));
        renderer->DrawScene(root);
        renderer->EndScene();
        std::vector<unsigned char> rgb(static_cast<std::size_t>(Side * Side * 3));
        renderer->ReadBackBuffer(rgb.data(), 0, 0, Side, Side);
        FmTest::Image image;
        image.width = Side;
        image.height = Side;
        image.rgba.resize(static_cast<std::size_t>(Side * Side * 4));
        // The read-back gives the bottom row first.
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
            {
                // Row 0 of the picture comes from row 63 of the read-back, which starts at byte 63
                // * 64 * 3 = 12096.
                const unsigned char* in = &rgb[(static_cast<std::size_t>(Side - 1 - y) * Side + x) * 3];
                std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * Side + x) * 4];
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                // The read-back has three bytes a pixel, so alpha is filled in as opaque; the
                // expected colours in the pixel checks carry 255 to match.
                out[3] = 255;
            }
        return image;
    }

    // Members are destroyed in reverse order, so the surface outlives the window and the renderer
    // drawn on it. Keep it declared first.
    std::unique_ptr<FmTest::TestSurface> surface;
    D3d9Layer::Factory factory = nullptr;
    Dx9Testing::RecordingWindow window;
    TextureManager* manager = nullptr;
    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
};

} // namespace

TEST_F(Dx9EffectPassPicture, ReflectiveFloorLooksAsOnTheOpenGLBackEnd)
{
    FmTest::ReflectiveFloorScene scene;
    Upload({scene.grey, scene.red});

    const FmTest::Image image = Draw(scene.root, scene.camera);

    // Along the middle column: the object, its mirror image mixed with the
    // floor, and below the floor's front edge background only.
    int object = 0;
    // Strong red with little green is the object itself; a pixel whose red leads green by more
    // than 40 is red mixed with grey. For example (150, 90, 90) counts as mirror, while a plain
    // grey (120, 120, 120) counts as neither but still moves lastFloorRow.
    int mirror = 0;
    int lastFloorRow = -1;
    for (int y = 0; y < Side; ++y)
    {
        const std::uint8_t* p = image.At(32, y);
        if (p[0] > 200 && p[1] < 60)
            ++object;
        else if (p[0] > p[1] + 40)
            ++mirror;
        if (p[0] > 40 || p[1] > 40)
            lastFloorRow = y;
    }
    EXPECT_GT(object, 5);
    EXPECT_GT(mirror, 3);
    // At most row 59 may be bright, so the last four rows are background. An empty picture would
    // pass this line with -1, but the two counts above would already have failed.
    EXPECT_LT(lastFloorRow, Side - 4);
    EXPECT_TRUE(MatchesOpenGLPicture(image, "opengl_planar_reflection", 2));
}

TEST_F(Dx9EffectPassPicture, PlanarShadowLooksAsOnTheOpenGLBackEnd)
{
    FmTest::PlanarShadowScene scene;
    Upload({scene.white, scene.blue});

    const FmTest::Image image = Draw(scene.root, scene.camera);

    // This check needs no reference picture, so a shadow blended twice where triangles overlap is
    // reported as such and not just as a mismatch.
    FmTest::PlanarShadowScene::ExpectEachPixelDarkenedOnce(image);
    EXPECT_TRUE(MatchesOpenGLPicture(image, "opengl_planar_shadow", 2));
}

TEST_F(Dx9EffectPassPicture, AQuadWithAShaderEffectMatchesItsReference)
{
    // The position through the model-view-projection matrix, the colour of
    // c4; the pixel program scales it by its c0.
    Pointer<VertexShader> vertex(new Dx9Program<VertexShader>("vs_1_1\n"
                                                              "dcl_position v0\n"
                                                              "dp4 oPos.x, v0, c0\n"
                                                              "dp4 oPos.y, v0, c1\n"
                                                              "dp4 oPos.z, v0, c2\n"
                                                              "dp4 oPos.w, v0, c3\n"
                                                              "mov oD0, c4\n"));
    // The last two arguments match the program text: four registers from c0 for the matrix here,
    // and one register at c4 for the colour below.
    vertex->AppendConstant(new ShaderConstant(ShaderConstant::ModelViewProjectionMatrix, 0, 0, 4));
    auto* colour = new ShaderConstant(ShaderConstant::UserDefined, 0, 4, 1);
    colour->SetRegisterData(0, 0.2f, 0.6f, 1.0f, 1.0f);
    vertex->AppendConstant(colour);
    Pointer<PixelShader> pixel(new Dx9Program<PixelShader>("ps_2_0\n"
                                                           "dcl v0\n"
                                                           "mul r0, v0, c0\n"
                                                           "mov oC0, r0\n"));
    auto* scale = new ShaderConstant(ShaderConstant::UserDefined, 0, 0, 1);
    // Halving green shows that the pixel program ran: 0.6 * 0.5 = 0.3 gives about 76 of 255, where
    // the vertex colour alone would give 153.
    scale->SetRegisterData(0, 1.0f, 0.5f, 1.0f, 1.0f);
    pixel->AppendConstant(scale);
    Pointer<ShaderEffect> effect(new ShaderEffect);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);

    // A square of side 2 at depth 5 before a camera that sees 2.5 to each
    // side there: pixels 19.2 to 44.8.
    Pointer<Node> root(new Node(1, 1));
    root->AttachChild(FmTest::MakeQuads("quad",
                                        {Vector3f(-1, -1, -5), Vector3f(1, -1, -5), Vector3f(1, 1, -5),
                                         Vector3f(-1, 1, -5)},
                                        false, effect));
    FmTest::Prepare(root);
    Pointer<Camera> camera(FmTest::MakeIdentityCamera());
    renderer->SetShadersEnabled(true);

    const FmTest::Image image = Draw(root, camera);

    // The centre and a point just inside the lower left corner have the scaled colour; pixel 17
    // lies left of the edge at 19.2 and row 47 below the edge at 44.8, so both are background.
    EXPECT_TRUE(FmTest::PixelIs(image, 32, 32, Rgba{51, 76, 255, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(image, 21, 43, Rgba{51, 76, 255, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(image, 17, 32, Rgba{0, 0, 0, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(image, 32, 47, Rgba{0, 0, 0, 255}, 2));
    EXPECT_TRUE(FmTest::MatchesReference(image, GlTarget::Framebuffer, "dx9_shader_quad", 2));
    EXPECT_EQ(renderer->GetLoadedPrograms().GetQuantity(), 2) << "both programs were made";
}
