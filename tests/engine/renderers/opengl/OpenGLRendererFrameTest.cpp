// The OpenGL renderer on Mesa's software rasteriser, headless: camera,
// clears, render states, lights, read-back and the image blit, client arrays
// with their buffer objects, and the matrices of program constants.

#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Fm3;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

// The points are copied into a block from SystemCalls::Allocate because the array is given the raw
// pointer, and the vector passed in is often a temporary that is gone after the call. The block is
// not released here. In the tests below, usage 2 leads to a buffer object, while usage 1 stays in
// client memory.
Vector3fArray* MakeVertices(const std::vector<Vector3f>& points, int usage)
{
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(points.size() * sizeof(Vector3f)));
    std::memcpy(block, points.data(), points.size() * sizeof(Vector3f));
    return new Vector3fArray(static_cast<int>(points.size()), block, usage);
}

// Works as MakeVertices does, with 32-bit indices. Nothing checks them against a vertex count,
// which lets a test build an array with an index that is out of range.
IntArray* MakeIndices(const std::vector<std::int32_t>& indices, int usage)
{
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(indices.size() * sizeof(std::int32_t)));
    std::memcpy(block, indices.data(), indices.size() * sizeof(std::int32_t));
    return new IntArray(static_cast<int>(indices.size()), block, usage);
}

// The x (or y) in normalised device coordinates of the centre of pixel i on
// a side of n pixels.
float Centre(int i, int n)
{
    // The half moves from the pixel's edge to its middle. With n = 64, pixel 10 gives 10.5 * 2 /
    // 64 - 1 = -0.671875 and pixel 50 gives 0.578125.
    return (static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(n) - 1.0f;
}

// For names that yield a single value. GL_VIEWPORT writes four integers and GL_POLYGON_MODE two,
// which would run past the local variable, so the tests read those into arrays. If OpenGL rejects
// the name, the result stays 0.
GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Gives each test a current OpenGL context and a renderer in its initial state. OpenGL state
// belongs to the context, so a test can change it freely: the next test starts on a new surface.
class OpenGLRendererOnMesa : public ::testing::Test
{
protected:
    // A pbuffer with depth and stencil, the entry points loaded and the
    // renderer's initial state set.
    void Open(int width, int height)
    {
        // The order matters: entry points can be loaded and OpenGL state set only once the surface
        // has made a context available, and InitializeState already calls through the loaded entry
        // points.
        SceneTesting::InstallSceneFactories();
        surface = TestSurface::Create(GlTarget::Pbuffer, width, height);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        renderer = std::make_unique<TestGlRenderer>(width, height);
        renderer->InitializeState();
    }

    // A test that needs another size calls Open again, which replaces both the surface and the
    // renderer.
    void SetUp() override { Open(64, 64); }

    void TearDown() override
    {
        // The renderer goes first because deleting its OpenGL objects needs the context that lives
        // with the surface. A test may have reset the renderer already; a second reset does
        // nothing.
        renderer.reset();
        surface.reset();
    }

    // The colour of the pixel (x, y) counted from the bottom-left corner.
    std::vector<unsigned char> PixelAt(int x, int y)
    {
        std::vector<unsigned char> rgb(3);
        // A rectangle of one by one pixel, so exactly the three bytes R, G, B are written.
        renderer->ReadBackBuffer(rgb.data(), x, y, 1, 1);
        return rgb;
    }

    // Looks at red alone, which is enough for the white and red drawings on black used here. Green
    // or blue would count as unlit.
    bool IsLit(int x, int y) { return PixelAt(x, y)[0] > 128; }

    // Declared before the renderer, so that implicit destruction, which runs in reverse order,
    // also ends the renderer while the surface still exists.
    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
};

} // namespace

TEST_F(OpenGLRendererOnMesa, InitialStateReadsTheDriver)
{
    // The number of lights is compared with a plain 8, the minimum OpenGL guarantees, whereas the
    // texture limits are compared with what the driver reports.
    EXPECT_EQ(renderer->GetMaxLights(), 8);
    EXPECT_EQ(renderer->GetMaxTextureUnits(), Integer(GL_MAX_TEXTURE_UNITS));
    EXPECT_EQ(renderer->GetMaxTextureSize(), Integer(GL_MAX_TEXTURE_SIZE));
    // 256 values correspond to the 8 stencil bits of the surface.
    EXPECT_EQ(renderer->GetStencilRange(), 256);
    EXPECT_EQ(CurrentRendererKind, 0);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    // With a separate specular colour, highlights are added after texturing and are not darkened
    // by the texture.
    EXPECT_EQ(Integer(GL_LIGHT_MODEL_COLOR_CONTROL), GL_SEPARATE_SPECULAR_COLOR);
    // The default states went out: depth test on, culling of back faces.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
}

