/*
 * Checks effects and shaders against a RecordingRenderer, which notes calls and deferred objects
 * that the tests can read back. The shadow tests give Leaf geometries a shadow state, then ask the
 * effect directly, or through the renderer's draw filter, whether each one may be drawn. Both need
 * a default ShadowState in place first, because a Leaf with an empty slot is judged by that
 * default. The remaining tests cover what a clone shares, which constant takes a blend factor, and
 * what a dying shader tells its renderers.
 */
#include "engine/scene/RecordingRenderer.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexBlendingShader.h"
#include "engine/scene/shader/VertexShader.h"
#include "engine/scene/state/ShadowState.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

using namespace Fm3;

// A geometry whose shadow slot the test fills as the render-state update
// would.
class Leaf : public Geometry
{
public:
    // Builds fresh stacks on each call, so nothing from an earlier state is left over. With null
    // the shadow stack stays empty and the gather falls back on the default state.
    void SetShadowSlot(GlobalState* state)
    {
        GlobalStateStack stacks[GlobalState::KindCount];
        LightStack lights;
        if (state)
            stacks[GlobalState::Shadow].Push(state);
        GatherRenderStates(stacks, &lights);
    }
};

TEST(EffectsTest, ShaderEffectsDrawWithDrawShaderAndCloneTheirPrograms)
{
    Pointer<ShaderEffect> effect(new ShaderEffect);
    EXPECT_TRUE(effect->GetDrawFunction() == &Renderer::DrawShader);
    Pointer<VertexShader> vertex(new VertexShader);
    Pointer<PixelShader> pixel(new PixelShader);
    effect->SetVertexShader(vertex);
    effect->SetPixelShader(pixel);
    Pointer<Effect> copy(effect->Clone());
    // Stops the test here on a wrong type, because the static casts below would otherwise be
    // undefined.
    ASSERT_TRUE(copy->IsKindOf(ShaderEffect::ClassType()));
    // The clone shares the program objects: the pointers are equal, not just the contents.
    EXPECT_EQ(static_cast<ShaderEffect*>(copy.Get())->GetVertexShader(), vertex.Get());
    EXPECT_EQ(static_cast<ShaderEffect*>(copy.Get())->GetPixelShader(), pixel.Get());
    EXPECT_TRUE(copy->GetDrawFunction() == &Renderer::DrawShader);
}

// Only a geometry without a shadow in pass state 0 is turned away. The same notCasting leaf is
// refused at 0 and accepted at 2.
TEST(EffectsTest, ShadowMapEffectLeavesOutGeometryThatCastsNoShadowWhileCasting)
{
    ShadowState::InitializeFactory();
    // Another test in the same process may already have registered the default, so it is entered
    // only when missing.
    if (!GlobalState::GetDefault(GlobalState::Shadow))
        DefaultStateRegistration<ShadowState>::Initialize();
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);
    Pointer<Leaf> leaf(new Leaf);
    Pointer<ShadowState> casting(new ShadowState);
    casting->castsShadow = true;
    Pointer<ShadowState> notCasting(new ShadowState);

    struct Case
    {
        ShadowState* state;
        std::int32_t passState;
        bool accepted;
    };
    const Case cases[] = {{casting, 0, true},
                          {notCasting, 0, false},
                          {notCasting, 2, true},
                          {nullptr, 0, false}, // the default state casts none
                          {nullptr, 2, true},
                          {casting, 2, true}};
    for (const Case& c : cases)
    {
        leaf->SetShadowSlot(c.state);
        effect->SetPassState(c.passState);
        EXPECT_EQ(effect->AcceptsGeometry(leaf), c.accepted) << c.passState;
    }
    // No geometry at all takes part too.
    effect->SetPassState(0);
    EXPECT_TRUE(effect->AcceptsGeometry(nullptr));
    // The plain effect accepts everything.
    EXPECT_TRUE(Effect().AcceptsGeometry(leaf));
}

// Makes the renderer's deferred path active without drawing, leaving the list of deferred objects
// as the only result.
void DeferNothing(Renderer*)
{
}

