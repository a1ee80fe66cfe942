// The Direct3D 9 renderer's road for lockable geometry: the vertex and index
// interfaces get device twins of their buffers (Dx9VertexBuffer,
// Dx9IndexBuffer), copy their data over, and the geometry is drawn as a
// triangle list from the twins' streams.

#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/geometry/LockableGeometry.h"

namespace Fm3
{

namespace
{

// The effect's own vertex data, or null. An interface without a declaration counts as none, so
// callers may use GetDeclaration() on the result without a test.
VertexInterface* SecondSource(LockableGeometry* geometry)
{
    LockableEffect* effect = geometry->GetEffect();
    VertexInterface* second = effect ? effect->GetVertexInterface() : nullptr;
    return second && second->GetDeclaration() ? second : nullptr;
}

} // namespace

// Gives the interfaces of the current geometry, and of its effect if that has vertices, their
// device twins and then copies the data over. Twins of shared memory buffers are looked up first,
// so several geometries can use one.
void Dx9Renderer::CreateHardwareBuffers()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry || !device)
        return;
    VertexInterface* vertices = geometry->GetVertexInterface();
    IndexInterface* indices = geometry->GetIndexInterface();
    if (!vertices || !indices || !vertices->GetDeclaration())
        return;
    VertexInterface* second = SecondSource(geometry);

    // One vertex layout for both sources, the geometry's elements first and the effect's after
    // them. Both interfaces get the same twin.
    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    declaration->AppendElements(*vertices->GetDeclaration());
    if (second)
        declaration->AppendElements(*second->GetDeclaration());

    VertexBuffer* memoryVertices = vertices->GetMemoryBuffer();
    IndexBuffer* memoryIndices = indices->GetMemoryBuffer();
    const bool shareVertices = memoryVertices && memoryVertices->IsShared();
    const bool shareIndices = memoryIndices && memoryIndices->IsShared();

    Pointer<Dx9VertexBuffer> vertexBuffer;
    if (shareVertices)
    {
        const auto found = sharedVertexBuffers.find(memoryVertices);
        // The same memory buffer may be drawn with an effect that adds other elements, so a shared
        // twin fits only if its declaration equals the merged one.
        if (found != sharedVertexBuffers.end() && found->second.device->GetDeclaration() &&
            found->second.device->GetDeclaration()->Equals(*declaration))
            vertexBuffer = found->second.device;
    }
    Pointer<Dx9IndexBuffer> indexBuffer;
    if (shareIndices)
    {
        const auto found = sharedIndexBuffers.find(memoryIndices);
        // Indices have no layout to compare, so being found is enough.
        if (found != sharedIndexBuffers.end())
            indexBuffer = found->second.device;
    }

    if (!vertexBuffer)
    {
        // The count on the device goes up before its raw pointer is handed to the new buffer.
        device->AddRef();
        vertexBuffer = new Dx9VertexBuffer(declaration, vertices->GetVertexQuantity(), device);
        if (memoryVertices)
            vertexBuffer->SetActiveQuantity(memoryVertices->GetActiveQuantity());
        // Also replaces an entry whose declaration did not match, so the map holds the latest twin
        // for this memory buffer.
        if (shareVertices)
            sharedVertexBuffers[memoryVertices] = SharedVertexBuffer{memoryVertices, vertexBuffer};
        // The flag is false for a twin made here and true for one found in the shared map.
        vertices->SetHardwareBuffer(vertexBuffer, false);
        if (second)
            second->SetHardwareBuffer(vertexBuffer, false);
    }
    else
    {
        vertices->SetHardwareBuffer(vertexBuffer, true);
        if (second)
            second->SetHardwareBuffer(vertexBuffer, true);
    }
    if (!indexBuffer)
    {
        device->AddRef();
        indexBuffer = new Dx9IndexBuffer(memoryIndices ? memoryIndices->GetBufferType() : 0,
                                         indices->GetIndexQuantity(), device);
        if (memoryIndices)
            indexBuffer->SetActiveQuantity(memoryIndices->GetActiveQuantity());
        if (shareIndices)
            sharedIndexBuffers[memoryIndices] = SharedIndexBuffer{memoryIndices, indexBuffer};
        indices->SetHardwareBuffer(indexBuffer, false);
    }
    else
    {
        indices->SetHardwareBuffer(indexBuffer, true);
    }

    // Comes after all twins are attached, since this is where the data goes into them. The
    // effect's interface is synchronised as well because its elements live in the same vertex
    // buffer.
    vertices->Synchronize();
    indices->Synchronize();
    if (second)
        second->Synchronize();
}

// Draws the current lockable geometry, making its twins on the first draw. While the device is
// lost it gives the vertex twins up and draws nothing.
void Dx9Renderer::DrawVertexBuffer()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry || !device)
        return;
    VertexInterface* vertices = geometry->GetVertexInterface();
    IndexInterface* indices = geometry->GetIndexInterface();
    if (!vertices || !indices)
        return;
    if (lost)
    {
        // Made again after the reset.
        vertices->ReleaseDeviceBuffer();
        if (VertexInterface* second = SecondSource(geometry))
            second->ReleaseDeviceBuffer();
        return;
    }
    if (!vertices->GetHardwareBuffer() || !indices->GetHardwareBuffer())
        CreateHardwareBuffers();
    // The casts also catch a twin that is still null because CreateHardwareBuffers returned early.
    auto* vertexBuffer = dynamic_cast<Dx9VertexBuffer*>(vertices->GetHardwareBuffer());
    auto* indexBuffer = dynamic_cast<Dx9IndexBuffer*>(indices->GetHardwareBuffer());
    if (!vertexBuffer || !indexBuffer)
        return;
    const int vertexCount = vertices->GetVertexQuantity();
    const int indexCount = indices->GetIndexQuantity();
    if (vertexCount <= 0 || indexCount <= 0)
        return;

    lastResult = device->SetVertexDeclaration(vertexBuffer->GetDeviceDeclaration());
    const int streams = vertexBuffer->GetStreamCount();
    // Each stream with its own stride: one element's size when every
    // element has a stream, the packed vertex otherwise.
    for (int i = 0; i < streams; ++i)
        lastResult = device->SetStreamSource(static_cast<UINT>(i), vertexBuffer->GetStreamBuffer(i), 0,
                                             static_cast<UINT>(vertexBuffer->GetStreamStride(i)));
    lastResult = device->SetIndices(indexBuffer->GetDeviceBuffer());
    // Whole triangles only: 10 indices draw 3 and leave the last index unused.
    lastResult = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertexCount), 0,
                                              static_cast<UINT>(indexCount / 3));
    // DrawElements sets stream 0 alone, so without this the higher streams would stay bound to
    // these buffers in later draws.
    for (int i = 0; i < streams; ++i)
        lastResult = device->SetStreamSource(static_cast<UINT>(i), nullptr, 0, 0);
}

} // namespace Fm3