TEST_F(OpenGLRendererOnMesa, CameraViewportIsTheFractionOfTheArea)
{
    Open(800, 600);
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    // The arguments are left, right, top and bottom as fractions. On 800 x 600 the left edge is
    // 0.25 * 800 = 200, the width (0.75 - 0.25) * 800 = 400, and the height runs over the full
    // 600.
    camera->SetViewport(0.25f, 0.75f, 1.0f, 0.0f);
    EXPECT_TRUE(renderer->SetCamera(camera));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 200);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 400);
    EXPECT_EQ(viewport[3], 600);

    renderer->EndScene();
    // EndScene has dropped the camera, so this call must replace the narrowed viewport of the
    // scene before; otherwise the width would still be 400.
    renderer->ApplyCamera();
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800) << "no camera: the whole area";
}

TEST_F(OpenGLRendererOnMesa, ClearsTouchOnlyTheirOwnState)
{
    // Depth test and depth writes are switched off first, so that a clear which changes them can
    // be told from one which leaves them.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    renderer->ClearStencilBuffer();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "a stencil clear leaves the depth test";
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK) & 0xFF, 0xFF);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // glClear honours the depth write mask, so the clear has to turn the mask on to have an
    // effect. Unlike the stencil clear, it leaves the depth test enabled.
    renderer->ClearZBuffer();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // The rectangle form clears only inside the rectangle.
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    // A black base over the whole window makes sure that red found later comes from the rectangle
    // alone.
    renderer->ClearBackBuffer();
    renderer->SetBackgroundColor(ColorRGB(1.0f, 0.0f, 0.0f));
    renderer->ClearBackBuffer(10, 10, 5, 5);
    // The rectangle covers columns 10 to 14. Column 12 lies inside it, while 9 and 15 are the
    // first columns outside on either side, so an error of one pixel shows.
    EXPECT_TRUE(IsLit(12, 12));
    EXPECT_FALSE(IsLit(9, 12));
    EXPECT_FALSE(IsLit(15, 12));
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[3], 1.0f) << "the clear alpha is always 1";
}

