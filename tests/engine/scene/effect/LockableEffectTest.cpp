/*
 * Checks how LockableEffect keeps a lock target, two auxiliary objects and a list of textures
 * through saving, cloning, copying and texture preparation. The stream tests save an effect,
 * compare exact byte counts and offsets, then load it again and look at what came back. The
 * copying tests rely on reference counts to show who still holds an object. The last test drives a
 * real TextureManager through a recording renderer, where the order of teardown matters.
 */
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

class LockableEffectTest : public ::testing::Test
{
protected:
    // Loading creates objects through their registered factories, so each class that a test here
    // streams is registered first. This runs before each test and must therefore bear being
    // repeated in one process.
    void SetUp() override
    {
        InstallSceneFactories();
        LockableEffect::InitializeFactory();
        Texture::InitializeFactory();
        VertexInterface::InitializeFactory();
        Vector2fArray::InitializeFactory();
    }

    // Bytes of the SceneObject part of an unnamed lockable effect: type name,
    // id, empty name, no controllers.
    static int BasePart() { return 4 + 18 + 4 + 4 + 4; }
};

// With the base part of 4 + 18 + 4 + 4 + 4 = 34 bytes, the null link sits at offset 34 and the
// texture count at 38, giving a record of 42 bytes. Saving the loaded effect again must reproduce
// the same bytes.
TEST_F(LockableEffectTest, EmptyEffectSavesANullLinkAndACountOfZero)
{
    Pointer<LockableEffect> effect(new LockableEffect);
    const std::string record = RecordOf(effect);
    ASSERT_EQ(static_cast<int>(record.size()), BasePart() + 8);
    EXPECT_EQ(ReadAt<std::uint32_t>(record, BasePart()), 0u);
    EXPECT_EQ(ReadAt<std::int32_t>(record, BasePart() + 4), 0);

    Pointer<LockableEffect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLockTarget(), nullptr);
    EXPECT_EQ(loaded->GetTextureCount(), 0);
    EXPECT_EQ(RecordOf(loaded), record);
}

TEST_F(LockableEffectTest, TargetAndTexturesSurviveAStreamInOrder)
{
    Pointer<Texture> first(new Texture), second(new Texture);
    first->SetName("first");
    second->SetName("second");
    Pointer<VertexInterface> companion(new VertexInterface);
    companion->SetName("companion");
    Pointer<LockableEffect> effect(new LockableEffect);
    // The vertex interface is stored as the lock target, so it takes the one link that an empty
    // effect saves as zero.
    effect->SetVertexInterface(companion);
    effect->AppendTexture(first);
    effect->AppendTexture(second);
    effect->SetLockAux1(new Texture); // not saved
    // The record holds links of 4 bytes, not the textures themselves: 34 + 8 + 4 * 2 = 50 bytes.
    // The auxiliary texture adds nothing to the size.
    EXPECT_EQ(static_cast<int>(RecordOf(effect).size()), BasePart() + 8 + 4 * 2);

    Pointer<LockableEffect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetVertexInterface(), nullptr);
    EXPECT_EQ(loaded->GetVertexInterface()->GetName(), String("companion"));
    ASSERT_EQ(loaded->GetTextureCount(), 2);
    EXPECT_EQ(loaded->GetTexture(0)->GetName(), String("first"));
    EXPECT_EQ(loaded->GetTexture(1)->GetName(), String("second"));
    EXPECT_EQ(loaded->GetLockAux1(), nullptr);
    // Textures are searched, the target is not.
    EXPECT_EQ(loaded->FindObjectNamed(String("second")), loaded->GetTexture(1));
    EXPECT_EQ(loaded->FindObjectNamed(String("companion")), nullptr);
}

