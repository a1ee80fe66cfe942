#include "tools/demodata/track/Scenery.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <algorithm>
#include <cmath>

namespace DemoData
{

namespace
{

using namespace Fm3;

// The texture's wrap mode that repeats the picture.
constexpr int Repeat = 1;
// The apply mode that multiplies a layer with the ones before it (the first
// layer replaces the colour).
constexpr int Modulate = 2;

// An RGB picture with its whole chain of levels down to 1 x 1, each the
// average of four pixels of the one above, as a texture named name.
Pointer<Fm3::Texture> ChainTexture(const char* name, int width, int height,
                                   const std::vector<std::uint8_t>& rgb)
{
    const int count = Image::CountLevels(width, height);
    Pointer<Image> image(new Image(Image::RGB8, width, height, count, name));
    std::vector<std::uint8_t> level = rgb;
    int w = width;
    int h = height;
    for (int l = 0; l < image->GetLevelCount(); ++l)
    {
        auto* pixels = static_cast<std::uint8_t*>(SystemCalls::Allocate(level.size()));
        std::copy(level.begin(), level.end(), pixels);
        image->SetLevelData(l, pixels);
        const int nw = std::max(w / 2, 1);
        const int nh = std::max(h / 2, 1);
        std::vector<std::uint8_t> next(static_cast<std::size_t>(nw * nh * 3));
        for (int y = 0; y < nh; ++y)
        {
            for (int x = 0; x < nw; ++x)
            {
                for (int c = 0; c < 3; ++c)
                {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k)
                    {
                        const int sx = std::min(2 * x + (k & 1), w - 1);
                        const int sy = std::min(2 * y + (k >> 1), h - 1);
                        sum += level[static_cast<std::size_t>((sy * w + sx) * 3 + c)];
                    }
                    next[static_cast<std::size_t>((y * nw + x) * 3 + c)] =
                        static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        level.swap(next);
        w = nw;
        h = nh;
    }
    Pointer<Fm3::Texture> texture(new Fm3::Texture(image.Get()));
    texture->SetName(String(name));
    return texture;
}

// A coordinate set named name: each vertex's (x, z) mapped by
// u = (x - x0) * su, v = (z - z0) * sv.
Pointer<Vector2fArray> GroundCoordinates(const TriMesh& mesh, float x0, float z0, float su, float sv,
                                         const char* name)
{
    const int count = mesh.GetVertices()->GetQuantity();
    const Vector3f* points = mesh.GetVertices()->GetData();
    auto* uv =
        static_cast<Vector2f*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(Vector2f)));
    for (int i = 0; i < count; ++i)
        uv[i] = Vector2f((points[i].x - x0) * su, (points[i].z - z0) * sv);
    Pointer<Vector2fArray> coordinates(new Vector2fArray(count, uv, 0));
    coordinates->SetName(String(name));
    return coordinates;
}

// A node named name holding the model.
Pointer<Node> Holder(const char* name, Spatial* model)
{
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String(name));
    node->AttachChild(model);
    return node;
}

// A mesh with an effect of one texture whose single coordinate set
// ("map1") spans the texture over the vertices' x and z.
Pointer<TriMesh> TexturedMesh(const char* name, const std::vector<Vector3f>& points,
                              const std::vector<std::int32_t>& triples, Fm3::Texture* texture)
{
    Pointer<TriMesh> mesh = MakeMesh(name, points, triples);
    Scenery::ApplyPlanarTextures(*mesh, {Pointer<Fm3::Texture>(texture)}, {0.5f});
    return mesh;
}

// A box standing on y = 0 round the axis, textured.
Pointer<TriMesh> TexturedBox(const char* name, float halfX, float height, float halfZ, Fm3::Texture* texture)
{
    Pointer<TriMesh> box = MakeBox(name, Vector3f(-halfX, 0.0f, -halfZ), Vector3f(halfX, height, halfZ));
    Scenery::ApplyPlanarTextures(*box, {Pointer<Fm3::Texture>(texture)}, {1.0f});
    return box;
}

// A mesh drawn with the one texture of a model at a single point of it:
// every vertex takes the coordinate (0.5, v), so the whole part shows the
// colour the texture has there (and no level but the first is sampled).
void ApplyAtlasPoint(TriMesh& mesh, Fm3::Texture* texture, float v)
{
    const int count = mesh.GetVertices()->GetQuantity();
    auto* uv =
        static_cast<Vector2f*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(Vector2f)));
    for (int i = 0; i < count; ++i)
        uv[i] = Vector2f(0.5f, v);
    Pointer<Vector2fArray> coordinates(new Vector2fArray(count, uv, 0));
    coordinates->SetName(String("map1"));
    mesh.AttachEffect(new TextureEffect(texture, coordinates));
}

