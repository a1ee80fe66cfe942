/*
 * Checks what effects keep, share and drop when they are streamed, cloned, copied onto one another
 * or prepared for drawing. An effect holds references to textures, colour arrays and texture
 * coordinate sets, so the tests compare addresses and reference counts as well as values.
 * Streaming tests depend on the factories registered by the fixture, and the binding test on a
 * texture manager that is joined to the renderer first.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

Pointer<Vector2fArray> MakeCoordinates(int count)
{
    // The allocation is raw memory, so each element is constructed in place before the array
    // receives the block. Setting x to the index lets a test recognise an element after loading.
    auto* block = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * count));
    for (int i = 0; i < count; ++i)
        new (block + i) Vector2f(static_cast<float>(i), 0.5f);
    return Pointer<Vector2fArray>(new Vector2fArray(count, block, 0));
}

class EffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        TextureEffect::InitializeFactory();
        Texture::InitializeFactory();
        Vector2fArray::InitializeFactory();
        ColorRGBArray::InitializeFactory();
        ColorRGBAArray::InitializeFactory();
    }
};

TEST_F(EffectTest, LoadedEffectDrawsWithDrawPrimitive)
{
    Pointer<Effect> effect(new Effect);
    // Set to something other than DrawPrimitive, so that finding DrawPrimitive after loading shows
    // that the setting was not carried over.
    effect->SetDrawFunction(&Renderer::DrawShadowMap); // not saved
    Pointer<Effect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetDrawFunction() == &Renderer::DrawPrimitive);
    EXPECT_EQ(loaded->GetColorRGBs(), nullptr);
    EXPECT_EQ(loaded->GetColorRGBAs(), nullptr);
    EXPECT_EQ(loaded->GetTextureCount(), 0);
    EXPECT_EQ(loaded->GetTextureCoordinateCount(), 0);
}

TEST_F(EffectTest, TexturesColoursAndCoordinatesSurviveAStream)
{
    Pointer<Texture> texture(new Texture);
    texture->SetName("snow");
    Pointer<TextureEffect> effect(new TextureEffect(texture, MakeCoordinates(3)));
    effect->AppendTextureCoordinates(MakeCoordinates(2)); // an extra set
    auto* colors = static_cast<ColorRGBA*>(SystemCalls::Allocate(sizeof(ColorRGBA)));
    new (colors) ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    effect->SetColorRGBAs(new ColorRGBAArray(1, colors, 0));
    const std::string record = RecordOf(effect);
    // SceneObject part (type name, id, name, controllers), then 16 + 4 x 3.
    EXPECT_EQ(static_cast<int>(record.size()), 4 + 17 + 4 + 4 + 4 + 16 + 12);

    Pointer<TextureEffect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetTextureCount(), 1);
    EXPECT_EQ(loaded->GetTexture(0)->GetName(), String("snow"));
    ASSERT_EQ(loaded->GetTextureCoordinateCount(), 2);
    EXPECT_EQ(loaded->GetTextureCoordinates(0)->GetData()[2].x, 2.0f);
    ASSERT_NE(loaded->GetColorRGBAs(), nullptr);
    EXPECT_EQ(loaded->GetColorRGBAs()->GetData()[0].r, 1.0f);
    EXPECT_EQ(loaded->FindObjectNamed(String("snow")), loaded->GetTexture(0));
}

TEST_F(EffectTest, CloneSharesAndCopyToAppends)
{
    Pointer<Texture> texture(new Texture);
    Pointer<Vector2fArray> coordinates = MakeCoordinates(4);
    Pointer<TextureEffect> effect(new TextureEffect(texture, coordinates));
    // Taken while the effect already holds the texture, so the clone must raise the count by
    // exactly one; a copied texture would leave it unchanged.
    const int textureReferences = texture->GetReferences();
    Pointer<Effect> copy(effect->Clone());
    EXPECT_TRUE(copy->IsKindOf(TextureEffect::ClassType()));
    EXPECT_EQ(copy->GetTexture(0), texture.Get());
    EXPECT_EQ(copy->GetTextureCoordinates(0), coordinates.Get());
    EXPECT_EQ(texture->GetReferences(), textureReferences + 1);

    Pointer<Texture> own(new Texture);
    Pointer<Effect> target(new Effect);
    target->AppendTexture(own);
    Pointer<ColorRGBArray> oldColors(new ColorRGBArray(0, nullptr, 0));
    target->SetColorRGBs(oldColors);
    target->SetDrawFunction(&Renderer::DrawBumpMap);
    // Textures are appended behind the target's own, whereas colours and the draw function are
    // replaced, even by a null array. The replaced array drops to one reference, the local
    // pointer.
    effect->CopyTo(target);
    ASSERT_EQ(target->GetTextureCount(), 2);
    EXPECT_EQ(target->GetTexture(0), own.Get());
    EXPECT_EQ(target->GetTexture(1), texture.Get());
    EXPECT_EQ(target->GetColorRGBs(), nullptr); // the source's (none) replace them
    EXPECT_EQ(oldColors->GetReferences(), 1);
    EXPECT_TRUE(target->GetDrawFunction() == &Renderer::DrawPrimitive);
}

TEST_F(EffectTest, PrepareTexturesBindsEachTextureOnce)
{
    RecordingRenderer renderer;
    TextureManager manager;
    manager.Initialize(&renderer);
    renderer.SetTextureManager(&manager);
    Pointer<Texture> first(new Texture), second(new Texture);
    Pointer<Effect> effect(new Effect);
    effect->AppendTexture(first);
    effect->AppendTexture(second);
    effect->PrepareTextures(&renderer, 0);
    // The repeated call must find the existing bindings: each texture keeps one, and the manager
    // has two slots for two textures.
    effect->PrepareTextures(&renderer, 0);
    EXPECT_EQ(first->GetRendererBindings().GetQuantity(), 1);
    EXPECT_EQ(second->GetRendererBindings().GetQuantity(), 1);
    EXPECT_EQ(manager.GetEntrySlotCount(), 2);
    // Without a texture manager nothing is bound.
    RecordingRenderer bare;
    effect->PrepareTextures(&bare, 0);
    EXPECT_EQ(first->GetRendererBindings().GetQuantity(), 1);
    // Releases the effect and textures while the manager is still joined to the renderer. The
    // manager is then taken off the renderer because, being declared later, it is destroyed first
    // and would leave a dangling pointer.
    first = nullptr;
    second = nullptr;
    effect = nullptr;
    renderer.SetTextureManager(nullptr);
}

} // namespace
