/*
 * Merges many small placed meshes into one set of vertex, index, normal, colour and texture
 * coordinate arrays, so that they are drawn as a single mesh. AddPart queues the parts, Build
 * copies them into new arrays, and Draw passes the result on to TriMesh. For a camera-facing mesh,
 * Draw first has FaceCamera recompute the merged positions from the parts' own vertices. That
 * relies on both walking the part list in the same order, so the parts must keep their order and
 * vertex counts after a build.
 */
#include "game/terrain/eco/EcoMesh.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/render/Renderer.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(EcoMesh, "Fm3.EcoMesh", TriMesh)
FM3_IMPLEMENT_FACTORY(EcoMesh)

namespace
{

// Arrays no one changes after the build: renderers may keep them on the device.
constexpr int StaticUsage = 2;

// A block of count zeroed elements from the engine's allocator.
template <typename T>
T* ZeroedBlock(int count)
{
    // At least one element is requested, so an empty mesh does not ask the allocator for zero
    // bytes.
    const int n = count > 0 ? count : 1;
    T* block = static_cast<T*>(SystemCalls::Allocate(static_cast<std::size_t>(n) * sizeof(T)));
    // The raw memory holds no objects yet, so each element is constructed in place; a failed
    // allocation skips the loop and null is returned.
    for (int i = 0; block && i < n; ++i)
        new (block + i) T();
    return block;
}

Effect* FirstEffect(const Geometry* part)
{
    return part->GetEffectCount() > 0 ? part->GetEffect(0) : nullptr;
}

int VertexCount(const Geometry* part)
{
    return part->GetVertices() ? part->GetVertices()->GetQuantity() : 0;
}

int IndexCount(const Geometry* part)
{
    return part->GetIndices() ? part->GetIndices()->GetQuantity() : 0;
}

// Entry i of the array, or zero where the array is missing or too short.
template <typename T, typename ArrayType>
T EntryOrZero(const ArrayType* values, int i)
{
    return values && i < values->GetQuantity() ? values->GetData()[i] : T();
}

} // namespace

EcoMesh::EcoMesh() : parts(10, 1), cameraFacing(false)
{
}

EcoMesh::EcoMesh(bool cameraFacing_) : parts(1, 1), cameraFacing(cameraFacing_)
{
}

EcoMesh::~EcoMesh() = default;

void EcoMesh::AddPart(TriMesh* mesh, const Transformation& placement)
{
    // Dropping null here is what lets Build and FaceCamera use every queued mesh without a check.
    if (!mesh)
        return;
    parts.Append(EcoMeshPart{Pointer<TriMesh>(mesh), placement});
}