TEST(EffectsTest, ShadowMapPassLeavesOutNonCastersUntilTheMapIsComplete)
{
    ShadowState::InitializeFactory();
    if (!GlobalState::GetDefault(GlobalState::Shadow))
        DefaultStateRegistration<ShadowState>::Initialize();
    Pointer<ShadowState> casting(new ShadowState);
    casting->castsShadow = true;
    Pointer<Leaf> caster(new Leaf), other(new Leaf);
    caster->SetShadowSlot(casting);
    // An empty slot means the default state, which casts no shadow, so this leaf is the one to be
    // filtered out.
    other->SetShadowSlot(nullptr);
    Pointer<ShadowMapEffect> effect(new ShadowMapEffect);

    // The renderer's draw filter for the time of the pass; the deferred
    // record counts the geometry that got through it.
    RecordingRenderer renderer;
    renderer.SetDeferredDraw(&DeferNothing);
    renderer.SetDrawFilter(effect);
    effect->SetPassState(ShadowMapEffect::CastingPass);
    renderer.DrawGeometry(caster);
    renderer.DrawGeometry(other);
    // Must stop on failure, since the next line reads entry 0.
    ASSERT_EQ(renderer.GetDeferredCount(), 1);
    EXPECT_EQ(renderer.GetDeferredObjects()[0], static_cast<void*>(caster.Get()));
    effect->SetPassState(ShadowMapEffect::MapComplete);
    renderer.DrawGeometry(other);
    // The count runs on from the casting pass: one entry for the caster, one for the other leaf
    // now let through.
    EXPECT_EQ(renderer.GetDeferredCount(), 2);
    renderer.SetDrawFilter(nullptr);
    renderer.SetDeferredDraw(nullptr);
}

// The index written is the smaller of 4 and count - 1: seven constants give 4, three give 2, one
// gives 0.
TEST(EffectsTest, BlendFactorGoesToTheFifthOrLastConstant)
{
    struct Case
    {
        int constants;
        int target;
    };
    for (const Case& c : {Case{7, 4}, Case{5, 4}, Case{3, 2}, Case{1, 0}})
    {
        Pointer<VertexBlendingShader> shader(new VertexBlendingShader);
        // Each constant gets two registers of four floats, so that values[4], the start of the
        // second register, can be read below.
        for (int i = 0; i < c.constants; ++i)
            shader->AppendConstant(new ShaderConstant(ShaderConstant::UserDefined, -1, 4 * i, 2));
        // Dirties the second component first; the 0 expected there later then proves that the
        // whole first register is written, not just its first float.
        shader->GetConstant(c.target)->GetRegisterData()[1] = 9.0f;
        shader->SetBlendFactor(0.25f);
        const float* values = shader->GetConstant(c.target)->GetRegisterData();
        EXPECT_EQ(values[0], 0.25f) << c.constants;
        EXPECT_EQ(values[1], 0.0f);
        EXPECT_EQ(values[4], 0.0f); // the second register is left alone
        // With a single constant the target is 0 and there is no constant before it to look at.
        if (c.target > 0)
        {
            EXPECT_EQ(shader->GetConstant(c.target - 1)->GetRegisterData()[0], 0.0f);
        }
    }
    VertexBlendingShader empty;
    empty.SetBlendFactor(1.0f); // no constants: nothing to set
    EXPECT_TRUE(empty.IsKindOf(VertexShader::ClassType()));
    // A loaded constant without registers takes no factor.
    VertexBlendingShader bare;
    // The last argument is the register count. With 0 there is no register data, so setting the
    // factor must not write through the null pointer.
    bare.AppendConstant(new ShaderConstant(ShaderConstant::UserDefined, -1, 10, 0));
    bare.SetBlendFactor(1.0f);
    EXPECT_EQ(bare.GetConstant(0)->GetRegisterData(), nullptr);
}

TEST(EffectsTest, ShaderTellsEveryRendererThatLoadedIt)
{
    RecordingRenderer first, second;
    Pointer<PixelShader> shader(new PixelShader);
    shader->GetRendererBindings().Add(new RendererBinding(&first, shader, RendererResourceId()));
    shader->GetRendererBindings().Add(new RendererBinding(&second, shader, RendererResourceId()));
    // Drops the last reference. The bindings do not keep the shader alive, so it is destroyed here
    // and each bound renderer gets one release call.
    shader = nullptr;
    ASSERT_EQ(first.calls.size(), 1u);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(first.calls[0].rfind("ReleaseProgram(", 0), 0u);
    ASSERT_EQ(second.calls.size(), 1u);
}

TEST(EffectsTest, VertexColorEffectHoldsItsColours)
{
    Pointer<ColorRGBAArray> colors(new ColorRGBAArray(0, nullptr, 1));
    Pointer<VertexColorEffect> effect(new VertexColorEffect(colors));
    EXPECT_EQ(effect->GetColorRGBAs(), colors.Get());
    // One reference is the local pointer and one the effect's; this is read before the clone is
    // made.
    EXPECT_EQ(colors->GetReferences(), 2);
    Pointer<Effect> copy(effect->Clone());
    EXPECT_TRUE(copy->IsKindOf(VertexColorEffect::ClassType()));
    EXPECT_EQ(copy->GetColorRGBAs(), colors.Get());
}

} // namespace