TEST_F(OpenGLRendererOnMesa, StencilAndCullStates)
{
    Pointer<StencilBufferState> stencil(new StencilBufferState);
    stencil->enabled = true;
    stencil->writable = true;
    // The engine's numbers index OpenGL's enumerations: comparison 2 becomes GL_EQUAL and
    // operation 2 becomes GL_REPLACE.
    stencil->compare = 2;
    stencil->onDepthPass = 2;
    renderer->SetStencilBufferState(stencil);
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 1) << "only the lowest bit";
    EXPECT_EQ(Integer(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(Integer(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
    stencil->writable = false;
    renderer->SetStencilBufferState(stencil);
    EXPECT_EQ(Integer(GL_STENCIL_WRITEMASK), 0);

    Pointer<CullState> cull(new CullState);
    cull->cullFace = 1;
    renderer->SetCullState(cull);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
    // Reversal swaps the two faces: cullFace 1 turns from GL_BACK into GL_FRONT, and cullFace 0
    // then gives GL_BACK. The state is sent again after each change so that the new mapping
    // reaches OpenGL.
    renderer->SetReverseCulling(true);
    renderer->SetCullState(cull);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    cull->cullFace = 0;
    renderer->SetCullState(cull);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
}

TEST_F(OpenGLRendererOnMesa, LightsKeepTheirPlaceInTheList)
{
    Pointer<Node> root(new Node(1, 1));
    Pointer<Light> first(new Light(Light::Directional));
    Pointer<Light> off(new Light(Light::Point));
    Pointer<Light> third(new Light(Light::Ambient));
    off->SetOn(false);
    third->SetAmbient(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    // Diffuse and specular are set to white on purpose: the zeros expected below then prove that
    // the renderer drops these terms for an ambient light.
    third->SetDiffuse(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    third->SetSpecular(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    third->SetIntensity(2.0f);
    root->AttachLight(first);
    root->AttachLight(off);
    root->AttachLight(third);
    Pointer<TriMesh> mesh(new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1), MakeIndices({0, 1, 2}, 1),
                                      false, false));
    root->AttachChild(mesh);
    // Collects the lights attached to the nodes above into the mesh's own list. The renderer works
    // from that list, so this must come before MakeCurrent and EnableLighting.
    root->UpdateRenderStateStacks(nullptr, nullptr);
    ASSERT_EQ(mesh->GetGatheredLightCount(), 3);

    // The light stack decides the order; the renderer keeps it.
    int ambientAt = -1;
    int directionalAt = -1;
    for (int i = 0; i < 3; ++i)
    {
        if (mesh->GetGatheredLight(i) == third.Get())
            ambientAt = i;
        if (mesh->GetGatheredLight(i) == first.Get())
            directionalAt = i;
    }
    // The light that is off must sit in the middle. The other two then occupy places 0 and 2, and
    // a renderer that closed the gap would be caught using GL_LIGHT1.
    ASSERT_EQ(mesh->GetGatheredLight(1), off.Get());
    ASSERT_GE(ambientAt, 0);
    ASSERT_GE(directionalAt, 0);
    const GLenum ambientLight = GL_LIGHT0 + static_cast<GLenum>(ambientAt);
    const GLenum directionalLight = GL_LIGHT0 + static_cast<GLenum>(directionalAt);

    renderer->MakeCurrent(mesh, nullptr);
    // The argument is a bit mask of the wanted terms: 7 asks for ambient, diffuse and specular
    // together, 2 for diffuse alone.
    renderer->EnableLighting(7);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1)) << "a light that is off keeps its number";
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));

    GLfloat ambient[4], diffuse[4], specular[4], position[4];
    glGetLightfv(ambientLight, GL_AMBIENT, ambient);
    glGetLightfv(ambientLight, GL_DIFFUSE, diffuse);
    glGetLightfv(ambientLight, GL_SPECULAR, specular);
    // Intensity 2 turns (0.5, 0.25, 1.0) into (1.0, 0.5, 2.0), and the last component is cut back
    // to 1.
    EXPECT_FLOAT_EQ(ambient[0], 1.0f) << "scaled by the intensity and clamped";
    EXPECT_FLOAT_EQ(ambient[1], 0.5f);
    EXPECT_FLOAT_EQ(ambient[2], 1.0f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(diffuse[i], 0.0f) << "an ambient light has no diffuse term";
        EXPECT_EQ(specular[i], 0.0f) << "an ambient light has no specular term";
    }
    EXPECT_EQ(diffuse[3], 1.0f);
    EXPECT_EQ(specular[3], 1.0f);
    // (0, 0, 1, 0) is also OpenGL's initial position for a light. With no diffuse or specular
    // term, the direction has no influence on the result.
    glGetLightfv(ambientLight, GL_POSITION, position);
    EXPECT_EQ(position[2], 1.0f);
    EXPECT_EQ(position[3], 0.0f);

    // The directional light shines along the first column of its frame:
    // OpenGL gets the opposite direction with w = 0 (in eye space, here the
    // identity).
    glGetLightfv(directionalLight, GL_POSITION, position);
    const Vector3f d = first->world.GetRotate().GetColumn(0);
    EXPECT_FLOAT_EQ(position[0], -d.x);
    EXPECT_FLOAT_EQ(position[1], -d.y);
    EXPECT_FLOAT_EQ(position[2], -d.z);
    EXPECT_EQ(position[3], 0.0f);

    // Only the diffuse term when asked for it alone.
    first->SetAmbient(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    // Ambient is white here, so reading 0 shows that the mask held it back, not that the light had
    // none.
    first->SetDiffuse(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    renderer->EnableLight(2, directionalAt, first);
    glGetLightfv(directionalLight, GL_AMBIENT, ambient);
    glGetLightfv(directionalLight, GL_DIFFUSE, diffuse);
    EXPECT_EQ(ambient[0], 0.0f);
    EXPECT_EQ(diffuse[0], 0.5f);

    renderer->DisableLighting();
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
}

TEST_F(OpenGLRendererOnMesa, ReadBackOfAnOddWidthFillsExactlyItsBytes)
{
    // 802 x 3 bytes a row is no multiple of 4.
    constexpr int Width = 802;
    constexpr int Height = 5;
    Open(Width, Height);
    // A row takes 2406 bytes. With OpenGL's default alignment of 4 it would be padded to 2408, and
    // the four gaps between five rows would push the end 8 bytes past the picture.
    std::vector<unsigned char> picture(static_cast<std::size_t>(Width) * Height * 3);
    // Neighbouring bytes differ by 7 or 8, so blue and red of a pixel differ by 14 or 15 and
    // swapped channels are noticed. The same column one row further differs too, which exposes
    // shifted rows.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<unsigned char>((i * 7 + i / 2405) & 0xFF);

    // Dithering may alter colours as they are written, and the comparison below is exact.
    glDisable(GL_DITHER);
    renderer->ClearBuffers();
    renderer->DrawImage(picture.data());

    constexpr std::size_t Guard = 64;
    // The extra bytes hold a known value, so a write past the requested area shows up instead of
    // silently damaging memory.
    std::vector<unsigned char> read(picture.size() + Guard, 0xA5);
    renderer->ReadBackBuffer(read.data(), 0, 0, Width, Height);
    for (std::size_t i = picture.size(); i < read.size(); ++i)
        ASSERT_EQ(read[i], 0xA5) << "written past the buffer at " << i;
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 4) << "restored";
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4) << "restored";

    // The image's first row is the window's top row, which the read-back
    // gives last; the blit takes B, G, R, the read-back gives R, G, B.
    int wrong = 0;
    // With five rows, row 0 of the read-back is compared with row 4 of the picture. Mismatches are
    // counted and reported once, as a wrong layout would otherwise fail for thousands of pixels.
    for (int row = 0; row < Height; ++row)
    {
        const unsigned char* in = &picture[static_cast<std::size_t>(Height - 1 - row) * Width * 3];
        const unsigned char* out = &read[static_cast<std::size_t>(row) * Width * 3];
        for (int x = 0; x < Width; ++x)
            wrong += out[3 * x] != in[3 * x + 2] || out[3 * x + 1] != in[3 * x + 1] || out[3 * x + 2] != in[3 * x];
    }
    EXPECT_EQ(wrong, 0);

    // An area inside the window, bottom row first.
    std::vector<unsigned char> part(3 * 3 * 2 + Guard, 0xA5);
    // Three pixels make rows of 9 bytes, again no multiple of 4: the second row must start at byte
    // 9, not at 12. It is window row 2, and byte 18 is the first one behind the area.
    renderer->ReadBackBuffer(part.data(), 5, 1, 3, 2);
    EXPECT_EQ(part[0], read[(1 * Width + 5) * 3]);
    EXPECT_EQ(part[9 + 2], read[(2 * Width + 5) * 3 + 2]);
    EXPECT_EQ(part[18], 0xA5);
}

