/*
 * Checks the per-vertex colours that BumpMapEffect::ComputeLightVectors writes for a mesh and a
 * light. Each test builds a BumpScene, sets up its light or the mesh's world transform, then makes
 * that call and reads the effect's colour array back, so the setup has to come first. The cases
 * cover the encoding itself, corners shared by two triangles, degenerate triangles, and light
 * types, coordinates, normals or indices that give no usable light vector.
 */
#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace Fm3;

namespace
{

// Copies the list into a block from SystemCalls::Allocate and hands that block to a new array
// object. Nothing here frees either of them; the caller gets a raw pointer and must pass it on.
// Elements are assigned into raw memory, so T must not need construction first.
template <typename ArrayType, typename T>
ArrayType* Make(std::initializer_list<T> values)
{
    T* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * values.size()));
    int i = 0;
    for (const T& v : values)
        block[i++] = v;
    return new ArrayType(static_cast<int>(values.size()), block, 0);
}

// A mesh with its normals, and a bump-map effect with its coordinates, one
// colour per vertex (all (9, 9, 9) to see what is written) and a light.
struct BumpScene
{
    // The number of coordinates need not match the number of positions, and indices go in
    // unchecked; later tests rely on both to build unusable input.
    BumpScene(std::initializer_list<Vector3f> positions, std::initializer_list<std::int32_t> indices,
              std::initializer_list<Vector2f> uvs, bool withNormals = true)
    {
        mesh = new TriMesh(Make<Vector3fArray>(positions), Make<IntArray>(indices), false, false);
        if (withNormals)
        {
            std::vector<Vector3f> up(positions.size(), Vector3f::UNIT_Z);
            auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * up.size()));
            for (std::size_t i = 0; i < up.size(); ++i)
                block[i] = up[i];
            mesh->SetNormals(new Vector3fArray(static_cast<int>(up.size()), block, 0));
        }
        else
        {
            mesh->SetNormals(nullptr);
        }
        auto* colors = static_cast<ColorRGB*>(SystemCalls::Allocate(sizeof(ColorRGB) * positions.size()));
        for (std::size_t i = 0; i < positions.size(); ++i)
            colors[i] = ColorRGB(9.0f, 9.0f, 9.0f);
        effect = new BumpMapEffect;
        effect->SetColorRGBs(new ColorRGBArray(static_cast<int>(positions.size()), colors, 0));
        effect->AppendTextureCoordinates(Make<Vector2fArray>(uvs));
        light = new Light(Light::Directional);
        effect->SetBumpLight(light);
    }

    // Reads without a bounds check, so i must be below the number of positions.
    ColorRGB Color(int i) const { return effect->GetColorRGBs()->GetData()[i]; }

    Pointer<TriMesh> mesh;
    Pointer<BumpMapEffect> effect;
    Pointer<Light> light;
};

void ExpectColor(const ColorRGB& actual, float r, float g, float b, const char* what, int vertex)
{
    EXPECT_FLOAT_EQ(actual.r, r) << what << " vertex " << vertex;
    EXPECT_FLOAT_EQ(actual.g, g) << what << " vertex " << vertex;
    EXPECT_FLOAT_EQ(actual.b, b) << what << " vertex " << vertex;
}

// An initializer_list only refers to its elements. At namespace scope they live until the program
// ends, so copies of the list in case tables stay valid.
const std::initializer_list<Vector3f> Triangle = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
const std::initializer_list<Vector2f> TriangleUVs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};

TEST(BumpMapTest, TheLightVectorIsEncodedInTheTangentSpaceOfEachVertex)
{
    struct Case
    {
        const char* name;
        Vector3f lightDirection;
        ColorRGB expected;
    };
    // Each channel is 0.5 * (1 + component) of the unit vector towards the light, which is the
    // reverse of its direction. Direction (0, 0, -1) gives (0, 0, 1) and so (0.5, 0.5, 1). For (0,
    // -1, 0) the vector is (0, 1, 0), yet green is 0: the binormal points along -y here, making
    // that component -1.
    const Case cases[] = {
        {"lit along the normal", Vector3f(0, 0, -1), ColorRGB(0.5f, 0.5f, 1.0f)},
        {"lit along the tangent", Vector3f(-1, 0, 0), ColorRGB(1.0f, 0.5f, 0.5f)},
        {"lit along the binormal", Vector3f(0, -1, 0), ColorRGB(0.5f, 0.0f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        BumpScene scene(Triangle, {0, 1, 2}, TriangleUVs);
        scene.light->SetDirection(c.lightDirection);
        // A translation moves nothing for a directional light.
        scene.mesh->world.SetTranslate(Vector3f(50.0f, 0.0f, 0.0f));
        scene.effect->ComputeLightVectors(scene.mesh);
        for (int i = 0; i < 3; ++i)
            ExpectColor(scene.Color(i), c.expected.r, c.expected.g, c.expected.b, c.name, i);
    }
}

TEST(BumpMapTest, APointLightIsMeasuredFromEachVertexInModelSpace)
{
    BumpScene scene(Triangle, {0, 1, 2}, TriangleUVs);
    scene.light->SetLightType(Light::Point);
    // The mesh's shift of 10 along x has to be taken off the light's location, which puts it at
    // (0, 0, 5) in model space, straight above vertex 0.
    scene.light->SetLocation(Vector3f(10.0f, 0.0f, 5.0f));
    scene.mesh->world.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    scene.effect->ComputeLightVectors(scene.mesh);
    ExpectColor(scene.Color(0), 0.5f, 0.5f, 1.0f, "point light", 0);
    // Vertex 1 sees the light behind it along the tangent.
    const float length = Vector3f(-1.0f, 0.0f, 5.0f).Length();
    ExpectColor(scene.Color(1), 0.5f * (1.0f - 1.0f / length), 0.5f, 0.5f * (1.0f + 5.0f / length),
                "point light", 1);
}

TEST(BumpMapTest, CornersSharedWithAnEarlierTriangleAreComputedOnce)
{
    // The second triangle's coordinates are mirrored: computed from it, the
    // shared corners 0 and 2 would get another tangent.
    BumpScene scene({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)},
                    {0, 1, 2, 0, 2, 3}, {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, -1)});
    // The second triangle has edges (1, 1, 0) and (0, 1, 0) with coordinate steps (1, 1) and (0,
    // -1), which solve to the tangent (1, 2, 0). Used for corners 0 and 2, it would give a red of
    // about 0.724 instead of 1.
    scene.light->SetDirection(Vector3f(-1, 0, 0));
    scene.effect->ComputeLightVectors(scene.mesh);
    for (int i : {0, 1, 2})
        ExpectColor(scene.Color(i), 1.0f, 0.5f, 0.5f, "first triangle", i);
    // Vertex 3 has its own tangent (1, 2, 0) / sqrt(5) from the second triangle.
    EXPECT_NEAR(scene.Color(3).r, 0.5f * (1.0f + 1.0f / std::sqrt(5.0f)), 1e-6f);
}

