/*
 * Merges a list of source meshes into one triangle mesh that is drawn as their shadow, and streams
 * the references that go with it. Create sizes and fills the shared buffers, wraps them in arrays,
 * constructs the mesh with its stencil state and attaches the controller, which receives the
 * source meshes, the light and the ground query. The vertices start at zero and wait for an
 * update, while the indices are final from the start. Save, Load and Link must agree on one order
 * of references: geometry first, then node.
 */
#include "engine/effects/shadow/ShadowMesh.h"

#include "engine/effects/shadow/ShadowMeshController.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/state/StencilBufferState.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShadowMesh, "Fm3.ShadowMesh", TriMesh)
FM3_IMPLEMENT_FACTORY(ShadowMesh)

namespace
{

// A default query flag for meshes that did not get one: every kind of ground.
constexpr int AllGround = -1;

// Each pixel is covered once: drawn where the stencil still holds 0, which
// the draw then raises.
void AttachStencil(ShadowMesh& mesh)
{
    Pointer<StencilBufferState> stencil(new StencilBufferState);
    stencil->enabled = true;
    stencil->writable = true;
    stencil->compare = 2;
    stencil->reference = 0;
    stencil->mask = 15;
    stencil->onStencilFail = 0;
    stencil->onDepthFail = 0;
    stencil->onDepthPass = 3;
    mesh.SetGlobalState(stencil);
}

} // namespace

ShadowMesh::ShadowMesh() : queryFlags(AllGround)
{
}

ShadowMesh::ShadowMesh(Pointer<Object> reference, Pointer<Vector3fArray> shadowVertices,
                       Pointer<IntArray> shadowIndices, int flags)
    : TriMesh(shadowVertices.Get(), shadowIndices.Get(), false, false), queryFlags(flags)
{
    // Geometry is tested first, so a reference that is both kinds goes to referenceGeometry. At
    // most one of the two is set here, and a null reference sets neither.
    if (reference && reference->IsKindOf(Geometry::ClassType()))
        referenceGeometry = static_cast<Geometry*>(reference.Get());
    else if (reference && reference->IsKindOf(Spatial::ClassType()))
        referenceNode = static_cast<Spatial*>(reference.Get());
    AttachStencil(*this);
}

ShadowMesh::~ShadowMesh() = default;

Pointer<ShadowMesh> ShadowMesh::Create(const Array<Geometry*>& meshes, Pointer<Light> light, GroundQuery* groundQuery,
                                       int flags, Pointer<Spatial> referenceNode)
{
    // The code below reads meshes[0] for the names and the fallback reference, so an empty list
    // has to stop here.
    if (meshes.GetQuantity() == 0)
        return Pointer<ShadowMesh>();
    long long vertexCount = 0;
    long long indexCount = 0;
    for (int m = 0; m < meshes.GetQuantity(); ++m)
    {
        const Geometry* mesh = meshes[m];
        if (mesh && mesh->GetVertices())
            vertexCount += mesh->GetVertices()->GetQuantity();
        if (mesh && mesh->GetIndices())
            indexCount += mesh->GetIndices()->GetQuantity();
    }
    // The sums are kept in 64 bits so that this test sees the true totals before they are narrowed
    // to int. Exactly 16777216 vertices or 67108864 indices still pass.
    if (vertexCount > (1 << 24) || indexCount > (1 << 26))
    {
        Log::Error("ShadowMesh::Create: %lld vertices and %lld indices are too many", vertexCount, indexCount);
        return Pointer<ShadowMesh>();
    }

    const int v = static_cast<int>(vertexCount);
    const int n = static_cast<int>(indexCount);
    // Zero until the first update places them: the mesh is bounded and may
    // be drawn before that.
    auto* vertexBlock = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * static_cast<std::size_t>(v > 0 ? v : 1)));
    for (int i = 0; i < v; ++i)
        vertexBlock[i] = Vector3f::ZERO;
    // At least one element is requested, so meshes without indices still get a block of nonzero
    // size.
    auto* indexBlock =
        static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * static_cast<std::size_t>(n > 0 ? n : 1)));
    int base = 0;
    int at = 0;
    // Must skip the same meshes as the counting loop above, or at would run past the end of
    // indexBlock.
    for (int m = 0; m < meshes.GetQuantity(); ++m)
    {
        const Geometry* mesh = meshes[m];
        if (!mesh)
            continue;
        if (const IntArray* own = mesh->GetIndices())
        {
            // Shifts each mesh's indices to its own range of the merged vertices. After a first
            // mesh of 4 vertices, index 2 of the second becomes 6.
            for (int i = 0; i < own->GetQuantity(); ++i)
                indexBlock[at++] = own->GetData()[i] + base;
        }
        // Moves on only after this mesh's indices are copied, since they count from its own first
        // vertex.
        if (mesh->GetVertices())
            base += mesh->GetVertices()->GetQuantity();
    }

    const String first = meshes[0] ? meshes[0]->GetName() : String();
    Pointer<Vector3fArray> vertexArray(new Vector3fArray(v, vertexBlock, 1));
    vertexArray->SetName(first + String("_shadowmesh_vertices"));
    Pointer<IntArray> indexArray(new IntArray(n, indexBlock, 1));
    indexArray->SetName(first + String("_shadowmesh_indices"));

    // Without a node the first mesh serves as the reference, and the constructor sorts it by type.
    // If that entry is null, the shadow has no reference at all.
    Pointer<Object> reference = referenceNode ? Pointer<Object>(referenceNode.Get()) : Pointer<Object>(meshes[0]);
    Pointer<ShadowMesh> shadow(new ShadowMesh(reference, vertexArray, indexArray, flags));
    auto* controller = new ShadowMeshController(meshes, light, groundQuery);
    controller->SetActive(true);
    shadow->AttachController(controller);
    shadow->worldIsCurrent = true;
    return shadow;
}