TEST_F(OpenGLRendererOnMesa, StaticArraysLiveInBufferObjectsFilledOnce)
{
    const int n = 64;
    // A triangle over the left half; the same array later moved right.
    Pointer<Vector3fArray> vertices(MakeVertices({{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}}, 2));
    Pointer<IntArray> clientIndices(MakeIndices({0, 1, 2}, 1));
    Pointer<TriMesh> mesh(new TriMesh(vertices, clientIndices, true, false));
    // With depth test and culling off and a fixed white colour, whether a pixel is lit depends on
    // the vertex and index data alone.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    // The full order for one draw: make the geometry current, enable its arrays, draw, disable
    // them, let the geometry go. Clearing first keeps the pixels of an earlier draw from passing
    // for those of this one.
    auto draw = [&] {
        renderer->ClearBackBuffer();
        renderer->MakeCurrent(mesh, nullptr);
        renderer->EnableVertices();
        renderer->DrawElements();
        renderer->DisableVertices();
        renderer->MakeCurrent(nullptr, nullptr);
    };
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    draw();
    // At half height the triangle reaches from x = -1 to about -0.51. Pixel 4 lies at -0.86 and is
    // covered; pixel 36, at 0.14, is not. Moved right by 1, the triangle covers 36 and misses 4.
    EXPECT_TRUE(IsLit(4, n / 2));
    EXPECT_FALSE(IsLit(n / 2 + 4, n / 2));
    EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING_ARB), 0) << "unbound by the disable";

    GLuint name = 0;
    // The link is kept on both sides: the array stores the buffer's name under this renderer, and
    // the renderer's resource set lists the array. Both must be updated together, so each is
    // checked here and again after the release.
    ASSERT_TRUE(vertices->GetRendererBindings().GetResourceId(renderer.get(), 4, &name));
    EXPECT_TRUE(Gl::glIsBufferARB(name));
    EXPECT_TRUE(renderer->GetResourceSet<Vector3fArray>().Find(vertices.Get()) != nullptr);
    // Indices of usage 1 stay in client memory.
    EXPECT_TRUE(clientIndices->GetRendererBindings().Find(renderer.get()) == nullptr);
    EXPECT_FALSE(renderer->GetResourceSet<IntArray>().Find(clientIndices.Get()) != nullptr);

    // Writing to the client data does not reach the buffer object. The array has to be released
    // and drawn again before the change can be seen.
    for (int i = 0; i < 3; ++i)
        vertices->GetData()[i].x += 1.0f;
    draw();
    EXPECT_TRUE(IsLit(4, n / 2)) << "drawn with the first data";
    EXPECT_FALSE(IsLit(n / 2 + 4, n / 2));

    // Static indices get an element buffer, unbound after the draw.
    Pointer<IntArray> staticIndices(MakeIndices({0, 1, 2}, 2));
    mesh->SetIndices(staticIndices);
    draw();
    EXPECT_TRUE(IsLit(4, n / 2));
    EXPECT_TRUE(staticIndices->GetRendererBindings().Find(renderer.get()) != nullptr);
    EXPECT_TRUE(renderer->GetResourceSet<IntArray>().Find(staticIndices.Get()) != nullptr);
    EXPECT_EQ(Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB), 0);

    // Client normals after static vertices come from client memory, not
    // from the vertex buffer still bound.
    renderer->MakeCurrent(mesh, nullptr);
    renderer->EnableVertices();
    renderer->EnableNormals();
    // OpenGL records the bound buffer for an array at the moment its pointer is set. Had the
    // vertex buffer still been bound then, the address of the client normals would have been taken
    // as an offset into it.
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BUFFER_BINDING_ARB), static_cast<GLint>(name));
    EXPECT_EQ(Integer(GL_NORMAL_ARRAY_BUFFER_BINDING_ARB), 0);
    renderer->DisableNormals();
    renderer->DisableVertices();
    renderer->MakeCurrent(nullptr, nullptr);

    // Releasing deletes the buffer, the binding and the set's entry.
    renderer->ReleaseVector3fArray(vertices);
    EXPECT_FALSE(Gl::glIsBufferARB(name));
    EXPECT_TRUE(vertices->GetRendererBindings().Find(renderer.get()) == nullptr);
    EXPECT_FALSE(renderer->GetResourceSet<Vector3fArray>().Find(vertices.Get()) != nullptr);
    renderer->ReleaseVector3fArray(vertices); // nothing bound: nothing happens

    // Drawn anew, the array is uploaded with its present data.
    draw();
    EXPECT_FALSE(IsLit(4, n / 2));
    EXPECT_TRUE(IsLit(n / 2 + 4, n / 2));

    // A renderer that goes removes its bindings from every array.
    renderer.reset();
    // Both arrays hold a binding again just before the reset: the vertices from the last draw, the
    // indices because they were never released. The renderer must therefore clean up by itself
    // while the arrays live on.
    EXPECT_TRUE(vertices->GetRendererBindings().GetQuantity() == 0);
    EXPECT_TRUE(staticIndices->GetRendererBindings().GetQuantity() == 0);
}

