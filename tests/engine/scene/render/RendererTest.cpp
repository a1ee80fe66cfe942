/*
 * Checks the renderer base class through a recording subclass that notes each tested operation as
 * text, so no graphics back end is needed. Plain tests cover default state, stored state, the
 * statistics timer and the removal of resource bindings on destruction. The render target tests
 * share a fixture that points two global hooks at functions which build and delete simple targets
 * and log what they were given. A test selects a texture on the renderer, asks it to create or
 * destroy a target, then compares the hook log, the texture's slot index and the renderer's target
 * list.
 */
#include "engine/scene/RecordingRenderer.h"

#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/render/RenderTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

using namespace Fm3;

namespace
{

// Adds nothing to its base except the inherited constructors, so the create hook can build a
// target without a back end.
class TestTarget : public RenderTarget
{
public:
    using RenderTarget::RenderTarget;
};

// What the create hook was called with, and the targets it made.
struct HookLog
{
    // One entry is added per call of the create hook, including calls that are then refused, so an
    // empty list proves the renderer gave up before reaching the hook.
    std::vector<RendererSettings> settings;
    std::vector<int> widths, heights;
    // These pointers are already deleted when a test sees them. They may be counted or compared
    // but not dereferenced.
    std::vector<RenderTarget*> destroyed;
    bool refuse = false;
};
// The hooks are plain functions with no parameter for test data, so they reach the running test's
// log through this global. It is null outside a fixture test, and both hooks dereference it
// without a check.
HookLog* hookLog = nullptr;

RenderTarget* CreateTestTarget(const RendererSettings& settings, int width, int height, Renderer* renderer)
{
    hookLog->settings.push_back(settings);
    hookLog->widths.push_back(width);
    hookLog->heights.push_back(height);
    // The request is logged before this point, so a refused creation still shows up in the log.
    // The null result plays the part of a back end that fails to make a target.
    if (hookLog->refuse)
        return nullptr;
    return new TestTarget(settings, renderer, nullptr, width, height);
}

void DestroyTestTarget(RenderTarget* target)
{
    hookLog->destroyed.push_back(target);
    delete target;
}

// Installs the test hooks for one test and removes them afterwards.
class RenderTargetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the hooks are installed, because either hook would otherwise write through a
        // null pointer.
        hookLog = &log;
        RenderTargetCreateHook = CreateTestTarget;
        RenderTargetDestroyHook = DestroyTestTarget;
    }
    // Runs after the test body has returned, so renderers local to a test are destroyed while the
    // hooks and the log are still in place.
    void TearDown() override
    {
        RenderTargetCreateHook = nullptr;
        RenderTargetDestroyHook = nullptr;
        hookLog = nullptr;
    }

    // An RGBA texture that can be drawn into.
    static void MakeDrawable(Texture& texture, int width = 256, int height = 128)
    {
        // The last two arguments are what separates this texture from the one that
        // CreateRenderTarget turns down in the refusal test, which passes 0, 0.
        texture.SetRenderTargetFormat(width, height, 1, 1);
    }

    // GoogleTest builds a new fixture object for each test, so the log starts empty and refuse
    // starts false.
    HookLog log;
};

} // namespace

TEST(RendererTest, KindIsThreeUntilABackEndSetsIt)
{
    // The recording renderer is no back end: it leaves the kind alone.
    EXPECT_EQ(CurrentRendererKind, 3);
    RecordingRenderer renderer;
    EXPECT_EQ(CurrentRendererKind, 3);
}

