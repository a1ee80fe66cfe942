/*
 * Checks the particle mesh by itself, with no system attached: the arrays, indices, effect and
 * colour state its constructor makes, how a grid turns into a frame count and frame size, how the
 * active quantity is kept in range, and how successive times give a frame rate. The tests share no
 * state, since each one builds its own meshes, so they can run in any order.
 */
#include "engine/effects/particles/ParticleTestSupport.h"

#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

TEST(ParticlesTest, ConstructionMakesEveryArrayForTheCapacity)
{
    Pointer<Texture> texture(new Texture);
    Pointer<Particles> mesh(new Particles(3, texture, 2));
    EXPECT_EQ(mesh->GetCapacity(), 3);
    EXPECT_TRUE(mesh->HasParticleArrays());
    // A particle is drawn as a quad, so 3 particles need 3 * 4 = 12 vertices, while the arrays
    // below hold one entry per particle.
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 12);
    EXPECT_EQ(mesh->GetMotion()->GetQuantity(), 3);
    EXPECT_EQ(mesh->GetSizes()->GetQuantity(), 3);
    EXPECT_EQ(mesh->GetLight()->GetQuantity(), 3);
    EXPECT_EQ(mesh->GetFrames()->GetQuantity(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mesh->GetAlpha()->GetData()[i], 1.0f);
        EXPECT_EQ(mesh->GetFrames()->GetData()[i], 0);
    }
    // The two triangles share the diagonal from corner 0 to corner 2. Particle j starts at vertex
    // 4 * j, so particle 2 expects 8, 9, 10, 8, 10, 11.
    const std::int32_t quad[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(mesh->GetIndices()->GetQuantity(), 18);
    for (int j = 0; j < 3; ++j)
    {
        for (int v = 0; v < 6; ++v)
            EXPECT_EQ(mesh->GetIndices()->GetData()[6 * j + v], 4 * j + quad[v]);
    }
    EXPECT_EQ(mesh->GetSizeScale(), 1.0f);
    EXPECT_EQ(mesh->GetActiveQuantity(), 3);
    EXPECT_EQ(mesh->GetBillboardMode(), 0);
    EXPECT_EQ(mesh->GetColorA().r, 0.0f);
    EXPECT_EQ(mesh->GetColorB().g, 1.0f);

    // The template effect: the texture with n coordinates and n white colours.
    Effect* effect = mesh->GetTemplateEffect();
    ASSERT_TRUE(effect && effect->IsKindOf(TextureEffect::ClassType()));
    EXPECT_EQ(effect->GetTexture(0), texture.Get());
    ASSERT_NE(effect->GetTextureCoordinates(0), nullptr);
    EXPECT_EQ(effect->GetTextureCoordinates(0)->GetQuantity(), 3);
    ASSERT_NE(effect->GetColorRGBAs(), nullptr);
    EXPECT_EQ(effect->GetColorRGBAs()->GetQuantity(), 3);
    EXPECT_EQ(effect->GetColorRGBAs()->GetData()[2].a, 1.0f);

    GlobalState* color = mesh->GetGlobalState(GlobalState::Color);
    ASSERT_TRUE(color && color->IsKindOf(ColorState::ClassType()));
    EXPECT_EQ(static_cast<ColorState*>(color)->color.g, 1.0f);

    // Without a capacity there are no arrays, and the size scale starts at 0 rather than the 1
    // checked above.
    Pointer<Particles> empty(new Particles);
    EXPECT_EQ(empty->GetCapacity(), 0);
    EXPECT_FALSE(empty->GetPositions());
    EXPECT_EQ(empty->GetSizeScale(), 0.0f);
    EXPECT_EQ(empty->GetActiveQuantity(), 0);
}

TEST(ParticlesTest, TheGridGivesTheFrames)
{
    struct Case
    {
        int grid;
        int frames;
        float size;
    };
    // A grid outside 1 to 4 is one frame of the whole texture: the frame
    // count is never 0 for the system's modulo.
    const Case cases[] = {{1, 1, 1.0f},  {2, 4, 0.5f}, {3, 9, 1.0f / 3.0f}, {4, 16, 0.25f},
                          {0, 1, 1.0f},  {5, 1, 1.0f}, {-2, 1, 1.0f}};
    for (const Case& c : cases)
    {
        Pointer<Particles> mesh(new Particles(1, nullptr, c.grid));
        // A rejected grid is stored as 1, not as asked: 5 reads back as 1, while 3 stays 3 and
        // gives 3 * 3 = 9 frames.
        EXPECT_EQ(mesh->GetGrid(), c.frames == 1 ? 1 : c.grid);
        EXPECT_EQ(mesh->GetFrameCount(), c.frames) << c.grid;
        EXPECT_EQ(mesh->GetFrameWidth(), c.size) << c.grid;
        EXPECT_EQ(mesh->GetFrameHeight(), c.size) << c.grid;
    }
}

TEST(ParticlesTest, TheActiveQuantityStaysWithinTheCapacity)
{
    Pointer<Particles> mesh(new Particles(400, nullptr, 1));
    struct Case
    {
        int asked;
        int active;
    };
    // A request outside 0 to 400 means the full capacity, so -1 gives 400 and not 0. Asking for 0
    // is valid and switches the particles off.
    for (const Case c : {Case{150, 150}, Case{-1, 400}, Case{401, 400}, Case{0, 0}, Case{400, 400}})
    {
        mesh->SetActiveQuantity(c.asked);
        EXPECT_EQ(mesh->GetActiveQuantity(), c.active) << c.asked;
        // The buffer quantities follow the active count: 150 gives 900 indices and 600 vertices.
        // The same mesh goes from 0 back to 400, so shrinking must not lose the storage.
        EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 6 * c.active) << c.asked;
        EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 4 * c.active) << c.asked;
    }
}

TEST(ParticlesTest, TheFirstTimeGivesNoFrameRate)
{
    Pointer<Particles> mesh(new Particles(1, nullptr, 1));
    mesh->SetTime(3.0);
    // There is no earlier time to subtract yet, so the result is 0 and not 1 / 3. The next call is
    // 0.5 later, which gives 1 / 0.5 = 2.
    EXPECT_EQ(mesh->GetInverseFrameTime(), 0.0);
    EXPECT_EQ(mesh->GetLastTime(), 3.0);
    mesh->SetTime(3.5);
    EXPECT_EQ(mesh->GetInverseFrameTime(), 2.0);
}

} // namespace
