/*
 * Finds where a race scene shows one ad, given as a rectangle of a texture, and sums how visible
 * those places are. The search runs in the constructor: the scene tree is walked for geometries
 * that use the ad's image, and each one's triangles are grouped by texture tile and turned into
 * world rectangles. From then on the ad passes the per-frame calls on to its rectangles and keeps
 * the sum of their values. The world corners are computed once, from the mesh transforms of that
 * moment, so the transforms must be up to date before an ad is made.
 */
#include "game/app/ads/RaceAd.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Texture.h"
#include "game/app/ads/AdLogCategories.h"
#include "game/app/ads/AdPolygon.h"
#include "game/app/ads/AdPolygonSet.h"
#include "game/app/ads/AdRectangle.h"
#include "game/terrain/sliced/SlicedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Fm3::Vector2f;
using Fm3::Vector3f;

namespace
{

// The index of the texture of the image definition in the effect's list,
// -1 when it holds none.
int TextureIndexIn(const Fm3::Effect* effect, const Fm3::SceneObject* imageDefinition)
{
    // Without this test a null image definition would match the first texture that has no image.
    if (!effect || !imageDefinition)
        return -1;
    for (int i = 0; i < effect->GetTextureCount(); ++i)
    {
        const Fm3::Texture* texture = effect->GetTexture(i);
        if (texture && texture->GetImage().Get() == imageDefinition)
            return i;
    }
    return -1;
}

// The tile of a texture coordinate, false beyond the range where a float
// still has a fraction (or for a value that is no number).
bool TileOf(float value, int& tile)
{
    // The comparison is negated so that NaN, which fails it, is refused too. The limit also keeps
    // the cast to int in range.
    if (!(std::fabs(value) < 16777216.0f))
        return false;
    // Floor rather than a plain cast, so that negative coordinates land in the right tile: -0.25
    // gives tile -1, where truncation would give 0.
    tile = static_cast<int>(std::floor(value));
    return true;
}

} // namespace

RaceAd::RaceAd(RaceAdOwner* owner, Fm3::SceneObject* texture, Fm3::Node* root, const float rect[4],
               int adGroup, int adId)
    : rectangles(1, 4), id(adId), group(adGroup), sceneRoot(root), statistics(owner), value(0.0f),
      imageDefinition(texture)
{
    // BuildRectangles reads the corners, so they must be set before the loop at the end of the
    // constructor.
    corners[0] = Vector2f(rect[0], rect[1]);
    corners[1] = Vector2f(rect[2], rect[1]);
    corners[2] = Vector2f(rect[2], rect[3]);
    corners[3] = Vector2f(rect[0], rect[3]);
    edges[0] = Vector2f(rect[2] - rect[0], 0.0f);
    edges[1] = Vector2f(0.0f, rect[3] - rect[1]);

    Fm3::Array<Fm3::Geometry*> meshes;
    CollectMeshes(sceneRoot, meshes);
    Fm3::Log::CategoryInfo(Fm3::AdStatisticsLogCategory, "%d Meshes found", meshes.GetQuantity());
    for (int i = 0; i < meshes.GetQuantity(); ++i)
        BuildRectangles(meshes[i]);
}

RaceAd::~RaceAd()
{
    // The array holds raw pointers, so the rectangles must be deleted by hand. The scene root, the
    // image definition and the statistics are borrowed and stay untouched.
    for (int i = 0; i < rectangles.GetQuantity(); ++i)
        delete rectangles[i];
}

AdRectangle* RaceAd::GetRectangle(int index) const
{
    const int count = rectangles.GetQuantity();
    // std::clamp needs a lower bound no greater than the upper one; an empty list would give it 0
    // and -1.
    if (count == 0)
        return nullptr;
    return rectangles[std::clamp(index, 0, count - 1)];
}

void RaceAd::Update(double time)
{
    value = 0.0f;
    for (int i = 0; i < rectangles.GetQuantity(); ++i)
    {
        rectangles[i]->Update(time);
        value += rectangles[i]->GetValue();
    }
}

void RaceAd::SetShareBucket(int k)
{
    for (int i = 0; i < rectangles.GetQuantity(); ++i)
        rectangles[i]->AddToShare(k);
}

void RaceAd::CreateDebugGeometry(Fm3::Node* debugNode)
{
    if (!debugNode)
        return;
    auto* block = static_cast<Fm3::ColorRGBA*>(Fm3::SystemCalls::Allocate(4 * sizeof(Fm3::ColorRGBA)));
    for (int i = 0; i < 4; ++i)
        block[i] = Fm3::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    Fm3::Pointer<Fm3::Effect> effect(new Fm3::VertexColorEffect(new Fm3::ColorRGBAArray(4, block)));
    for (int i = 0; i < rectangles.GetQuantity(); ++i)
        rectangles[i]->CreateDebugGeometry(debugNode, effect);
}

void RaceAd::CollectMeshes(Fm3::Spatial* object, Fm3::Array<Fm3::Geometry*>& meshes) const
{
    if (!object)
        return;
    // The exact type is compared, so a derived node falls through to the geometry test and is
    // dropped with everything below it.
    if (object->GetType() == &Fm3::Node::ClassType())
    {
        auto* node = static_cast<Fm3::Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectMeshes(node->GetChild(i), meshes);
        return;
    }
    if (!object->IsKindOf(Fm3::Geometry::ClassType()))
        return;
    for (int i = 0; i < object->GetEffectCount(); ++i)
    {
        if (TextureIndexIn(object->GetEffect(i), imageDefinition) >= 0)
        {
            meshes.Append(static_cast<Fm3::Geometry*>(object));
            // One matching effect is enough; going on could append the mesh twice and build its
            // rectangles twice.
            return;
        }
    }
}