TEST(RendererTest, ConstructionDefaults)
{
    RendererSettings settings;
    // Gives the ten settings distinct values, 100 to 109, so a dropped or swapped element fails
    // the comparison below.
    for (int i = 0; i < 10; ++i)
        settings.value[i] = 100 + i;
    RecordingRenderer renderer(settings, 800, 600);

    EXPECT_EQ(renderer.GetWidth(), 800);
    EXPECT_EQ(renderer.GetHeight(), 600);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(renderer.GetSettings().value[i], 100 + i);
    EXPECT_EQ(renderer.GetBackgroundColor().r, 1.0f);
    EXPECT_EQ(renderer.GetBackgroundColor().g, 1.0f);
    EXPECT_EQ(renderer.GetBackgroundColor().b, 1.0f);
    EXPECT_EQ(renderer.GetCamera(), nullptr);
    EXPECT_EQ(renderer.IsDeviceReady(), 0);
    EXPECT_EQ(renderer.GetMaxLights(), 0);
    EXPECT_EQ(renderer.GetMaxTextureUnits(), 0);
    EXPECT_EQ(renderer.GetRenderTargetTexture(), nullptr);
    EXPECT_EQ(renderer.GetTextureManager(), nullptr);

    // Enable bytes: every state kind allowed except dither; shaders on;
    // reverse culling and fullscreen off.
    EXPECT_EQ(renderer.AllowsGlobalStates(), 1);
    const std::uint8_t kinds[10] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    for (int kind = 0; kind < 10; ++kind)
        EXPECT_EQ(renderer.AllowsStateKind(kind), kinds[kind]) << "kind " << kind;
    // Kinds run from 0 to 9, so 10 is the first value out of range and must be answered with 0.
    EXPECT_EQ(renderer.AllowsStateKind(10), 0);
    EXPECT_EQ(renderer.AllowsLighting(), 1);
    EXPECT_EQ(renderer.AllowsNormals(), 1);
    EXPECT_EQ(renderer.AllowsColors(), 1);
    EXPECT_EQ(renderer.AllowsTextures(), 1);
    EXPECT_EQ(renderer.UsesWorldTransformation(), 1);
    EXPECT_EQ(renderer.AreShadersEnabled(), 1);
    EXPECT_EQ(renderer.IsReverseCulling(), 0);
    EXPECT_EQ(renderer.IsFullscreen(), 0);

    renderer.SetShadersEnabled(false);
    EXPECT_EQ(renderer.AreShadersEnabled(), 0);
}

TEST(RendererTest, StatisticsTimerLivesUnderTheRootWithTheRenderer)
{
    Statistics* timer = nullptr;
    {
        RecordingRenderer renderer;
        timer = renderer.GetStatisticsTimer();
        // An ASSERT rather than an EXPECT, since the next line dereferences the root.
        ASSERT_NE(GetStatisticsRoot(), nullptr);
        EXPECT_EQ(GetStatisticsRoot()->FindChild("Renderer"), timer);
    }
    // The root outlives the renderer, but the renderer's timer must have been taken out of it.
    EXPECT_EQ(GetStatisticsRoot()->FindChild("Renderer"), nullptr);
}