// The trees' parts share one texture, bark in its upper half and needles in
// its lower: the race merges each tree into one mesh drawn with the trunk's
// texture and every part's own coordinates, so the parts' colours must all
// lie in that one picture. The race scales each part to the tree it builds
// (the trunk to the tree's height, a branch to its reach, the top to the
// width of the highest branches), so only their proportions count: a
// slender trunk, branches as broad flat sprays of needles, and a pointed top.
Pointer<Node> TreesModel()
{
    const std::uint8_t bark[3] = {90, 60, 30};
    const std::uint8_t needles[3] = {60, 140, 70};
    const Pointer<Fm3::Texture> texture = Scenery::ColourTexture("eco_tree", bark, needles);
    constexpr float Bark = 0.25f;
    constexpr float Needles = 0.75f;
    const auto box = [&](const char* name, const Vector3f& low, const Vector3f& high, float v) {
        Pointer<TriMesh> mesh = MakeBox(name, low, high);
        ApplyAtlasPoint(*mesh, texture, v);
        return mesh;
    };
    Pointer<Node> root(new Node(8, 2));
    root->SetName(String("eco_trees"));
    root->AttachChild(Holder("tree_fir_trunk",
                             box("trunk", Vector3f(-0.05f, 0.0f, -0.05f), Vector3f(0.05f, 2.0f, 0.05f), Bark)));
    // A four-sided spire on a square base.
    Pointer<TriMesh> top = MakeMesh(
        "top", {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}, {0.0f, 1.5f, 0.0f}},
        {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 2, 1, 0, 3, 2});
    ApplyAtlasPoint(*top, texture, Needles);
    root->AttachChild(Holder("tree_fir_top", top));
    // Branch model k runs 0.6 k along +z from the trunk, its spray a little
    // broader the higher k.
    for (int k = 1; k <= 5; ++k)
    {
        const float length = 0.6f * static_cast<float>(k);
        const float half = (0.2f + 0.03f * static_cast<float>(k)) * length;
        const std::string name = "tree_fir_branch" + std::to_string(k);
        root->AttachChild(Holder(name.c_str(), box(("branch" + std::to_string(k)).c_str(),
                                                   Vector3f(-half, -0.03f * length, 0.0f),
                                                   Vector3f(half, 0.03f * length, length), Needles)));
    }
    root->AttachChild(Holder("tree_larch_branch_1", box("sick", Vector3f(-0.1f, -0.05f, 0.0f),
                                                        Vector3f(0.1f, 0.05f, 1.0f), Bark)));
    return root;
}

Pointer<Node> CrowdModel()
{
    const std::uint8_t jacket[3] = {200, 40, 40};
    const std::uint8_t trousers[3] = {30, 30, 60};
    Pointer<Node> root(new Node(1, 1));
    root->SetName(String("eco_crowd"));
    root->AttachChild(Holder(
        "fan",
        TexturedMesh("fanShape",
                     {{-0.4f, 0.0f, 0.0f}, {0.4f, 0.0f, 0.0f}, {-0.4f, 1.8f, 0.0f}, {0.4f, 1.8f, 0.0f}},
                     {0, 1, 2, 1, 3, 2}, Scenery::ColourTexture("eco_fan", jacket, trousers))));
    return root;
}

