/*
 * Drives the shared drawing code through a renderer that logs its device-level calls as text, and
 * compares the logs with expected sequences. A draw goes to the effect's draw function or the
 * plain path, which passes changed states, enables resources, draws and disables them again.
 * Pointers are printed into the lines, so a log also proves which object was passed. The renderer
 * remembers the last states between draws, so earlier draws shape later logs. The derived fixture
 * near the end calls the shader constant sources directly on a prepared camera, geometry and
 * lights.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"

#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// A pointer as the recording renderer writes it.
std::string P(const void* pointer)
{
    // Spelled out because the text that %p gives for a null pointer differs between C libraries.
    if (!pointer)
        return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

// Builds one triangle without effect, states or lights, so a test adds just what it is about. No
// normal array is supplied: with normals set, the mesh has to provide its own.
Pointer<TriMesh> MakeTriangle(bool normals)
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(3 * sizeof(Vector3f)));
    points[0] = Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Vector3f(1.0f, 0.0f, 0.0f);
    points[2] = Vector3f(0.0f, 1.0f, 0.0f);
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(3 * sizeof(std::int32_t)));
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(3, points, 1), new IntArray(3, indices, 1), normals, false));
    return mesh;
}

// Pairs texture i with coordinate set i. A count of 0 gives a plain effect without either, which
// the colour and draw function tests use.
Pointer<Effect> MakeEffect(int textures)
{
    Pointer<Effect> effect(new Effect);
    for (int i = 0; i < textures; ++i)
    {
        effect->AppendTexture(new Texture);
        effect->AppendTextureCoordinates(new Vector2fArray);
    }
    return effect;
}

// The state setters the first draw of a geometry without states issues: the
// defaults of the allowed kinds (dither is not allowed by default).
std::vector<std::string> DefaultStateCalls(bool withFogAndMaterial)
{
    // Whole logs are compared, so this order is part of the contract: alpha, cull, fog, material,
    // shade, wireframe, Z buffer, stencil buffer, colour.
    std::vector<std::string> calls = {
        "SetAlphaState(" + P(GlobalState::GetDefault(GlobalState::Alpha)) + ")",
        "SetCullState(" + P(GlobalState::GetDefault(GlobalState::Cull)) + ")",
    };
    // The shader path draws with fog and material held back, so its expected list leaves these two
    // out and keeps the rest in place.
    if (withFogAndMaterial)
    {
        calls.push_back("SetFogState(" + P(GlobalState::GetDefault(GlobalState::Fog)) + ")");
        calls.push_back("SetMaterialState(" + P(GlobalState::GetDefault(GlobalState::Material)) + ")");
    }
    for (const char* line : {"SetShadeState(", "SetWireframeState(", "SetZBufferState(",
                             "SetStencilBufferState(", "SetColorState("})
        calls.push_back(line);
    const int kinds[] = {GlobalState::Shade, GlobalState::Wireframe, GlobalState::ZBuffer,
                         GlobalState::StencilBuffer, GlobalState::Color};
    // The last five entries so far hold a name and an open bracket, and kinds[i] completes entry
    // size - 5 + i. With nine entries, i = 0 reaches index 4, the shade line. The names above and
    // the kinds must therefore keep the same order.
    for (int i = 0; i < 5; ++i)
        calls[calls.size() - 5 + i] += P(GlobalState::GetDefault(kinds[i])) + ")";
    return calls;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Compares the whole name before the bracket, so dropping EnableTexture would leave EnableTexture2
// alone. The remaining calls keep their relative order, which the comparison of complete lists
// needs.
std::vector<std::string> Without(std::vector<std::string> calls, const std::vector<std::string>& names)
{
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&](const std::string& call)
                               {
                                   const std::string name = call.substr(0, call.find('('));
                                   return std::find(names.begin(), names.end(), name) != names.end();
                               }),
                calls.end());
    return calls;
}

// Calls of that name, or exactly that call when it carries its arguments.
int Count(const std::vector<std::string>& calls, const std::string& name)
{
    // A bare name gets a bracket appended before the comparison, so EnableTexture does not count
    // EnableTexture2. With a bracket in the name, the pointer must match too, which lets a test
    // count one particular state.
    const bool whole = name.find('(') != std::string::npos;
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(),
                      [&](const std::string& call)
                      { return whole ? call == name : call.compare(0, name.size() + 1, name + "(") == 0; }));
}

// An effect that refuses every geometry as a draw filter.
class RefusingFilter : public Effect
{
public:
    bool AcceptsGeometry(Geometry*) override
    {
        // The counter tells a refused geometry from one that was never offered to the filter.
        ++asked;
        return false;
    }
    int asked = 0;
};

class RendererDrawPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        // The second value bounds the texture units; four leaves room for the three that the
        // shader test needs.
        renderer.SetMaxima(8, 4);
    }

    // The test framework builds a new fixture for each test, so the log and the state cache start
    // out empty.
    RecordingRenderer renderer;
};

// A lit, textured geometry with normals and four-channel colours.
struct LitTexturedScene
{
    LitTexturedScene() : mesh(MakeTriangle(true)), effect(MakeEffect(2)), light(new Light(Light::Directional))
    {
        effect->SetColorRGBAs(new ColorRGBAArray);
        // Attaching comes before the stack update, because the update gathers the lights that the
        // draw will use.
        mesh->AttachLight(light);
        mesh->SetActiveEffect(effect);
        mesh->UpdateRenderStateStacks(nullptr, nullptr);
    }

    std::vector<std::string> DrawCalls() const
    {
        // Both textures belong to one effect, so the printed pointer is the same and only unit and
        // index differ. Lighting and arrays are undone in the reverse of the order they were
        // enabled in, but the textures are disabled in ascending order, 0 before 1.
        const std::string e = P(effect.Get());
        return {"BeginPrimitive()",
                "EnableLighting(7)",
                "EnableVertices()",
                "EnableNormals()",
                "EnableColorRGBAs()",
                "EnableTexture(0,0," + e + ")",
                "EnableTexture(1,1," + e + ")",
                "SetWorldTransformation()",
                "DrawElements()",
                "RestoreWorldTransformation()",
                "DisableTexture(0,0," + e + ")",
                "DisableTexture(1,1," + e + ")",
                "DisableColorRGBAs()",
                "DisableNormals()",
                "DisableVertices()",
                "DisableLighting()"};
    }

    Pointer<TriMesh> mesh;
    Pointer<Effect> effect;
    Pointer<Light> light;
};

TEST_F(RendererDrawPathTest, DrawPrimitiveIssuesTheFixedSequenceAndCachesStates)
{
    LitTexturedScene scene;
    // Checked first, because the expected list contains the normal calls only on the condition
    // that the mesh has normals.
    ASSERT_NE(scene.mesh->GetNormals(), nullptr);

    // This draw meets an empty cache, so the default of each allowed kind is passed before the
    // geometry's own calls.
    scene.mesh->Draw(&renderer, false);
    EXPECT_EQ(renderer.calls, Concat(DefaultStateCalls(true), scene.DrawCalls()));

    // The states are the ones passed last: the second draw sets none.
    renderer.calls.clear();
    scene.mesh->Draw(&renderer, false);
    EXPECT_EQ(renderer.calls, scene.DrawCalls());
    // The current geometry is set just for the time of a draw; code that runs between draws must
    // expect null.
    EXPECT_EQ(renderer.GetCurrentGeometry(), nullptr);

    // Screen geometry: the same with the screen transformation, and the
    // world byte set again afterwards.
    renderer.calls.clear();
    renderer.DrawScreenGeometry(scene.mesh);
    std::vector<std::string> screen = scene.DrawCalls();
    std::replace(screen.begin(), screen.end(), std::string("SetWorldTransformation()"),
                 std::string("SetScreenTransformation()"));
    std::replace(screen.begin(), screen.end(), std::string("RestoreWorldTransformation()"),
                 std::string("RestoreScreenTransformation()"));
    // The wrapper logs its own line first. State lines are not expected, because the cache still
    // holds the defaults from the first draw.
    screen.insert(screen.begin(), "DrawScreenGeometry(" + P(scene.mesh.Get()) + ")");
    EXPECT_EQ(renderer.calls, screen);
    // A byte left at 0 would send the next ordinary draw through the screen transformation as
    // well.
    EXPECT_EQ(renderer.UsesWorldTransformation(), 1);
}

// A geometry one of whose textures has no picture in the renderer's
// texture manager (a missing file, a picture still loading) is drawn as
// nothing: drawn, it would show the texture bound before in its place. A
// texture without a picture of its own (a render target) draws as before.
TEST_F(RendererDrawPathTest, AGeometryWhosePictureIsMissingDrawsNothing)
{
    LitTexturedScene scene;
    TextureManager manager;
    manager.Initialize(&renderer);
    renderer.SetTextureManager(&manager);
    // Clears the log itself, so the answer belongs to one draw: 1 when the mesh reached the
    // device, 0 when it was held back.
    const auto draws = [&]
    {
        renderer.calls.clear();
        scene.mesh->Draw(&renderer, false);
        return std::count(renderer.calls.begin(), renderer.calls.end(), std::string("DrawElements()"));
    };
    // Texture 0 keeps no image and plays the render target, while texture 1 is given a file. One
    // missing picture is enough to hold back the whole mesh.
    Texture* target = scene.effect->GetTexture(0);
    Texture* picture = scene.effect->GetTexture(1);
    picture->SetImage(new FileImageDefinition(String("gui/missing.jpg"), String()));
    // Binding makes the textures known to the manager but does not bring them up; that is left to
    // LoadTexture.
    manager.Bind(target);
    manager.Bind(picture);
    EXPECT_EQ(draws(), 0) << "nothing is up yet";
    // The base manager loads no picture file: the render target is up, the
    // picture stays missing.
    manager.LoadTexture();
    EXPECT_FALSE(manager.IsWithoutPicture(target));
    EXPECT_TRUE(manager.IsWithoutPicture(picture));
    EXPECT_EQ(draws(), 0);
    // The effect still refers to the texture after this. What changes is that the manager no
    // longer has an entry that could report it as missing.
    manager.Release(picture);
    EXPECT_EQ(draws(), 1) << "a texture the manager does not hold draws";
    // The renderer is a fixture member and outlives this local manager, so it must let go of the
    // pointer before the manager is destroyed.
    renderer.SetTextureManager(nullptr);
}

TEST_F(RendererDrawPathTest, ClearedEnableBytesDropTheirCalls)
{
    struct Case
    {
        const char* name;
        // Points to a member function that returns a reference to a switch, so one loop can clear
        // a different byte in each case.
        std::uint8_t& (RecordingRenderer::*byte)();
        std::vector<std::string> dropped;
    };
    const Case cases[] = {
        {"lighting", &RecordingRenderer::AllowLightingByte, {"EnableLighting", "DisableLighting"}},
        {"normals", &RecordingRenderer::AllowNormalsByte, {"EnableNormals", "DisableNormals"}},
        {"colours", &RecordingRenderer::AllowColorsByte, {"EnableColorRGBAs", "DisableColorRGBAs"}},
        {"textures", &RecordingRenderer::AllowTexturesByte, {"EnableTexture", "DisableTexture"}},
    };
    for (const Case& c : cases)
    {
        LitTexturedScene scene;
        // A new renderer per case has an empty state cache, so the default state calls are
        // expected each time, and a cleared byte does not carry over into the next case.
        RecordingRenderer fresh;
        fresh.SetMaxima(8, 4);
        (fresh.*c.byte)() = 0;
        scene.mesh->Draw(&fresh, false);
        EXPECT_EQ(fresh.calls, Concat(DefaultStateCalls(true), Without(scene.DrawCalls(), c.dropped)))
            << c.name;
    }

    LitTexturedScene scene;
    RecordingRenderer noStates;
    noStates.SetMaxima(8, 4);
    // This byte switches off the whole state pass: not even the defaults appear, and the log
    // begins at BeginPrimitive.
    noStates.AllowGlobalStatesByte() = 0;
    scene.mesh->Draw(&noStates, false);
    EXPECT_EQ(noStates.calls, scene.DrawCalls());
}

TEST_F(RendererDrawPathTest, ColourArraysFollowTheEffect)
{
    struct Case
    {
        bool rgb;
        bool rgba;
        const char* enabled;
        const char* disabled;
    };
    const Case cases[] = {
        {true, false, "EnableColorRGBs", "DisableColorRGBs"},
        {false, true, "EnableColorRGBAs", "DisableColorRGBAs"},
        {true, true, "EnableColorRGBAs", "DisableColorRGBAs"}, // four channels win
        {false, false, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // Without normals, textures or lights, the colour arrays are the only thing that varies
        // between the cases.
        Pointer<TriMesh> mesh = MakeTriangle(false);
        Pointer<Effect> effect = MakeEffect(0);
        if (c.rgb)
            effect->SetColorRGBs(new ColorRGBArray);
        if (c.rgba)
            effect->SetColorRGBAs(new ColorRGBAArray);
        mesh->SetActiveEffect(effect);
        // The renderer is shared by the cases, so default states are passed in the first one only.
        // That is why colour calls are counted here and complete logs are not compared.
        renderer.calls.clear();
        mesh->Draw(&renderer, false);
        const std::vector<std::string> names = renderer.Names();
        // Adds up all four names, so a second array enabled beside the wanted one would raise the
        // total above 2.
        const int colourCalls =
            Count(renderer.calls, "EnableColorRGBs") + Count(renderer.calls, "EnableColorRGBAs") +
            Count(renderer.calls, "DisableColorRGBs") + Count(renderer.calls, "DisableColorRGBAs");
        if (!c.enabled)
        {
            EXPECT_EQ(colourCalls, 0);
            continue;
        }
        EXPECT_EQ(colourCalls, 2) << c.enabled;
        EXPECT_EQ(Count(renderer.calls, c.enabled), 1);
        EXPECT_EQ(Count(renderer.calls, c.disabled), 1);
        // Enabled after the vertices, disabled before them.
        const auto at = [&](const char* name)
        { return std::find(names.begin(), names.end(), name) - names.begin(); };
        // A missing name would give the end of the list as its position and could pass this check,
        // so the counts above have to establish first that the colour calls are there.
        EXPECT_LT(at("EnableVertices"), at(c.enabled));
        EXPECT_LT(at(c.disabled), at("DisableVertices"));
    }
}

TEST_F(RendererDrawPathTest, LockableGeometryDrawsThroughDrawPrimitive2)
{
    Pointer<LockableGeometry> geometry(new LockableGeometry);
    Pointer<LockableEffect> effect(new LockableEffect);
    effect->AppendTexture(new Texture);
    geometry->SetEffect(effect);
    ASSERT_EQ(geometry->GetEffect(), effect.Get());
    geometry->UpdateRenderStateStacks(nullptr, nullptr);

    geometry->Draw(&renderer, false);
    const std::string f = P(effect.Get());
    // The lockable path has its own lighting, texture and world transformation calls, and a single
    // DrawVertexBuffer stands in for the separate array calls and DrawElements.
    const std::vector<std::string> expected = {"BeginPrimitive()",
                                               "EnableLighting2(7)",
                                               "EnableTexture2(0,0," + f + ")",
                                               "SetWorldTransformation2()",
                                               "DrawVertexBuffer()",
                                               "RestoreWorldTransformation2()",
                                               "DisableTexture2(0,0," + f + ")",
                                               "DisableLighting2()"};
    EXPECT_EQ(renderer.calls, Concat(DefaultStateCalls(true), expected));

    // Screen placement and a unit maximum below the texture count.
    renderer.calls.clear();
    renderer.SetMaxima(8, 0);
    // At 0 the byte selects the screen pair, which is the same one the plain path uses. With zero
    // units the texture calls vanish too, and the states are already cached from the first draw,
    // so four of the six expected lines are BeginPrimitive, lighting and the buffer draw.
    renderer.WorldTransformationByte() = 0;
    geometry->Draw(&renderer, false);
    EXPECT_EQ(renderer.calls,
              (std::vector<std::string>{"BeginPrimitive()", "EnableLighting2(7)", "SetScreenTransformation()",
                                        "DrawVertexBuffer()", "RestoreScreenTransformation()",
                                        "DisableLighting2()"}));
}

TEST_F(RendererDrawPathTest, ShaderEffectsDrawThroughDrawShader)
{
    Pointer<TriMesh> mesh = MakeTriangle(true);
    Pointer<ShaderEffect> effect(new ShaderEffect);
    Pointer<VertexShader> vertexProgram(new VertexShader);
    Pointer<PixelShader> pixelProgram(new PixelShader);
    effect->SetVertexShader(vertexProgram);
    effect->SetPixelShader(pixelProgram);
    effect->SetColorRGBs(new ColorRGBArray);
    effect->AppendTexture(new Texture);
    // One texture meets three coordinate sets. Set 0 goes with the texture, while sets 1 and 2 are
    // left over and must be enabled on units of their own.
    Pointer<Vector2fArray> uvs[3] = {Pointer<Vector2fArray>(new Vector2fArray),
                                     Pointer<Vector2fArray>(new Vector2fArray),
                                     Pointer<Vector2fArray>(new Vector2fArray)};
    for (const Pointer<Vector2fArray>& set : uvs)
        effect->AppendTextureCoordinates(set);
    mesh->SetActiveEffect(effect);
    mesh->UpdateRenderStateStacks(nullptr, nullptr);
    // Cleared beforehand to tell the two possible endings apart: a draw that restored the old
    // value would leave 0, one that writes 1 leaves 1.
    renderer.AllowByte(GlobalState::Fog) = 0;

    mesh->Draw(&renderer, false);
    const std::string e = P(effect.Get());
    const std::string vs = P(vertexProgram.Get());
    const std::string ps = P(pixelProgram.Get());
    // Vertex attributes are enabled before the vertex program but disabled after it, and the pixel
    // program comes last both times. The leftover coordinate sets are disabled in ascending order
    // before texture 0. No lighting call is expected on this path.
    const std::vector<std::string> expected = {"BeginPrimitive()",
                                               "EnableVertices()",
                                               "EnableNormals()",
                                               "EnableColorRGBs()",
                                               "EnableTexture(0,0," + e + ")",
                                               "SelectTextureUnit(1)",
                                               "EnableUVs(" + P(uvs[1].Get()) + ")",
                                               "SelectTextureUnit(2)",
                                               "EnableUVs(" + P(uvs[2].Get()) + ")",
                                               "SetWorldTransformation()",
                                               "EnableVertexAttributes(" + vs + ")",
                                               "EnableVertexProgram(" + vs + ")",
                                               "EnablePixelProgram(" + ps + ")",
                                               "DrawElements()",
                                               "DisableVertexProgram(" + vs + ")",
                                               "DisableVertexAttributes(" + vs + ")",
                                               "DisablePixelProgram(" + ps + ")",
                                               "RestoreWorldTransformation()",
                                               "SelectTextureUnit(1)",
                                               "DisableUVs(" + P(uvs[1].Get()) + ")",
                                               "SelectTextureUnit(2)",
                                               "DisableUVs(" + P(uvs[2].Get()) + ")",
                                               "DisableTexture(0,0," + e + ")",
                                               "DisableColorRGBs()",
                                               "DisableNormals()",
                                               "DisableVertices()"};
    // No fog and no material state while the programs draw.
    EXPECT_EQ(renderer.calls, Concat(DefaultStateCalls(false), expected));
    // Both bytes are 1 afterwards, the fog byte too although it was 0.
    EXPECT_EQ(renderer.AllowsStateKind(GlobalState::Fog), 1);
    EXPECT_EQ(renderer.AllowsStateKind(GlobalState::Material), 1);

    // So the next plain draw passes the fog and material states on.
    Pointer<TriMesh> plain = MakeTriangle(false);
    renderer.calls.clear();
    plain->Draw(&renderer, false);
    // Fog and material were held back during the shader draw and so never entered the cache. The
    // other states did, which is why alpha is not passed a second time.
    EXPECT_EQ(Count(renderer.calls, "SetFogState"), 1);
    EXPECT_EQ(Count(renderer.calls, "SetMaterialState"), 1);
    EXPECT_EQ(Count(renderer.calls, "SetAlphaState"), 0);
}

TEST_F(RendererDrawPathTest, GeometryGoesToItsEffectsDrawFunctionOrDrawPrimitive)
{
    Pointer<TriMesh> mesh = MakeTriangle(false);
    mesh->Draw(&renderer, false);
    EXPECT_EQ(Count(renderer.calls, "DrawElements"), 1);

    Pointer<Effect> effect = MakeEffect(0);
    // The effect's function takes the place of the whole plain sequence, so BeginPrimitive must
    // come from the draw function and not from Draw.
    effect->SetDrawFunction(&Renderer::DrawBumpMap);
    mesh->SetActiveEffect(effect);
    renderer.calls.clear();
    mesh->Draw(&renderer, false);
    EXPECT_EQ(renderer.calls, std::vector<std::string>{"DrawBumpMap()"});
}

// The deferred callback receives nothing but the renderer, so it reports through these two
// globals. The test points this one at a local list and has to reset it before that list goes
// away.
std::vector<std::pair<void*, bool>>* deferredSeen = nullptr;
// Minus one means that the callback has not run, which a count of 0 could not show.
int deferredCountSeen = -1;

// The cast holds because the test installs this callback on a RecordingRenderer. The entries must
// be copied during the callback, as the renderer's count is back at 0 once DrawScene returns.
void RecordDeferred(Renderer* renderer)
{
    auto* recording = static_cast<RecordingRenderer*>(renderer);
    deferredCountSeen = recording->GetDeferredCount();
    for (int i = 0; i < deferredCountSeen; ++i)
        deferredSeen->push_back({recording->GetDeferredObjects()[i], recording->GetDeferredKinds()[i]});
}

TEST_F(RendererDrawPathTest, DeferredModeRecordsNodesAndGeometriesInDrawingOrder)
{
    Pointer<Node> root(new Node(4, 1));
    Pointer<TriMesh> first = MakeTriangle(false);
    Pointer<Node> withEffect(new Node);
    Pointer<TriMesh> inside = MakeTriangle(false);
    Pointer<TriMesh> last = MakeTriangle(false);
    // This mesh must not show up in the record: its parent has an active effect and is recorded as
    // one entry in its place. The flag is true for a geometry and false for a node.
    withEffect->AttachChild(inside);
    withEffect->SetActiveEffect(MakeEffect(0));
    root->AttachChild(first);
    root->AttachChild(withEffect);
    root->AttachChild(last);
    root->UpdateTransformsAndBounds(0.0, true);
    Pointer<BoxCamera> camera(new BoxCamera(100.0f));
    ASSERT_TRUE(renderer.SetCamera(camera));

    std::vector<std::pair<void*, bool>> seen;
    deferredSeen = &seen;
    renderer.SetDeferredDraw(&RecordDeferred);
    renderer.calls.clear();
    renderer.DrawScene(root);
    EXPECT_EQ(deferredCountSeen, 3);
    EXPECT_EQ(seen, (std::vector<std::pair<void*, bool>>{
                        {first.Get(), true}, {withEffect.Get(), false}, {last.Get(), true}}));
    EXPECT_EQ(renderer.GetDeferredCount(), 0);
    // Recording takes the place of drawing. Device calls are left to the callback, and this one
    // makes none.
    EXPECT_TRUE(renderer.calls.empty());

    // The next scene overwrites the entries from index 0.
    seen.clear();
    renderer.DrawScene(last);
    EXPECT_EQ(seen, (std::vector<std::pair<void*, bool>>{{last.Get(), true}}));

    // A refusing filter keeps a geometry out of the record as well.
    Pointer<RefusingFilter> filter(new RefusingFilter);
    renderer.SetDrawFilter(filter);
    seen.clear();
    renderer.DrawScene(root);
    EXPECT_EQ(seen, (std::vector<std::pair<void*, bool>>{{withEffect.Get(), false}}));
    // The filter was asked about the first and last mesh. The node was recorded without a
    // question, and the mesh inside it did not come up on its own.
    EXPECT_EQ(filter->asked, 2);

    // Without deferred drawing, the refused geometries reach nothing.
    renderer.SetDeferredDraw(nullptr);
    renderer.calls.clear();
    // Called on the mesh directly, without DrawScene, so the filter has to act in the draw of a
    // single geometry and not just in the scene traversal.
    first->Draw(&renderer, false);
    EXPECT_TRUE(renderer.calls.empty());
    renderer.SetDrawFilter(nullptr);
    deferredSeen = nullptr;
}

TEST_F(RendererDrawPathTest, DrawSceneCullsAndDrawsWithTheCamera)
{
    // A null root: only the statistics section.
    renderer.DrawScene(nullptr);
    EXPECT_TRUE(renderer.calls.empty());

    Pointer<Node> root(new Node(2, 1));
    Pointer<TriMesh> near = MakeTriangle(false);
    Pointer<TriMesh> far = MakeTriangle(false);
    // At x = 500 this mesh lies outside the camera's box of 100, while the other stays at the
    // origin, so one draw of two remains.
    far->local.SetTranslate(Vector3f(500.0f, 0.0f, 0.0f));
    root->AttachChild(near);
    root->AttachChild(far);
    root->UpdateTransformsAndBounds(0.0, true);
    Pointer<BoxCamera> camera(new BoxCamera(100.0f));
    renderer.SetCamera(camera);
    renderer.calls.clear();
    renderer.DrawScene(root);
    EXPECT_EQ(Count(renderer.calls, "DrawElements"), 1);

    // Without a camera nothing is drawn.
    renderer.EndScene();
    renderer.calls.clear();
    renderer.DrawScene(root);
    EXPECT_EQ(renderer.calls, std::vector<std::string>{});
}

TEST_F(RendererDrawPathTest, StateCachePassesEachStateOnce)
{
    Pointer<Node> root(new Node(4, 1));
    Pointer<AlphaState> shared(new AlphaState);
    Pointer<DitherState> dither(new DitherState);
    // Set on the root, this state reaches the first two meshes through the update below. The third
    // mesh has an alpha state of its own, which wins over the inherited one.
    root->SetGlobalState(shared);
    Pointer<TriMesh> a = MakeTriangle(false);
    Pointer<TriMesh> b = MakeTriangle(false);
    Pointer<TriMesh> other = MakeTriangle(false);
    Pointer<AlphaState> own(new AlphaState);
    other->SetGlobalState(own);
    a->SetGlobalState(dither);
    root->AttachChild(a);
    root->AttachChild(b);
    root->AttachChild(other);
    // Must come after the states are set and the children attached, as it hands the root's state
    // down to them.
    root->UpdateRenderStateStacks(nullptr, nullptr);

    a->Draw(&renderer, false);
    b->Draw(&renderer, false);
    EXPECT_EQ(Count(renderer.calls, "SetAlphaState"), 1);
    EXPECT_EQ(Count(renderer.calls, "SetAlphaState(" + P(shared.Get()) + ")"), 1);
    // Dither is not allowed by default.
    EXPECT_EQ(Count(renderer.calls, "SetDitherState"), 0);

    renderer.calls.clear();
    // Drawing in this order makes the cache switch twice: the mesh's own state replaces the shared
    // one, and then the shared one counts as new and is passed again.
    other->Draw(&renderer, false);
    a->Draw(&renderer, false);
    EXPECT_EQ(renderer.calls[0], "SetAlphaState(" + P(own.Get()) + ")");
    EXPECT_EQ(Count(renderer.calls, "SetAlphaState(" + P(shared.Get()) + ")"), 1);

    // A state changed in place is not passed again; with the byte set the
    // dither state is.
    renderer.calls.clear();
    // The cache goes by the pointer and not by the contents, so whoever edits a state in place
    // cannot count on the renderer passing it on.
    shared->blendEnabled = !shared->blendEnabled;
    // The dither state was on this mesh during the earlier draws as well. A kind that is held back
    // does not enter the cache, so setting the byte is enough to have it passed now.
    renderer.AllowByte(GlobalState::Dither) = 1;
    a->Draw(&renderer, false);
    EXPECT_EQ(Count(renderer.calls, "SetAlphaState"), 0);
    EXPECT_EQ(Count(renderer.calls, "SetDitherState(" + P(dither.Get()) + ")"), 1);
}

TEST_F(RendererDrawPathTest, EmptyStateSlotReadsAsTheDefaultAndShadowIsNeverPassed)
{
    Pointer<TriMesh> mesh = MakeTriangle(false);
    // No stack update has run on this mesh, so its slots are still null. Several tests here draw
    // such meshes and rely on null being read as the default.
    for (int kind = 0; kind < GlobalState::KindCount; ++kind)
        ASSERT_EQ(mesh->GetStateSlot(kind), nullptr);
    GlobalState* slots[GlobalState::KindCount] = {};
    // Even a filled shadow slot adds no line: the log must hold the nine default calls and nothing
    // else.
    slots[GlobalState::Shadow] = GlobalState::GetDefault(GlobalState::Shadow);
    renderer.SetGlobalStates(slots);
    EXPECT_EQ(renderer.calls, DefaultStateCalls(true));
}

TEST_F(RendererDrawPathTest, CachedStateIsHeldUntilAnotherReplacesIt)
{
    // Held by the cache, a state passed last cannot be freed and its address
    // taken by a new state that would then be skipped.
    Pointer<AlphaState> first(new AlphaState);
    Pointer<AlphaState> second(new AlphaState);
    // These are raw pointers that take no reference, so the counts below reflect the test's own
    // pointer and the cache.
    GlobalState* slots[GlobalState::KindCount] = {};
    slots[GlobalState::Alpha] = first;
    renderer.SetGlobalStates(slots);
    // One reference belongs to the test and one to the cache.
    EXPECT_EQ(first->GetReferences(), 2);
    slots[GlobalState::Alpha] = second;
    renderer.SetGlobalStates(slots);
    // Replacing the state gives back the cache's hold: the first falls from 2 to 1 while the
    // second rises to 2.
    EXPECT_EQ(first->GetReferences(), 1);
    EXPECT_EQ(second->GetReferences(), 2);
}

TEST_F(RendererDrawPathTest, TextureUnitsAreBoundedPerEffectAndNodeTexturesFollow)
{
    struct Case
    {
        int units;
        int own;
        int node;
        std::vector<std::string> expected; // "unit,index,E" or "unit,index,N"
    };
    // The geometry's textures take the first units, and the node's continue at the next unit while
    // their index starts again at 0. The limit counts per effect: with 1 unit and two textures
    // each, the geometry gets unit 0 and the node still gets one texture, on unit 1.
    const Case cases[] = {
        {2, 3, 0, {"0,0,E", "1,1,E"}},
        {4, 1, 2, {"0,0,E", "1,0,N", "2,1,N"}},
        {1, 2, 2, {"0,0,E", "1,0,N"}},
        {2, 0, 3, {"0,0,N", "1,1,N"}},
        {0, 2, 2, {}},
    };
    for (const Case& c : cases)
    {
        Pointer<Node> node(new Node);
        Pointer<TriMesh> mesh = MakeTriangle(false);
        Pointer<Effect> own = MakeEffect(c.own);
        Pointer<Effect> nodeEffect = MakeEffect(c.node);
        // With its default draw function a node's effect draws nothing, so the effect is given
        // DrawBumpMap, and the recorder's switch below has that call draw the node.
        nodeEffect->SetDrawFunction(&Renderer::DrawBumpMap);
        mesh->SetActiveEffect(own);
        node->AttachChild(mesh);
        node->SetActiveEffect(nodeEffect);
        node->UpdateTransformsAndBounds(0.0, true);
        Pointer<BoxCamera> camera(new BoxCamera(100.0f));

        RecordingRenderer recorder;
        recorder.SetMaxima(8, c.units);
        recorder.bumpMapDrawsNode = true;
        recorder.SetCamera(camera);
        recorder.DrawScene(node);
        EXPECT_EQ(node->GetActiveEffect(), nodeEffect.Get());
        // The node's effect is current only while its node is drawn; left set, it would add its
        // textures to later geometries.
        EXPECT_EQ(recorder.GetCurrentNodeEffect(), nullptr);

        std::vector<std::string> enabled;
        std::vector<std::string> disabled;
        for (const std::string& call : recorder.calls)
        {
            // Tries each logged call against both prefixes. The bracket belongs to the prefix, so
            // a call such as EnableTexture2 is not taken in.
            for (auto [prefix, list] :
                 {std::pair{"EnableTexture(", &enabled}, std::pair{"DisableTexture(", &disabled}})
            {
                const std::string p = prefix;
                if (call.compare(0, p.size(), p) != 0)
                    continue;
                // Cuts off the prefix and the closing bracket, so unit, index and pointer remain.
                // The pointer after the last comma is then replaced by a letter: unit 1, index 0
                // and the node's effect become 1,0,N. An unknown pointer becomes a question mark,
                // which matches no expected entry.
                std::string arguments = call.substr(p.size(), call.size() - p.size() - 1);
                const std::string ownText = P(own.Get());
                const std::string nodeText = P(nodeEffect.Get());
                const std::size_t at = arguments.rfind(',');
                const std::string who = arguments.substr(at + 1);
                arguments = arguments.substr(0, at + 1) + (who == ownText    ? "E"
                                                           : who == nodeText ? "N"
                                                                             : "?");
                list->push_back(arguments);
            }
        }
        EXPECT_EQ(enabled, c.expected) << c.units << " units, " << c.own << " + " << c.node;
        // The same list serves both directions, because textures are disabled in the order they
        // were enabled in.
        EXPECT_EQ(disabled, c.expected) << c.units << " units, " << c.own << " + " << c.node;
    }
}

TEST_F(RendererDrawPathTest, EffectOnANodeWithAGeometryDrawFunctionDrawsNothing)
{
    // DrawPrimitive and DrawShader have no geometry to draw when a node's
    // effect names them.
    Pointer<Node> node(new Node);
    node->AttachChild(MakeTriangle(false));
    Pointer<BoxCamera> camera(new BoxCamera(100.0f));
    renderer.SetCamera(camera);
    // Both effects are created before the first pass begins. The casts give the list a common
    // element type.
    for (Effect* effect : {static_cast<Effect*>(new Effect), static_cast<Effect*>(new ShaderEffect)})
    {
        node->SetActiveEffect(effect);
        renderer.calls.clear();
        renderer.DrawNode(node);
        EXPECT_TRUE(renderer.calls.empty());
        // The shader path changes this byte around its draw, so giving up without a geometry must
        // not leave it at 0 for later draws.
        EXPECT_EQ(renderer.AllowsStateKind(GlobalState::Fog), 1);
    }
}

// --- Shader constant sources -------------------------------------------------

class ShaderConstantTest : public RendererDrawPathTest
{
protected:
    void SetUp() override
    {
        // Runs first because it installs the scene factories and sets the maxima before the
        // objects below are made.
        RendererDrawPathTest::SetUp();
        camera = new BoxCamera(100.0f);
        // Right +X, up +Z, direction -Y.
        camera->world.SetRotate(Matrix3f(1, 0, 0, 0, 0, -1, 0, 1, 0));
        camera->world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        renderer.SetCamera(camera);

        mesh = MakeTriangle(false);
        fog = new FogState;
        fog->color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
        fog->start = 5.0f;
        fog->end = 50.0f;
        fog->density = 0.5f;
        fog->enabled = true;
        material = new MaterialState;
        // The sixteen components run from 1 to 16 without repeating, so a swapped colour or
        // channel shows up in the comparison.
        material->emissive = ColorRGBA(1, 2, 3, 4);
        material->ambient = ColorRGBA(5, 6, 7, 8);
        material->diffuse = ColorRGBA(9, 10, 11, 12);
        material->specular = ColorRGBA(13, 14, 15, 16);
        material->shininess = 20.0f;
        mesh->SetGlobalState(fog);
        mesh->SetGlobalState(material);

        spot = new Light(Light::Spot);
        spot->SetLocation(Vector3f(7.0f, 8.0f, 9.0f));
        // The first vector is the direction, which source 16 is expected to read back.
        spot->SetAxes(Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1));
        spot->SetAmbient(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        spot->SetDiffuse(ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
        spot->SetSpecular(ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f));
        spot->SetAngle(0.5f);
        spot->SetExponent(3.0f);
        spot->SetAttenuation(2.0f, 0.25f, 0.125f);
        spot->SetIntensity(0.75f);
        off = new Light(Light::Point);
        off->SetOn(false);
        off->SetAmbient(ColorRGBA(0.9f, 0.9f, 0.9f, 1.0f));
        mesh->AttachLight(off);
        mesh->AttachLight(spot);
        mesh->UpdateRenderStateStacks(nullptr, nullptr);
        // A draw would normally set this. The sources are called outside a draw here, and those
        // for states and lights read from the current geometry.
        renderer.SetCurrentGeometry(mesh);
    }

    // The mesh is a member of this class and is destroyed before the renderer in the base class,
    // so the renderer must drop its pointer first.
    void TearDown() override { renderer.SetCurrentGeometry(nullptr); }

    // Runs source k into four sentinel values.
    std::vector<float> Run(int k, int option)
    {
        // No expected result contains -9, so a component that a source did not write can be
        // recognised.
        float result[4] = {-9.0f, -9.0f, -9.0f, -9.0f};
        const Renderer::ConstantSource source = Renderer::ConstantSources[k];
        (renderer.*source)(option, result);
        return std::vector<float>(result, result + 4);
    }

    Pointer<BoxCamera> camera;
    Pointer<TriMesh> mesh;
    Pointer<FogState> fog;
    Pointer<MaterialState> material;
    Pointer<Light> spot;
    Pointer<Light> off;
};

TEST_F(ShaderConstantTest, BaseSourcesReadCameraStatesAndLights)
{
    ASSERT_EQ(mesh->GetGatheredLightCount(), 2);
    // The order in which lights are gathered is not assumed. With two lights, s is the index of
    // the spot light and 1 - s that of the light that is off.
    const int s = mesh->GetGatheredLight(0) == spot.Get() ? 0 : 1;
    const int o = 1 - s;
    // Source 20 gives the angle, its cosine, its sine and the exponent. The vectors are compared
    // exactly, so these values are computed in float.
    const float c = std::cos(0.5f);
    const float n = std::sin(0.5f);
    using V = std::vector<float>;
    struct Case
    {
        int k;
        int option;
        V expected;
    };
    // For source 5, option 2 reverses the camera's direction, turning (0, -1, 0) into (0, 1, 0);
    // for sources 15 to 21 the option is the light index. Positions end in 1 and directions in 0.
    // A light that is off reads as black with alpha 1, even though its ambient colour was set to
    // 0.9.
    const Case cases[] = {
        {4, 0, {1, 2, 3, 1}},
        {5, 0, {0, -1, 0, 0}},
        {5, 2, {0, 1, 0, 0}},
        {6, 0, {0, 0, 1, 0}},
        {7, 0, {1, 0, 0, 0}},
        {8, 0, {0.1f, 0.2f, 0.3f, 0.4f}},
        {9, 0, {5, 50, 0.5f, 1}},
        {10, 0, {1, 2, 3, 4}},
        {11, 0, {5, 6, 7, 8}},
        {12, 0, {9, 10, 11, 12}},
        {13, 0, {13, 14, 15, 16}},
        {14, 0, {20, 0, 0, 0}},
        {15, s, {7, 8, 9, 1}},
        {16, s, {0, -1, 0, 0}},
        {17, s, {0.5f, 0.5f, 0.5f, 1}},
        {18, s, {0.6f, 0.6f, 0.6f, 1}},
        {19, s, {0.7f, 0.7f, 0.7f, 1}},
        {17, o, {0, 0, 0, 1}}, // a light that is off
        {18, o, {0, 0, 0, 1}},
        {20, s, {0.5f, c, n, 3}},
        {21, s, {2, 0.25f, 0.125f, 0.75f}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Run(test.k, test.option), test.expected)
            << "source " << test.k << " option " << test.option;

    // Source 9 gives start, end and density, with the enabled flag as a number in the fourth
    // place. The state is read through its pointer, so the change shows without another stack
    // update.
    fog->enabled = false;
    EXPECT_EQ(Run(9, 0), (V{5, 50, 0.5f, 0}));
}

TEST_F(ShaderConstantTest, LightIndexOutsideTheLightsLeavesTheResult)
{
    const std::vector<float> untouched(4, -9.0f);
    for (int k = 15; k <= 21; ++k)
    {
        // Two lights are gathered, so 2 is the first index past the end, and -1 tests the lower
        // bound.
        for (int option : {2, 3, -1})
            EXPECT_EQ(Run(k, option), untouched) << "source " << k << " option " << option;
    }
    // Without a current geometry there are no lights, states or anything to read.
    renderer.SetCurrentGeometry(nullptr);
    // Starts at 8 because sources 4 to 7 read the camera, which is still set.
    for (int k = 8; k <= 21; ++k)
        EXPECT_EQ(Run(k, 0), untouched) << "source " << k;
}

TEST_F(ShaderConstantTest, MatrixSourcesAreTheBackEnds)
{
    // Entry k must name the function behind source k, as the loop uses one index for both.
    const char* names[] = {"GetModelMatrixConstant", "GetProjectionMatrixConstant",
                           "GetModelViewMatrixConstant", "GetModelViewProjectionMatrixConstant"};
    float result[4] = {};
    for (int k = 0; k < 4; ++k)
    {
        renderer.calls.clear();
        // Options 1 to 4 are passed here, so the logged line proves that both the option and the
        // result pointer arrive unchanged; source 0 logs GetModelMatrixConstant with option 1.
        const Renderer::ConstantSource source = Renderer::ConstantSources[k];
        (renderer.*source)(k + 1, result);
        EXPECT_EQ(renderer.calls, std::vector<std::string>{std::string(names[k]) + "(" +
                                                           std::to_string(k + 1) + "," + P(result) + ")"});
    }
}

} // namespace