TEST(RendererTest, BaseOperationsStoreTheirState)
{
    RecordingRenderer renderer;
    // Any non-null address will do, as the test only compares it. No Camera exists there, so
    // nothing on this path may dereference it.
    Camera* camera = reinterpret_cast<Camera*>(&renderer);

    EXPECT_TRUE(renderer.SetCamera(camera));
    EXPECT_EQ(renderer.GetCamera(), camera);
    renderer.EndScene();
    EXPECT_EQ(renderer.GetCamera(), nullptr);

    // The return value is the new state: true after the first toggle, false after the second,
    // which leaves fullscreen off again.
    EXPECT_TRUE(renderer.ToggleFullscreen());
    EXPECT_FALSE(renderer.ToggleFullscreen());
    EXPECT_EQ(renderer.IsFullscreen(), 0);

    renderer.SetSize(320, 200);
    EXPECT_EQ(renderer.GetWidth(), 320);
    EXPECT_EQ(renderer.GetHeight(), 200);

    // These fractions are exact in binary, so the equality check and the recorded text need no
    // tolerance.
    renderer.SetBackgroundColor(ColorRGB(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(renderer.GetBackgroundColor().g, 0.5f);

    // Names() gives the calls without their arguments, while calls holds the full text in the same
    // order. The getters used above leave no entry.
    const std::vector<std::string> expected = {"SetCamera",        "EndScene", "ToggleFullscreen",
                                               "ToggleFullscreen", "SetSize",  "SetBackgroundColor"};
    EXPECT_EQ(renderer.Names(), expected);
    EXPECT_EQ(renderer.calls[4], "SetSize(320,200)");
    EXPECT_EQ(renderer.calls[5], "SetBackgroundColor(0.25,0.5,0.75)");
}

TEST(RendererTest, DestructionRemovesItsBindingsFromEveryResourceSet)
{
    // Two arrays of each class the renderer keeps, each bound on two
    // renderers; destroying one renderer leaves only the other's bindings.
    RecordingRenderer keeper;
    // Held by pointer so that it can be destroyed in the middle of the test while the keeper lives
    // on.
    auto doomed = std::make_unique<RecordingRenderer>();
    const std::uint32_t doomedId = 11, keeperId = 22;
    std::vector<Pointer<SceneObject>> arrays;
    std::vector<RendererBindingArray*> bindingLists;
    // Ties an array to both renderers from both sides: a binding in the array's own list and an
    // entry in each renderer's set. The set is chosen by the array's class, deduced from the
    // argument, so one lambda serves all six classes.
    auto bind = [&](auto* array)
    {
        using A = std::remove_pointer_t<decltype(array)>;
        arrays.emplace_back(array);
        array->GetRendererBindings().Add(new RendererBinding(doomed.get(), nullptr, 4, &doomedId));
        array->GetRendererBindings().Add(new RendererBinding(&keeper, nullptr, 4, &keeperId));
        doomed->GetResourceSet<A>().Insert(array);
        keeper.GetResourceSet<A>().Insert(array);
        bindingLists.push_back(&array->GetRendererBindings());
    };
    for (int copy = 0; copy < 2; ++copy)
    {
        bind(new ColorRGBAArray);
        bind(new ColorRGBArray);
        bind(new IntArray);
        bind(new Vector2fArray);
        bind(new Vector3fArray);
        bind(new Vector4fArray);
    }
    // Keeps the address for the lookup below, where it serves only as a search key once the
    // renderer is gone.
    Renderer* gone = doomed.get();
    doomed.reset();

    for (RendererBindingArray* bindings : bindingLists)
    {
        EXPECT_EQ(bindings->GetQuantity(), 1);
        EXPECT_EQ(bindings->Find(gone), nullptr);
        // Starts at 0 so that reading 22 afterwards proves the keeper's id was really copied out.
        // The 4 is the size of the id in bytes.
        std::uint32_t id = 0;
        EXPECT_TRUE(bindings->GetResourceId(&keeper, 4, &id));
        EXPECT_EQ(id, keeperId);
    }
    // The survivor's sets are untouched.
    EXPECT_EQ(keeper.GetResourceSet<ColorRGBAArray>().GetQuantity(), 2);
    EXPECT_EQ(keeper.GetResourceSet<ColorRGBArray>().GetQuantity(), 2);
    EXPECT_EQ(keeper.GetResourceSet<IntArray>().GetQuantity(), 2);
    EXPECT_EQ(keeper.GetResourceSet<Vector2fArray>().GetQuantity(), 2);
    EXPECT_EQ(keeper.GetResourceSet<Vector3fArray>().GetQuantity(), 2);
    EXPECT_EQ(keeper.GetResourceSet<Vector4fArray>().GetQuantity(), 2);
    // The arrays go before the keeper, which records their releases; its
    // sets are emptied so that its destruction does not walk them.
    arrays.clear();
    keeper.GetResourceSet<ColorRGBAArray>().RemoveAll();
    keeper.GetResourceSet<ColorRGBArray>().RemoveAll();
    keeper.GetResourceSet<IntArray>().RemoveAll();
    keeper.GetResourceSet<Vector2fArray>().RemoveAll();
    keeper.GetResourceSet<Vector3fArray>().RemoveAll();
    keeper.GetResourceSet<Vector4fArray>().RemoveAll();
}

TEST_F(RenderTargetTest, CreateBuildsTargetSettingsFromTheTexture)
{
    // Filters 0 and 1 must give 2 in the sixth setting, while 2 and 5 must give 1. The other nine
    // settings do not depend on the filter.
    struct Case
    {
        int filter;
        int expectedValue5;
    } cases[] = {{0, 2}, {1, 2}, {2, 1}, {5, 1}};
    for (const Case& c : cases)
    {
        // A fresh renderer for each case makes every target land in slot 0. The log is shared by
        // all cases, which is why the checks read its last entry.
        RecordingRenderer renderer;
        Texture texture;
        MakeDrawable(texture, 64, 32);
        texture.SetMinificationFilter(c.filter);
        renderer.SetRenderTargetTexture(&texture);
        ASSERT_TRUE(renderer.CreateRenderTarget()) << "filter " << c.filter;
        const RendererSettings& s = log.settings.back();
        const std::int32_t expected[10] = {0, 3, 0, 1, 0, c.expectedValue5, 0, 0, 0, 0};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(s.value[i], expected[i]) << "filter " << c.filter << " value " << i;
        EXPECT_EQ(log.widths.back(), 64);
        EXPECT_EQ(log.heights.back(), 32);
        EXPECT_EQ(texture.GetRenderTargetIndex(), 0);
        // The texture is declared after the renderer and so dies first; the target is released
        // here while both still exist.
        renderer.DestroyRenderTarget();
    }
}

TEST_F(RenderTargetTest, CreateRefusesWithoutRgbaOrTarget)
{
    RecordingRenderer renderer;
    EXPECT_FALSE(renderer.CreateRenderTarget()); // no texture set

    Texture rgb;
    rgb.SetRenderTargetFormat(64, 64, 0, 0);
    renderer.SetRenderTargetTexture(&rgb);
    EXPECT_FALSE(renderer.CreateRenderTarget());
    EXPECT_TRUE(log.settings.empty()); // refused before asking the back end

    Texture rgba;
    MakeDrawable(rgba);
    renderer.SetRenderTargetTexture(&rgba);
    log.refuse = true;
    EXPECT_FALSE(renderer.CreateRenderTarget());
    // A failed creation must leave no trace: the texture keeps index -1 and the target list does
    // not grow by an empty slot.
    EXPECT_EQ(rgba.GetRenderTargetIndex(), -1);
    EXPECT_EQ(renderer.GetRenderTargets().GetQuantity(), 0);

    // A renderer whose back end installs no hooks makes no targets.
    log.refuse = false;
    // With refuse cleared and the drawable texture still selected, the missing hook is the only
    // reason left for creation to fail.
    RenderTargetCreateHook = nullptr;
    EXPECT_FALSE(renderer.CreateRenderTarget());
    EXPECT_EQ(renderer.GetRenderTargets().GetQuantity(), 0);
}

TEST_F(RenderTargetTest, FreedSlotIsReusedAndUnboundTextureDestroysNothing)
{
    RecordingRenderer renderer;
    Texture first, second, third;
    MakeDrawable(first);
    MakeDrawable(second);
    MakeDrawable(third);

    renderer.SetRenderTargetTexture(&first);
    ASSERT_TRUE(renderer.CreateRenderTarget());
    renderer.SetRenderTargetTexture(&second);
    ASSERT_TRUE(renderer.CreateRenderTarget());
    EXPECT_EQ(first.GetRenderTargetIndex(), 0);
    EXPECT_EQ(second.GetRenderTargetIndex(), 1);
    // Remembered to show later that reusing slot 0 leaves slot 1 alone.
    RenderTarget* secondTarget = renderer.GetRenderTargets()[1];

    // A texture without a target (index -1) must not free slot 0, which
    // belongs to the first texture.
    renderer.SetRenderTargetTexture(&third);
    renderer.DestroyRenderTarget();
    EXPECT_TRUE(log.destroyed.empty());
    EXPECT_NE(renderer.GetRenderTargets()[0], nullptr);

    renderer.SetRenderTargetTexture(&first);
    renderer.DestroyRenderTarget();
    ASSERT_EQ(log.destroyed.size(), 1u);
    EXPECT_EQ(first.GetRenderTargetIndex(), -1);
    // The slot is emptied, not removed, so the second texture's index 1 stays valid.
    EXPECT_EQ(renderer.GetRenderTargets()[0], nullptr);

    // Destroying again does nothing: the texture no longer names a target.
    renderer.DestroyRenderTarget();
    EXPECT_EQ(log.destroyed.size(), 1u);

    renderer.SetRenderTargetTexture(&third);
    ASSERT_TRUE(renderer.CreateRenderTarget());
    // The third texture takes the empty slot 0 instead of a new slot 2, so the list still has two
    // entries.
    EXPECT_EQ(third.GetRenderTargetIndex(), 0);
    EXPECT_EQ(renderer.GetRenderTargets().GetQuantity(), 2);
    EXPECT_EQ(renderer.GetRenderTargets()[1], secondTarget);

    for (Texture* texture : {&second, &third})
    {
        renderer.SetRenderTargetTexture(texture);
        renderer.DestroyRenderTarget();
    }
    // One target destroyed earlier plus the two from this loop.
    EXPECT_EQ(log.destroyed.size(), 3u);
}

TEST(RecordingRendererTest, RecordsArgumentsOfEveryKind)
{
    RecordingRenderer renderer;
    renderer.ClearBuffers(1, 2, 3, 4);
    renderer.ClearBuffers();
    renderer.LoadFont("Arial", 12, true, false);
    // A null pointer is recorded as the word null, just as strings are recorded in quotes and
    // booleans as true or false.
    renderer.EnableTexture(2, 0, nullptr);
    EXPECT_FALSE(renderer.SelectFont(5));
    const std::vector<std::string> expected = {"ClearBuffers(1,2,3,4)", "ClearBuffers()",
                                               "LoadFont(\"Arial\",12,true,false)", "EnableTexture(2,0,null)",
                                               "SelectFont(5)"};
    EXPECT_EQ(renderer.calls, expected);
}