TEST(BumpMapTest, DegenerateTrianglesGiveTheirCornersThePlainNormal)
{
    struct Case
    {
        const char* name;
        std::initializer_list<Vector3f> positions;
        std::initializer_list<Vector2f> uvs;
        std::vector<int> plain; // corners given the normal
    };
    // The tangent fails for a different reason in each case: a zero-length edge, no change in
    // coordinates, or steps (1, 1) and (2, 2), whose determinant 1 * 2 - 2 * 1 is 0. Corner 2 of
    // the first case is not checked.
    const Case cases[] = {
        {"two corners at one place",
         {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 1, 0)},
         TriangleUVs,
         {0, 1}},
        {"all coordinates equal",
         Triangle,
         {Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f)},
         {0, 1, 2}},
        {"coordinates on a line", Triangle, {Vector2f(0, 0), Vector2f(1, 1), Vector2f(2, 2)}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        BumpScene scene(c.positions, {0, 1, 2}, c.uvs);
        // The light lies along the usual tangent, so a corner computed normally would show (1,
        // 0.5, 0.5). The expected (0, 0, 1) is the raw normal; encoded, it would read (0.5, 0.5,
        // 1).
        scene.light->SetDirection(Vector3f(-1, 0, 0));
        scene.effect->ComputeLightVectors(scene.mesh);
        for (int i : c.plain)
            ExpectColor(scene.Color(i), 0.0f, 0.0f, 1.0f, c.name, i);
    }
}

TEST(BumpMapTest, OtherLightTypesLeaveTheColoursAndAMeshWithoutNormalsGetsBlack)
{
    // Both calls work on the same scene and the colours are checked once afterwards, so a write by
    // either one would show.
    BumpScene ambient(Triangle, {0, 1, 2}, TriangleUVs);
    ambient.light->SetLightType(Light::Ambient);
    ambient.effect->ComputeLightVectors(ambient.mesh);
    ambient.light->SetLightType(7);
    ambient.effect->ComputeLightVectors(ambient.mesh);
    for (int i = 0; i < 3; ++i)
        ExpectColor(ambient.Color(i), 9.0f, 9.0f, 9.0f, "ambient", i);

    // Missing normals do cause a write, unlike the light types above: black replaces the starting
    // colour.
    BumpScene bare(Triangle, {0, 1, 2}, TriangleUVs, false);
    bare.light->SetLightType(Light::Spot);
    bare.effect->ComputeLightVectors(bare.mesh);
    for (int i = 0; i < 3; ++i)
        ExpectColor(bare.Color(i), 0.0f, 0.0f, 0.0f, "no normals", i);
}

TEST(BumpMapTest, WithoutCoordinatesEveryCornerGetsItsNormal)
{
    // One coordinate for three vertices counts as none at all: even vertex 0, which has one, gets
    // the raw normal.
    BumpScene scene(Triangle, {0, 1, 2}, {Vector2f(0, 0)});
    scene.light->SetDirection(Vector3f(-1, 0, 0));
    scene.effect->ComputeLightVectors(scene.mesh);
    for (int i = 0; i < 3; ++i)
        ExpectColor(scene.Color(i), 0.0f, 0.0f, 1.0f, "one coordinate for three vertices", i);
}

TEST(BumpMapTest, IndicesBeyondTheArraysAreSkipped)
{
    // Index 9 lies past the three vertices. Its triangle also names corners 0 and 1, which must
    // keep the colours from the first triangle.
    BumpScene scene(Triangle, {0, 1, 2, 0, 1, 9}, TriangleUVs);
    scene.light->SetDirection(Vector3f(0, 0, -1));
    scene.effect->ComputeLightVectors(scene.mesh);
    for (int i = 0; i < 3; ++i)
        ExpectColor(scene.Color(i), 0.5f, 0.5f, 1.0f, "valid triangle", i);
}

} // namespace