Pointer<Node> FanflagsModel()
{
    const std::uint8_t red[3] = {220, 30, 30};
    const std::uint8_t white[3] = {240, 240, 240};
    Pointer<Node> root(new Node(1, 1));
    root->SetName(String("eco_fanflags"));
    root->AttachChild(
        Holder("fanflag",
               TexturedMesh("fanflagShape",
                            {{0.0f, 1.5f, 0.0f}, {1.0f, 1.5f, 0.0f}, {0.0f, 2.2f, 0.0f}, {1.0f, 2.2f, 0.0f}},
                            {0, 1, 2, 1, 3, 2}, Scenery::ColourTexture("eco_fanflag", red, white))));
    return root;
}

Pointer<Node> HutsModel()
{
    const std::uint8_t wood[3] = {120, 80, 40};
    Pointer<Node> root(new Node(1, 1));
    root->SetName(String("eco_huts"));
    root->AttachChild(
        Holder("hut", TexturedBox("hutShape", 2.5f, 3.0f, 2.0f, Scenery::ColourTexture("eco_hut", wood))));
    return root;
}

} // namespace

Pointer<Fm3::Texture> Scenery::ColourTexture(const char* name, const std::uint8_t rgb[3],
                                             const std::uint8_t* lower)
{
    const int size = 8;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 3));
    for (int y = 0; y < size; ++y)
    {
        const std::uint8_t* colour = lower && y >= size / 2 ? lower : rgb;
        for (int x = 0; x < size; ++x)
        {
            for (int c = 0; c < 3; ++c)
                pixels[static_cast<std::size_t>(3 * (y * size + x) + c)] = colour[c];
        }
    }
    return ChainTexture(name, size, size, pixels);
}

void Scenery::ApplyPlanarTextures(TriMesh& mesh, const std::vector<Pointer<Fm3::Texture>>& textures,
                                  const std::vector<float>& scales)
{
    Pointer<TextureEffect> effect(
        new TextureEffect(textures[0], GroundCoordinates(mesh, 0.0f, 0.0f, scales[0], scales[0], "map1")));
    for (std::size_t i = 1; i < textures.size(); ++i)
    {
        effect->AppendTexture(textures[i]);
        effect->AppendTextureCoordinates(GroundCoordinates(mesh, 0.0f, 0.0f, scales[i], scales[i],
                                                           ("map" + std::to_string(i + 1)).c_str()));
    }
    mesh.AttachEffect(effect);
}

Pointer<Node> Scenery::SkyBox()
{
    // Row 0 overhead, the horizon in the middle row, haze below it.
    const int width = 4;
    const int height = 64;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
    {
        const float t = std::min(1.0f, static_cast<float>(y) / (0.5f * static_cast<float>(height - 1)));
        const float top[3] = {52.0f, 104.0f, 196.0f};
        const float horizon[3] = {168.0f, 200.0f, 236.0f};
        for (int x = 0; x < width; ++x)
        {
            for (int c = 0; c < 3; ++c)
                rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] =
                    static_cast<std::uint8_t>(top[c] + (horizon[c] - top[c]) * t * t + 0.5f);
        }
    }
    const Pointer<Fm3::Texture> sky = ChainTexture("sky", width, height, rgb);

    const float s = SkyHalfSide;
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? s : -s, (i & 2) ? s : -s, (i & 4) ? s : -s);
    // The faces of a box seen from inside: counter-clockwise from within.
    const std::vector<std::int32_t> triples = {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                                               2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7};
    Pointer<TriMesh> box = MakeMesh("sboxShape", corners, triples);
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(8 * sizeof(Vector2f)));
    for (int i = 0; i < 8; ++i)
        uv[i] = Vector2f(0.5f, (i & 2) ? 0.0f : 1.0f);
    Pointer<Vector2fArray> coordinates(new Vector2fArray(8, uv, 0));
    coordinates->SetName(String("map1"));
    box->AttachEffect(new TextureEffect(sky, coordinates));

    Pointer<Node> node(new Node(1, 1));
    node->SetName(String("sbox"));
    node->AttachChild(box);
    return node;
}