// An index beyond the elements of the arrays enabled for a geometry (set
// after the load, or normals shorter than the vertices) would make the
// driver read past them: the draw is skipped, with one error line, until
// the arrays fit again.
TEST_F(OpenGLRendererOnMesa, ADrawWithAnIndexBeyondItsArraysIsSkipped)
{
    const int n = 64;
    Pointer<TriMesh> mesh(new TriMesh(MakeVertices({{-1, -1, 0}, {0, -1, 0}, {-1, 1, 0}}, 1), MakeIndices({0, 1, 2}, 1),
                                      false, false));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    struct Case
    {
        std::vector<std::int32_t> indices;
        int normals;
        bool drawn;
    };
    // There are three vertices, so valid indices are 0 to 2. The first case exceeds them, the
    // second is negative, and the third fits the vertices but not the two normals. The last two
    // fit, and show on the same mesh that an earlier refusal does not stick.
    const Case cases[] = {
        {{0, 1, 3}, 0, false}, {{0, 1, -2}, 0, false}, {{0, 1, 2}, 2, false}, {{0, 1, 2}, 3, true}, {{0, 1, 2}, 0, true},
    };
    for (const Case& c : cases)
    {
        mesh->SetIndices(MakeIndices(c.indices, 1));
        mesh->SetNormals(c.normals > 0 ? MakeVertices(std::vector<Vector3f>(c.normals, Vector3f(0, 0, 1)), 1) : nullptr);
        LineCapture log;
        // Each case is drawn twice: both draws must be skipped, yet only one line may appear in
        // the log. The mesh is the same throughout, so newly set arrays must be reported afresh.
        for (int draw = 0; draw < 2; ++draw)
        {
            renderer->ClearBackBuffer();
            renderer->MakeCurrent(mesh, nullptr);
            renderer->EnableVertices();
            if (c.normals > 0)
                renderer->EnableNormals();
            renderer->DrawElements();
            if (c.normals > 0)
                renderer->DisableNormals();
            renderer->DisableVertices();
            renderer->MakeCurrent(nullptr, nullptr);
            EXPECT_EQ(IsLit(4, n / 2), c.drawn) << c.indices[2] << " " << c.normals;
        }
        EXPECT_EQ(log.Lines().size(), c.drawn ? 0u : 1u) << ::testing::PrintToString(log.Lines());
    }
}