void RaceAd::BuildRectangles(Fm3::Geometry* mesh)
{
    if (!mesh)
        return;
    // The effect that holds the texture gives the coordinates; without one
    // the first effect's first set.
    const Fm3::Effect* effect = mesh->GetEffectCount() > 0 ? mesh->GetEffect(0) : nullptr;
    int textureIndex = -1;
    // The first matching effect wins. The texture's index in that effect also selects the
    // coordinate set, so the two lists are taken to run in parallel.
    for (int i = 0; i < mesh->GetEffectCount() && textureIndex < 0; ++i)
    {
        textureIndex = TextureIndexIn(mesh->GetEffect(i), imageDefinition);
        if (textureIndex >= 0)
            effect = mesh->GetEffect(i);
    }
    const Fm3::Vector2fArray* coordinateSet =
        effect ? effect->GetTextureCoordinates(textureIndex < 0 ? 0 : textureIndex) : nullptr;

    // A sliced mesh holds its whole index list only while it draws all.
    auto* sliced =
        mesh->IsKindOf(Fm3::SlicedMesh::ClassType()) ? static_cast<Fm3::SlicedMesh*>(mesh) : nullptr;
    // The state is noted before the switch so that the end of the method can put it back. The
    // index array is fetched only after the switch, when the list is whole.
    const bool wasDrawingAll = sliced && sliced->IsDrawingAll();
    if (sliced)
        sliced->EnableSlicing(true);

    int candidates = 0;
    int merges = 0;
    int created = 0;
    const Fm3::Vector3fArray* vertexArray = mesh->GetVertices();
    const Fm3::IntArray* indexArray = mesh->GetIndices();
    const int vertexCount = vertexArray ? vertexArray->GetQuantity() : 0;
    // Every vertex needs a texture coordinate, because the index checks in the loop compare with
    // the vertex count alone and then read both arrays.
    if (mesh->GetGeometryType() == Fm3::Geometry::Triangles && coordinateSet && indexArray &&
        coordinateSet->GetQuantity() >= vertexCount && vertexCount > 0)
    {
        const Vector2f* uv = coordinateSet->GetData();
        std::vector<Vector3f> world(static_cast<std::size_t>(vertexCount));
        mesh->world.ApplyForwardToPoints(vertexCount, vertexArray->GetData(), world.data());

        // The bounds start inverted so that the corners replace them. Taking minimum and maximum
        // also accepts a flipped rectangle: u0 = 0.75 and u1 = 0.25 still give 0.25 to 0.75.
        float uMin = 1.0f, uMax = 0.0f, vMin = 1.0f, vMax = 0.0f;
        for (const Vector2f& corner : corners)
        {
            uMin = std::min(uMin, corner.x);
            uMax = std::max(uMax, corner.x);
            vMin = std::min(vMin, corner.y);
            vMax = std::max(vMax, corner.y);
        }

        AdPolygonSet groups;
        const std::int32_t* index = indexArray->GetData();
        const int triangleCount = indexArray->GetQuantity() / 3;
        for (int t = 0; t < triangleCount; ++t)
        {
            const std::int32_t i0 = index[3 * t], i1 = index[3 * t + 1], i2 = index[3 * t + 2];
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            // The triangle's centre decides both its tile and whether it belongs to the ad. A
            // centre at u = 2.6 gives tile 2 and fraction 0.6, which lies inside a part from 0.5
            // to 0.75. A triangle that only overlaps the part with its edge is left out.
            const float cu = (uv[i0].x + uv[i1].x + uv[i2].x) * 0.33333334f;
            const float cv = (uv[i0].y + uv[i1].y + uv[i2].y) * 0.33333334f;
            int tu, tv;
            if (!TileOf(cu, tu) || !TileOf(cv, tv))
                continue;
            const float fu = cu - static_cast<float>(tu);
            const float fv = cv - static_cast<float>(tv);
            if (!(uMin <= fu && fu <= uMax && vMin <= fv && fv <= vMax))
                continue;
            ++candidates;
            const Vector3f points[3] = {world[static_cast<std::size_t>(i0)],
                                        world[static_cast<std::size_t>(i1)],
                                        world[static_cast<std::size_t>(i2)]};
            const Vector2f coordinates[3] = {uv[i0], uv[i1], uv[i2]};
            if (groups.AddTriangle(tu, tv, points, coordinates))
                ++merges;
        }

        // Runs after the last triangle, when the groups hold all their members. Joins made here do
        // not enter the logged merge count.
        groups.MergeWithinTiles();
        for (const AdPolygon* polygon : groups.GetPolygons())
        {
            Vector3f worldCorners[4];
            // A lone triangle has three points and gives no rectangle; neither does a group for
            // which the mapping of the ad's corners fails.
            if (polygon->GetPointCount() > 3 && polygon->MapUvRectangle(corners, worldCorners))
            {
                rectangles.Append(new AdRectangle(statistics, worldCorners, this));
                ++created;
            }
        }
    }

    // Only a mesh that was slicing before is switched back; one that already drew everything stays
    // as it was.
    if (sliced && !wasDrawingAll)
        sliced->EnableSlicing(false);
    Fm3::Log::CategoryInfo(Fm3::AdStatisticsLogCategory,
                           "Found %d candidates, merged %d polygons, created %d world rectangles\n",
                           candidates, merges, created);
}
