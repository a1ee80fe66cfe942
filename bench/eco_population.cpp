// The vegetation of a track.
//
// BM_Populate: 10,000 instances with 2 infection passes on a 1024 x 1024
// distribution map over a generated terrain (the population runs while a
// track loads and again when the benchmark mode changes the eco level; the
// budget is 1 s).
// BM_CompoundTree: the growth of one procedural tree of the default settings
// (the budget is 10 ms).
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/services/image/Picture.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Texture.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoSimpleType.h"
#include "game/terrain/eco/EcoSystem.h"
#include "game/terrain/trees/CompoundTreeGenerator.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using namespace Fm3;

// Builds a synthetic track world once and times planting it, then times growing single trees from
// box-shaped parts. Scene holds what planting reads: the terrain quadtree, the computed
// distribution map and the node with the plant model. MakeEcoSystem loads two plant groups against
// that model, and BM_Populate runs Populate on the result. BM_CompoundTree makes its own meshes
// and does not use Scene. The field and the map both span Extent, so a terrain cell is 8 units
// wide and a map cell 2.
constexpr int MapSide = 1024;
constexpr float Extent = 2048.0f;
constexpr int FieldCells = 256;

class PlainPicture : public Picture
{
public:
    explicit PlainPicture(std::vector<std::uint8_t> values) : bytes(std::move(values)) {}
    const std::uint8_t* GetData() const override { return bytes.data(); }
    int GetWidth() const override { return MapSide; }
    int GetHeight() const override { return MapSide; }
    int GetBytesPerPixel() const override { return 1; }

private:
    std::vector<std::uint8_t> bytes;
};

// Copies a vector into memory from SystemCalls::Allocate, the form in which the array classes are
// given their data here. Elements are assigned into raw memory without being constructed, so T
// must be a plain value type such as the vectors and integers used below. The block is not freed
// here.
template <typename T>
T* Block(const std::vector<T>& values)
{
    auto* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return block;
}

Pointer<TriMesh> MakeMesh(const std::vector<Vector3f>& vertices, const std::vector<std::int32_t>& indices)
{
    return Pointer<TriMesh>(new TriMesh(new Vector3fArray(static_cast<int>(vertices.size()), Block(vertices)),
                                        new IntArray(static_cast<int>(indices.size()), Block(indices)), false,
                                        false));
}

// A bumpy slope over the map's rectangle, cells of 8 m.
Pointer<TriMesh> MakeField()
{
    const float cell = Extent / FieldCells;
    std::vector<Vector3f> vertices;
    // 257 x 257 vertices, one more than the cells each way, with x running fastest; the index
    // formula below relies on that order.
    for (int j = 0; j <= FieldCells; ++j)
        for (int i = 0; i <= FieldCells; ++i)
        {
            const float x = static_cast<float>(i) * cell;
            const float z = static_cast<float>(j) * cell;
            // The ground drops 0.3 per unit of z, to about -613 at the far edge, with bumps of up
            // to 2 units either way.
            vertices.emplace_back(x, 1.0f - 0.3f * z + 2.0f * std::sin(0.03f * x) * std::cos(0.02f * z), z);
        }
    std::vector<std::int32_t> indices;
    const int row = FieldCells + 1;
    for (int j = 0; j < FieldCells; ++j)
        for (int i = 0; i < FieldCells; ++i)
        {
            // For i = 0, j = 1 this gives 257, 258, 514 and 515. The cell's two triangles share
            // the edge v10 to v01 and both face up.
            const int v00 = j * row + i, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            for (int v : {v00, v01, v10, v10, v01, v11})
                indices.push_back(v);
        }
    return MakeMesh(vertices, indices);
}