TEST_F(OpenGLRendererOnMesa, ClosedPolylineIsALineLoopOverAllIndices)
{
    const int n = 64;
    // The corners sit on pixel centres, so the lines run through the middle of rows and columns 10
    // and 50 and do not depend on how rounding falls between two pixels.
    const float l = Centre(10, n);
    const float r = Centre(50, n);
    const float b = Centre(10, n);
    const float t = Centre(50, n);
    Pointer<Polyline> loop(new Polyline(MakeVertices({{l, b, 0}, {r, b, 0}, {r, t, 0}, {l, t, 0}}, 1), true, true));
    ASSERT_EQ(loop->GetGeometryType(), 3);
    // Culling needs no switching off here, since OpenGL culls polygons and not lines.
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
    renderer->ClearBackBuffer();
    renderer->MakeCurrent(loop, nullptr);
    renderer->EnableVertices();
    renderer->DrawElements();
    renderer->DisableVertices();
    EXPECT_TRUE(IsLit(30, 10)) << "first edge";
    EXPECT_TRUE(IsLit(50, 30)) << "second edge";
    // The points run bottom left, bottom right, top right, top left. Column 10 is lit only if the
    // last point is joined to the first; an open strip would leave it dark.
    EXPECT_TRUE(IsLit(10, 30)) << "the closing edge back to the first point";
    EXPECT_FALSE(IsLit(30, 30));
}

TEST_F(OpenGLRendererOnMesa, MatrixSourcesInTheEnginesLayout)
{
    Pointer<TriMesh> mesh(new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1), MakeIndices({0, 1, 2}, 1),
                                      false, false));
    mesh->world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    mesh->world.SetScale(Vector3f(2.0f, 3.0f, 4.0f));
    renderer->MakeCurrent(mesh, nullptr);
    glMatrixMode(GL_MODELVIEW);
    // Starting from the identity makes the model-view equal to the world matrix, so the same
    // expected numbers serve for both.
    glLoadIdentity();
    renderer->SetWorldTransformation();
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE)) << "scale not uniform";

    float m[16];
    renderer->GetModelMatrixConstant(0, m);
    // Row-major with the translation in the last column, at elements 3, 7 and 11. OpenGL stores
    // its matrices by column, so a read-back passed on unchanged would have the translation at 12
    // to 14.
    const float world[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], world[i]) << i;
    renderer->GetModelMatrixConstant(1, m);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[12], 1.0f) << "option 1 transposes";
    renderer->GetModelViewMatrixConstant(0, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], world[i]) << "the model-view read back, row-major, at " << i;

    // Option 3 of a regular matrix: the transposed inverse.
    renderer->GetModelViewMatrixConstant(3, m);
    // The inverse scales by 1/2, 1/3 and 1/4 and moves by -1/2, -2/3 and -3/4, each translation
    // divided by its scale. Transposing puts that translation in the bottom row.
    const float inverseTransposed[16] = {0.5f, 0, 0, 0, 0, 1.0f / 3.0f, 0, 0, 0, 0, 0.25f, 0, -0.5f, -2.0f / 3.0f, -0.75f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], inverseTransposed[i], 1e-6f) << i;

    renderer->RestoreWorldTransformation();
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));

    // A singular model-view inverts to zero.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A scale of 0 along y makes the determinant 0, so no inverse exists. Option 2 asks for the
    // plain inverse and must return zeros rather than infinities.
    glScalef(1.0f, 0.0f, 1.0f);
    renderer->GetModelViewMatrixConstant(2, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], 0.0f) << i;

    // Projection x model-view.
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 2.0f);
    renderer->GetModelViewProjectionMatrixConstant(0, m);
    EXPECT_EQ(m[0], 2.0f);
    // This element reveals the order of the product: the projection's scale applied after the
    // translation gives 2 * -5 = -10, the other order would leave -5.
    EXPECT_EQ(m[11], -10.0f);
    EXPECT_EQ(m[15], 1.0f);
    renderer->GetProjectionMatrixConstant(0, m);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[10], 2.0f);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