void ShadowMesh::SetName(const String& newName)
{
    TriMesh::SetName(newName);
    // Keeps the controller's name in step: a mesh named "a" gives controller 0 the name
    // "a_controller".
    if (GetControllerCount() > 0 && GetController(0))
        GetController(0)->SetName(newName + String("_controller"));
}

void ShadowMesh::Load(Stream& stream, StreamLink* record)
{
    TriMesh::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t geometryId = 0;
    std::uint32_t nodeId = 0;
    if (!stream.ReadValue4(geometryId) || !stream.ReadValue4(nodeId))
        return;
    // The ids can't be resolved yet, so both references stay null until Link runs. Without a
    // record the ids are read and dropped, which still moves the stream past them.
    referenceGeometry = nullptr;
    referenceNode = nullptr;
    if (record)
    {
        record->AddId(geometryId);
        record->AddId(nodeId);
    }
}

void ShadowMesh::Link(Stream& stream, StreamLink* record)
{
    TriMesh::Link(stream, record);
    if (!record)
        return;
    // Each GetNextId call moves on to the following id, so these two statements must keep the
    // order in which Load added them.
    Object* geometry = stream.GetLinkedObject(record->GetNextId());
    Object* node = stream.GetLinkedObject(record->GetNextId());
    // An object that is missing or of another kind leaves the reference null, which keeps the cast
    // valid.
    referenceGeometry = geometry && geometry->IsKindOf(Geometry::ClassType()) ? static_cast<Geometry*>(geometry) : nullptr;
    referenceNode = node && node->IsKindOf(Spatial::ClassType()) ? static_cast<Spatial*>(node) : nullptr;
}

bool ShadowMesh::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base returns false, the references are not registered either. Past this point their
    // own results are ignored and the mesh reports true.
    if (!TriMesh::Register(stream, owner, streamName))
        return false;
    if (referenceGeometry)
        referenceGeometry->Register(stream, this, streamName);
    if (referenceNode)
        referenceNode->Register(stream, this, streamName);
    return true;
}

void ShadowMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.WriteLink(referenceGeometry.Get());
    stream.WriteLink(referenceNode.Get());
}

int ShadowMesh::GetMemorySize() const
{
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(ShadowMesh) - sizeof(TriMesh));
}

int ShadowMesh::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two links of 4 bytes each, matching the two values that Load reads.
    return TriMesh::GetStreamSize(version) + 8;
}

} // namespace Fm3