void EcoMesh::Build()
{
    int vertexCount = 0;
    int indexCount = 0;
    bool hasNormals = false;
    bool hasColors = false;
    bool hasAlphaColors = false;
    bool hasCoordinates = false;
    // The first pass adds up the sizes and notes which attributes at least one part has, so that
    // the blocks can be allocated once at their final size.
    for (int p = 0; p < parts.GetQuantity(); ++p)
    {
        const TriMesh* part = parts[p].mesh;
        vertexCount += VertexCount(part);
        indexCount += IndexCount(part);
        hasNormals = hasNormals || part->GetNormals();
        if (const Effect* effect = FirstEffect(part))
        {
            hasColors = hasColors || effect->GetColorRGBs();
            hasAlphaColors = hasAlphaColors || effect->GetColorRGBAs();
            hasCoordinates = hasCoordinates ||
                             (effect->GetTextureCoordinateCount() > 0 && effect->GetTextureCoordinates(0));
        }
    }

    auto* positions = ZeroedBlock<Vector3f>(vertexCount);
    auto* merged = ZeroedBlock<std::int32_t>(indexCount);
    // From here on a null pointer means that no part has the attribute; the copy loop and the
    // array setup below test the pointers instead of the flags.
    Vector3f* turned = hasNormals ? ZeroedBlock<Vector3f>(vertexCount) : nullptr;
    ColorRGB* colors = hasColors ? ZeroedBlock<ColorRGB>(vertexCount) : nullptr;
    ColorRGBA* alphaColors = hasAlphaColors ? ZeroedBlock<ColorRGBA>(vertexCount) : nullptr;
    Vector2f* coordinates = hasCoordinates ? ZeroedBlock<Vector2f>(vertexCount) : nullptr;

    int base = 0;
    int nextIndex = 0;
    for (int p = 0; p < parts.GetQuantity(); ++p)
    {
        const TriMesh* part = parts[p].mesh;
        const Transformation& placement = parts[p].placement;
        const IntArray* partIndices = part->GetIndices();
        // Part indices count from the part's own first vertex, so they are shifted by the vertices
        // merged before it: after a part with 4 vertices, index 2 of the next part becomes 6.
        for (int i = 0; i < IndexCount(part); ++i)
            merged[nextIndex++] = partIndices->GetData()[i] + base;
        const Effect* effect = FirstEffect(part);
        const ColorRGBArray* partColors = effect ? effect->GetColorRGBs() : nullptr;
        const ColorRGBAArray* partAlphaColors = effect ? effect->GetColorRGBAs() : nullptr;
        const Vector2fArray* partCoordinates =
            effect && effect->GetTextureCoordinateCount() > 0 ? effect->GetTextureCoordinates(0) : nullptr;
        const Vector3fArray* partNormals = part->GetNormals();
        const Vector3f* source = part->GetVertices() ? part->GetVertices()->GetData() : nullptr;
        const int count = VertexCount(part);
        for (int i = 0; i < count; ++i)
        {
            const int v = base + i;
            positions[v] = placement.ApplyForward(source[i]);
            if (turned)
            {
                const Vector3f n = EntryOrZero<Vector3f>(partNormals, i);
                // A normal is a direction, so it takes the placement's rotation but not its
                // translation or scale.
                turned[v] = placement.IsIdentity() ? n : placement.GetRotate() * n;
            }
            if (colors)
                colors[v] = EntryOrZero<ColorRGB>(partColors, i);
            if (alphaColors)
                alphaColors[v] = EntryOrZero<ColorRGBA>(partAlphaColors, i);
            if (coordinates)
                coordinates[v] = EntryOrZero<Vector2f>(partCoordinates, i);
        }
        // Advanced only after the part's indices and vertices are written, since both use the old
        // value as their start.
        base += count;
    }

    // A camera-facing mesh rewrites its vertices every frame: they keep the
    // constructor's usage.
    vertices = cameraFacing ? new Vector3fArray(vertexCount, positions)
                            : new Vector3fArray(vertexCount, positions, StaticUsage);
    indices = new IntArray(indexCount, merged, StaticUsage);
    normals = turned ? new Vector3fArray(vertexCount, turned, StaticUsage) : nullptr;

    // A rebuild finds the effect of the previous build and reuses it. For the same reason
    // coordinate set 0 is replaced below when it exists, instead of a second set being appended.
    if (GetEffectCount() == 0)
        AttachEffect(new TextureEffect);
    Effect* effect = GetEffect(0);
    if (colors)
        effect->SetColorRGBs(new ColorRGBArray(vertexCount, colors, StaticUsage));
    if (alphaColors)
        effect->SetColorRGBAs(new ColorRGBAArray(vertexCount, alphaColors, StaticUsage));
    if (coordinates)
    {
        Pointer<Vector2fArray> array(new Vector2fArray(vertexCount, coordinates, StaticUsage));
        if (effect->GetTextureCoordinateCount() > 0)
            effect->SetTextureCoordinates(0, array);
        else
            effect->AppendTextureCoordinates(array);
    }

    // The bound has to follow the positions just installed, so this comes after the vertex array
    // is replaced.
    UpdateModelBound();
}

void EcoMesh::FaceCamera(const Camera* camera)
{
    if (!camera || !vertices)
        return;
    // The view direction is a direction: it is brought into model space
    // without the mesh's translation.
    const Vector3f view = world.ApplyInverseVector(camera->world.GetRotate().GetColumn(2));
    // The angle about y from +z to the view direction, with its height ignored. A view along +x
    // gives 90 degrees, so c is 0 and s is 1, and the vertex (0, 0, 1) turns to (1, 0, 0). A
    // vertical view has x and z of 0 and leaves the parts unturned.
    const float angle = std::atan2(view.x, view.z);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The merged array is overwritten in place while the source stays the parts' own vertices, so
    // turns do not add up from frame to frame.
    Vector3f* out = vertices->GetData();
    const int capacity = vertices->GetQuantity();
    int v = 0;
    for (int p = 0; p < parts.GetQuantity(); ++p)
    {
        const TriMesh* part = parts[p].mesh;
        const Transformation& placement = parts[p].placement;
        const Vector3f offset = placement.IsIdentity() ? Vector3f::ZERO : placement.GetTranslate();
        const Vector3f* source = part->GetVertices() ? part->GetVertices()->GetData() : nullptr;
        const int count = VertexCount(part);
        // v runs on across the parts to match the layout Build made. The capacity check stops the
        // writing when parts were queued after the last build and have no room in the array.
        for (int i = 0; i < count && v < capacity; ++i, ++v)
        {
            const Vector3f& m = source[i];
            out[v] = Vector3f(c * m.x + s * m.z, m.y, c * m.z - s * m.x) + offset;
        }
    }
}

void EcoMesh::Draw(Renderer* renderer, bool flag)
{
    // The turn must come before the base class draws, or the frame would show the previous camera
    // direction. Without a camera the vertices stay as they were last written.
    if (cameraFacing && renderer && renderer->GetCamera())
        FaceCamera(renderer->GetCamera());
    TriMesh::Draw(renderer, flag);
}

int EcoMesh::GetMemorySize() const
{
    // Adds what this class has beyond TriMesh and the part list at its full capacity, not just the
    // entries in use. The queued meshes themselves are not counted.
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(EcoMesh) - sizeof(TriMesh)) +
           parts.GetMaxQuantity() * static_cast<int>(sizeof(EcoMeshPart));
}

} // namespace Fm3