TEST_F(OpenGLRendererOnMesa, ScreenTransformationMapsTheUnitSquare)
{
    renderer->SetScreenTransformation();
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_PROJECTION);
    float m[16];
    renderer->GetModelViewProjectionMatrixConstant(0, m);
    // x becomes 2x - 1, so 0 maps to -1 and 1 to 1. For depth, an orthographic projection has -2 /
    // (far - near), here -2 / (-1 - 0) = 2.
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[3], -1.0f);
    EXPECT_EQ(m[10], 2.0f) << "near 0, far -1";
    renderer->RestoreScreenTransformation();
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    // A depth of 1 on both stacks shows that each matrix pushed for the screen transformation was
    // popped again. An unbalanced pair would overflow the stack after enough frames.
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
    EXPECT_EQ(Integer(GL_PROJECTION_STACK_DEPTH), 1);
}

TEST_F(OpenGLRendererOnMesa, ProgramLimits)
{
    // The start value 77 proves that the call really writes the 0 expected next.
    int value = 77;
    renderer->GetProgramCapability(0, 0, &value);
    EXPECT_EQ(value, 0) << "no program bound: length 0";
    renderer->GetProgramCapability(0, 1, &value);
    EXPECT_GT(value, 0);
    renderer->GetProgramCapability(1, 6, &value);
    EXPECT_GT(value, 0);
}

TEST_F(OpenGLRendererOnMesa, MessagesOfAMissingEntryPointStayOffStandardOutput)
{
    // The table of entry points is global and outlives this test, so the address is kept and put
    // back before the results are examined.
    const GlProc saved = Gl::glActiveTexture.address;
    Gl::glActiveTexture.address = nullptr;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    renderer->InitializeState();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    Gl::glActiveTexture.address = saved;
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("activetexture not set"), std::string::npos);
    // The ARB variant has an entry of its own that was not cleared, so it must not be reported as
    // missing.
    EXPECT_EQ(err.find("activetextureARB not set"), std::string::npos);
    // The units were still reached through the other entry point.
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + renderer->GetMaxTextureUnits() - 1));
}

TEST_F(OpenGLRendererOnMesa, GlobalStatesMapOntoOpenGL)
{
    Pointer<AlphaState> alpha(new AlphaState);
    alpha->blendEnabled = true;
    alpha->sourceBlend = 4;
    alpha->destinationBlend = 5;
    alpha->testEnabled = true;
    alpha->testFunction = 4;
    alpha->reference = 0.5f;
    renderer->SetAlphaState(alpha);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    // An index beyond the table must not be used to read it; the source factor falls back to
    // GL_ONE.
    alpha->sourceBlend = 99; // from a damaged file: the table's default
    renderer->SetAlphaState(alpha);
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);

    Pointer<FogState> fog(new FogState);
    fog->enabled = true;
    fog->densityFunction = 2;
    fog->quality = 1;
    fog->start = 2.0f;
    renderer->SetFogState(fog);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(Integer(GL_FOG_MODE), GL_EXP2);
    EXPECT_EQ(Integer(GL_FOG_HINT), GL_NICEST);
    fog->enabled = false;
    renderer->SetFogState(fog);
    EXPECT_FALSE(glIsEnabled(GL_FOG));

    Pointer<ZBufferState> depth(new ZBufferState);
    depth->enabled = false;
    depth->writable = false;
    renderer->SetZBufferState(depth);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // A disabled depth state sets the comparison to GL_ALWAYS as well as switching the test off.
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);

    Pointer<ShadeState> shade(new ShadeState);
    shade->mode = 0;
    renderer->SetShadeState(shade);
    EXPECT_EQ(Integer(GL_SHADE_MODEL), GL_FLAT);
    Pointer<WireframeState> wireframe(new WireframeState);
    wireframe->enabled = true;
    renderer->SetWireframeState(wireframe);
    // OpenGL returns one mode for front faces and one for back faces, hence the two elements.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);

    Pointer<MaterialState> material(new MaterialState);
    material->shininess = 12.0f;
    material->diffuse = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    renderer->SetMaterialState(material);
    GLfloat value[4] = {};
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, value);
    EXPECT_EQ(value[2], 0.75f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, value);
    EXPECT_EQ(value[0], 12.0f);
}