// The lock target may be of another class than VertexInterface. The typed getter then answers null
// while the plain getter still returns the object, and a round trip must preserve both answers.
TEST_F(LockableEffectTest, ATargetThatIsNoVertexInterfaceIsKeptButNotAnswered)
{
    Pointer<Texture> other(new Texture);
    Pointer<LockableEffect> effect(new LockableEffect);
    effect->SetLockTarget(other);
    EXPECT_EQ(effect->GetLockTarget(), other.Get());
    EXPECT_EQ(effect->GetVertexInterface(), nullptr);
    Pointer<LockableEffect> loaded = RoundTrip(effect.Get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetLockTarget(), nullptr);
    EXPECT_TRUE(loaded->GetLockTarget()->IsKindOf(Texture::ClassType()));
    EXPECT_EQ(loaded->GetVertexInterface(), nullptr);
}

TEST_F(LockableEffectTest, CloneSharesObjectsButOwnsItsList)
{
    Pointer<Texture> texture(new Texture);
    Pointer<VertexInterface> companion(new VertexInterface);
    Pointer<Texture> aux1(new Texture), aux2(new Texture);
    Pointer<LockableEffect> effect(new LockableEffect);
    effect->SetVertexInterface(companion);
    effect->SetLockAux1(aux1);
    effect->SetLockAux2(aux2);
    effect->AppendTexture(texture);
    // Taken before cloning, so that the later check measures just the one reference added by the
    // copy's list.
    const int references = texture->GetReferences();

    Pointer<LockableEffect> copy(effect->Clone());
    EXPECT_EQ(copy->GetVertexInterface(), companion.Get());
    EXPECT_EQ(copy->GetLockAux1(), aux1.Get());
    EXPECT_EQ(copy->GetLockAux2(), aux2.Get());
    ASSERT_EQ(copy->GetTextureCount(), 1);
    EXPECT_EQ(copy->GetTexture(0), texture.Get());
    EXPECT_EQ(texture->GetReferences(), references + 1);

    // The copy briefly has two textures and then drops the shared one at index 0. The original
    // must still have its single entry, which proves that the lists are separate although the
    // textures are shared.
    copy->AppendTexture(new Texture);
    copy->RemoveTexture(0);
    ASSERT_EQ(effect->GetTextureCount(), 1);
    EXPECT_EQ(effect->GetTexture(0), texture.Get());

    // CopyTo appends after the target's own textures and replaces its objects.
    Pointer<Texture> own(new Texture);
    // The target starts with one texture of its own and ends with two, its own first. Its former
    // lock target must be released, which leaves only the local pointer's reference.
    Pointer<LockableEffect> target(new LockableEffect);
    target->AppendTexture(own);
    Pointer<Texture> oldTarget(new Texture);
    target->SetLockTarget(oldTarget);
    effect->CopyTo(target);
    ASSERT_EQ(target->GetTextureCount(), 2);
    EXPECT_EQ(target->GetTexture(0), own.Get());
    EXPECT_EQ(target->GetTexture(1), texture.Get());
    EXPECT_EQ(target->GetLockTarget(), companion.Get());
    EXPECT_EQ(oldTarget->GetReferences(), 1);

    // The effect lets go of everything it holds.
    const int companionReferences = companion->GetReferences();
    // Destroying the copy gives back its single reference to the companion. The original and the
    // CopyTo target go on holding theirs.
    copy = nullptr;
    EXPECT_EQ(companion->GetReferences(), companionReferences - 1);
}

TEST_F(LockableEffectTest, PrepareTexturesHandsEveryTextureToTheManager)
{
    RecordingRenderer renderer;
    TextureManager manager;
    manager.Initialize(&renderer);
    renderer.SetTextureManager(&manager);
    Pointer<Texture> first(new Texture), second(new Texture);
    Pointer<LockableEffect> effect(new LockableEffect);
    effect->AppendTexture(first);
    effect->AppendTexture(second);
    effect->PrepareTextures(&renderer);
    EXPECT_EQ(first->GetRendererBindings().GetQuantity(), 1);
    EXPECT_EQ(second->GetRendererBindings().GetQuantity(), 1);
    // The effect still holds both textures after the local pointers are cleared, so they die when
    // the effect does, while the renderer still has its manager. Only then is the manager
    // detached: locals are destroyed in reverse order, so the manager goes before the renderer.
    first = nullptr;
    second = nullptr;
    effect = nullptr;
    renderer.SetTextureManager(nullptr);
}

} // namespace