std::uint8_t Scenery::Shade(const std::function<float(float, float)>& height, float x, float z)
{
    // The sun shines along the race's skier light, (-0.575, -1.376, -1).
    const float length = std::sqrt(0.575f * 0.575f + 1.376f * 1.376f + 1.0f);
    const float lx = 0.575f / length;
    const float ly = 1.376f / length;
    const float lz = 1.0f / length;
    const float step = 1.0f;
    const float dx = (height(x + step, z) - height(x - step, z)) / (2.0f * step);
    const float dz = (height(x, z + step) - height(x, z - step)) / (2.0f * step);
    const float n = std::sqrt(dx * dx + 1.0f + dz * dz);
    const float light = std::max(0.0f, (-dx * lx + ly - dz * lz) / n);
    return static_cast<std::uint8_t>(std::min(255.0f, 255.0f * (0.35f + 0.65f * light) + 0.5f));
}

void Scenery::TextureSnow(TriMesh& mesh, const std::function<float(float, float)>& height,
                          const GroundFrame& frame)
{
    const std::uint8_t white[3] = {246, 249, 255};
    Pointer<Fm3::Texture> snow = ColourTexture("snow", white);
    snow->SetWrap(Repeat, Repeat);

    // The grain: values of a fixed pseudo-random sequence, bluish white.
    const int grainSide = 32;
    std::vector<std::uint8_t> grain(static_cast<std::size_t>(grainSide * grainSide * 3));
    std::uint32_t state = 12345u;
    for (int i = 0; i < grainSide * grainSide; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const int value = 205 + static_cast<int>((state >> 24) % 51);
        grain[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(value - 4);
        grain[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(value - 2);
        grain[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(value);
    }
    Pointer<Fm3::Texture> detail = ChainTexture("snow_detail", grainSide, grainSide, grain);
    detail->SetWrap(Repeat, Repeat);
    detail->SetApplyMode(Modulate);

    // The lighting picture, row 0 at z0.
    const int lightWidth = 64;
    const int lightHeight = 256;
    std::vector<std::uint8_t> lit(static_cast<std::size_t>(lightWidth * lightHeight * 3));
    for (int row = 0; row < lightHeight; ++row)
    {
        const float z = frame.z0 + (frame.z1 - frame.z0) * (static_cast<float>(row) + 0.5f) / lightHeight;
        for (int column = 0; column < lightWidth; ++column)
        {
            const float x =
                frame.x0 + (frame.x1 - frame.x0) * (static_cast<float>(column) + 0.5f) / lightWidth;
            const std::uint8_t value = Shade(height, x, z);
            for (int c = 0; c < 3; ++c)
                lit[static_cast<std::size_t>((row * lightWidth + column) * 3 + c)] = value;
        }
    }
    Pointer<Fm3::Texture> light = ChainTexture("snow_light", lightWidth, lightHeight, lit);
    light->SetApplyMode(Modulate);

    Pointer<TextureEffect> effect(
        new TextureEffect(snow, GroundCoordinates(mesh, 0.0f, 0.0f, 0.1f, 0.1f, "map1")));
    effect->AppendTexture(detail);
    effect->AppendTextureCoordinates(GroundCoordinates(mesh, 0.0f, 0.0f, 0.25f, 0.25f, "map2"));
    effect->AppendTexture(light);
    effect->AppendTextureCoordinates(GroundCoordinates(mesh, frame.x0, frame.z0, 1.0f / (frame.x1 - frame.x0),
                                                       1.0f / (frame.z1 - frame.z0), "map3"));
    mesh.AttachEffect(effect);
}

std::vector<std::pair<std::string, Pointer<Node>>> Scenery::EcoModels()
{
    return {{"eco_trees", TreesModel()},
            {"eco_crowd", CrowdModel()},
            {"eco_fanflags", FanflagsModel()},
            {"eco_huts", HutsModel()}};
}

} // namespace DemoData