// Bright bands on a dark ground, cell (0, 0) dark.
std::vector<std::uint8_t> Weights()
{
    std::vector<std::uint8_t> values(static_cast<std::size_t>(MapSide) * MapSide);
    for (int z = 0; z < MapSide; ++z)
        for (int x = 0; x < MapSide; ++x)
        {
            // Ranges from about -0.6 to 1.4. Negative values become 0, 0.5 becomes 100, and
            // anything from 1.275 up is held at 255 so that it fits the byte.
            const double s = std::sin(x * 0.013) * std::cos(z * 0.011) + 0.4;
            values[static_cast<std::size_t>(z) * MapSide + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(s > 0.0 ? std::min(255.0, s * 200.0) : 0.0);
        }
    // The formula gives 0.4 * 200 = 80 at the origin, so the dark corner has to be set by hand.
    values[0] = 0;
    return values;
}

// A textured box of the extent, standing on y = 0.
Pointer<TriMesh> MakeBox(float x0, float y0, float z0, float x1, float y1, float z1, Texture* texture)
{
    // The bits of a corner's index choose its coordinates: bit 0 x, bit 1 y, bit 2 z. Corner 5 is
    // thus (x1, y0, z1). The triangle list depends on this order and winds all twelve triangles to
    // face outward.
    const std::vector<Vector3f> corners = {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0},
                                           {x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}};
    Pointer<TriMesh> box = MakeMesh(corners, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    std::vector<Vector2f> uvs;
    // The texture coordinates are the corner's x and y unscaled, one per vertex, so front and back
    // match and the faces of constant x have a constant u.
    for (const Vector3f& c : corners)
        uvs.emplace_back(c.x, c.y);
    box->AttachEffect(new TextureEffect(texture, new Vector2fArray(8, Block(uvs))));
    return box;
}

// The order in the constructor matters: Main::Initialize comes before any mesh, node or texture is
// made, the terrain gets its mesh before Build, and the map is computed before anything is planted
// from it.
struct Scene
{
    Scene()
    {
        Main::Initialize();
        terrain.AddMesh(MakeField());
        terrain.Build();
        Pointer<TriMesh> rectangle = MakeMesh({{0, 0, 0}, {Extent, 0, 0}, {0, 0, Extent}}, {0, 2, 1});
        rectangle->UpdateTransformsAndBounds(0.0, true);
        map = std::make_unique<DistributionMap>(new PlainPicture(Weights()), rectangle.Get());
        map->ComputeDistribution();
        model = new Node;
        Pointer<Node> holder(new Node);
        // Must equal the model attribute in the group descriptions of MakeEcoSystem; change the
        // two together.
        holder->SetName("pPlane1");
        // A thin upright card, 2 units wide, 2 high and 0.01 deep.
        holder->AttachChild(MakeBox(-1, 0, 0, 1, 2, 0.01f, new Texture));
        model->AttachChild(holder);
    }

    std::unique_ptr<EcoSystem> MakeEcoSystem()
    {
        auto eco = std::make_unique<EcoSystem>("forest");
        const char* groups[] = {
            R"(<g name="fir" likeliness="3" infectionrate="0.3" infectionradius="4"><a model="pPlane1" modelcount="4" scale_min="0.8" scale_max="1.2" likeliness="1"/></g>)",
            R"(<g name="larch" likeliness="1" infectionrate="0.5" infectionradius="6"><a model="pPlane1" modelcount="2" likeliness="1"/></g>)",
        };
        for (const char* group : groups)
        {
            // The document owns the element passed to Load and dies at the end of this pass, so
            // Load has to finish with it here.
            TiXmlDocument document;
            document.Parse(group);
            auto* type = new EcoSimpleType;
            type->Load(document.RootElement(), model, eco->GetRandom());
            eco->AddEcoType(type);
        }
        return eco;
    }

    TerrainQuadtree terrain;
    // A pointer, so that the map can be made in the constructor's body, after Main::Initialize.
    std::unique_ptr<DistributionMap> map;
    Pointer<Node> model;
};

// Built on the first call and then shared. The benchmark library may enter BM_Populate several
// times while settling the iteration count, and the terrain is not rebuilt for each.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_Populate(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::unique_ptr<EcoSystem> eco = scene.MakeEcoSystem();
    for (auto _ : state)
    {
        // The returned root is released at the end of each pass, so that release is timed too.
        Pointer<Node> root = eco->Populate(10000, *scene.map, &scene.terrain, 1.0f, 2);
        benchmark::DoNotOptimize(root.Get());
    }
    // Read after the loop, so it describes the last pass.
    state.counters["placed"] = eco->GetInstanceCount();
}
BENCHMARK(BM_Populate)->Unit(benchmark::kMillisecond);

void BM_CompoundTree(benchmark::State& state)
{
    Pointer<Texture> bark(new Texture);
    Pointer<TriMesh> trunk = MakeBox(-0.2f, 0, -0.2f, 0.2f, 2, 0.2f, bark);
    Pointer<TriMesh> top = MakeBox(-0.5f, 0, -0.5f, 0.5f, 1, 0.5f, bark);
    // Holds the references that keep the branch meshes alive; the list handed to the generator has
    // only raw pointers, so this one must outlast it.
    std::vector<Pointer<TriMesh>> kept;
    std::vector<Geometry*> branches;
    // Five branches with the same cross-section, reaching 1 to 5 units along z.
    for (int k = 1; k <= 5; ++k)
    {
        kept.push_back(MakeBox(-0.1f, -0.05f, 0, 0.1f, 0.05f, static_cast<float>(k), bark));
        branches.push_back(kept.back());
    }
    const CompoundTreeGenerator generator(CompoundTreeGenerator::Settings{}, trunk, top, branches);
    // Set up once and not reset between passes, so the timed trees need not be alike.
    RandomGenerator random(0);
    for (auto _ : state)
    {
        Pointer<TriMesh> tree = generator.Generate("fir_0", random);
        benchmark::DoNotOptimize(tree.Get());
    }
}
BENCHMARK(BM_CompoundTree)->Unit(benchmark::kMicrosecond);

} // namespace