TEST_F(OpenGLRendererOnMesa, UniformScaleRescalesNormals)
{
    Pointer<TriMesh> mesh(new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1), MakeIndices({0, 1, 2}, 1),
                                      false, false));
    mesh->world.SetUniformScale(2.0f);
    renderer->MakeCurrent(mesh, nullptr);
    renderer->SetWorldTransformation();
    // One common factor can be undone by rescaling, which is cheaper than normalising each normal.
    // It is correct only for a uniform scale; the unequal scale in the matrix test needs
    // GL_NORMALIZE instead.
    EXPECT_TRUE(glIsEnabled(GL_RESCALE_NORMAL));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    renderer->RestoreWorldTransformation();
    EXPECT_FALSE(glIsEnabled(GL_RESCALE_NORMAL));
    EXPECT_EQ(Integer(GL_MODELVIEW_STACK_DEPTH), 1);
}

TEST_F(OpenGLRendererOnMesa, TexturesOutliveTheRendererWithoutItsBinding)
{
    Pointer<Texture> texture(new Texture);
    auto* manager = new TextureManager;
    auto owner = std::make_unique<TestGlRenderer>(64, 64, manager);
    EXPECT_EQ(owner->GetTextureManager(), manager);
    // The binding is stored in the texture under the renderer's address. Left behind, it would
    // refer to a renderer that no longer exists, as the texture is still held here after the
    // reset.
    manager->Bind(texture);
    ASSERT_NE(texture->GetRendererBindings().Find(owner.get()), nullptr);
    owner.reset();
    EXPECT_EQ(texture->GetRendererBindings().GetQuantity(), 0);
}

TEST_F(OpenGLRendererOnMesa, SpotAndPointLightsAndAttenuation)
{
    // OpenGL transforms a light's position and spot direction by the model-view current at the
    // time of the call. The identity lets the values be read back as they were set.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Pointer<Light> spot(new Light(Light::Spot));
    spot->SetLocation(Vector3f(1.0f, 2.0f, 3.0f));
    spot->SetAngle(0.25f * 3.14159265f);
    spot->SetExponent(4.0f);
    spot->SetAttenuation(0.5f, 0.25f, 0.125f);
    spot->SetAttenuated(true);
    renderer->EnableLight(7, 3, spot);
    GLfloat value[4] = {};
    glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, value);
    EXPECT_NEAR(value[0], 45.0f, 1e-4f) << "radians to degrees";
    glGetLightfv(GL_LIGHT3, GL_SPOT_EXPONENT, value);
    EXPECT_EQ(value[0], 4.0f);
    glGetLightfv(GL_LIGHT3, GL_POSITION, value);
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_EQ(value[2], 3.0f);
    // w = 1 marks a light with a place, in contrast to w = 0 for a directional one. The spot
    // direction below is the frame's first column with its sign kept, as it points away from the
    // light.
    EXPECT_EQ(value[3], 1.0f);
    glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, value);
    const Vector3f d = spot->world.GetRotate().GetColumn(0);
    EXPECT_FLOAT_EQ(value[0], d.x);
    EXPECT_FLOAT_EQ(value[2], d.z);
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, value);
    EXPECT_EQ(value[0], 0.25f);

    // A point light: no cone, attenuation off gives 1, 0, 0.
    Pointer<Light> point(new Light(Light::Point));
    // Uses the same light number as the spot, so its 45 degree cone and linear factor 0.25 must be
    // overwritten. A cutoff of 180 is OpenGL's special value for light in every direction.
    renderer->EnableLight(7, 3, point);
    glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, value);
    EXPECT_EQ(value[0], 180.0f);
    glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, value);
    EXPECT_EQ(value[0], 1.0f);
    glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, value);
    EXPECT_EQ(value[0], 0.0f);
    renderer->DisableLight(3, point);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
}
