// The Direct3D 9 renderer's vertex data. The arrays of a draw are taken
// and let go; nothing is drawn from them yet. Released arrays give back the
// device buffers kept for them.

#include "engine/renderers/dx9/Dx9ArrayBinding.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

void Dx9Renderer::ReleaseVector3fArray(Vector3fArray* array)
{
    if (!array)
        return;
    ReleaseArrayObjects(array);
    if (RendererBinding* binding = array->GetRendererBindings().Find(this))
        delete Dx9ObjectOf<Dx9ArrayBinding>(binding->GetIdentifier());
    GetResourceSet<Vector3fArray>().Remove(array);
    array->GetRendererBindings().Release(this);
}

void Dx9Renderer::ReleaseIntArray(IntArray* array)
{
    if (!array)
        return;
    if (RendererBinding* binding = array->GetRendererBindings().Find(this))
    {
        if (auto* buffer = Dx9ObjectOf<IDirect3DIndexBuffer9>(binding->GetIdentifier()))
        {
            buffer->Release();
            --indexBufferCount;
        }
    }
    array->GetRendererBindings().Release(this);
    GetResourceSet<IntArray>().Remove(array);
}

// Array kinds this back end never binds.
void Dx9Renderer::ReleaseVector4fArray(Vector4fArray*)
{
}

void Dx9Renderer::ReleaseVector2fArray(Vector2fArray*)
{
}

void Dx9Renderer::ReleaseColorRGBArray(ColorRGBArray*)
{
}

void Dx9Renderer::ReleaseColorRGBAArray(ColorRGBAArray*)
{
}

void Dx9Renderer::EnableVertices()
{
    positions = currentGeometry ? currentGeometry->GetVertices() : nullptr;
    elements.clear();
}

void Dx9Renderer::DisableVertices()
{
    positions = nullptr;
}

void Dx9Renderer::EnableNormals()
{
    normals = currentGeometry ? currentGeometry->GetNormals() : nullptr;
}

void Dx9Renderer::DisableNormals()
{
    normals = nullptr;
}

void Dx9Renderer::EnableColorRGBAs()
{
    colorRGBAs = currentEffect ? currentEffect->GetColorRGBAs() : nullptr;
    colorRGBs = nullptr;
}

void Dx9Renderer::DisableColorRGBAs()
{
    colorRGBAs = nullptr;
}

void Dx9Renderer::EnableColorRGBs()
{
    colorRGBs = currentEffect ? currentEffect->GetColorRGBs() : nullptr;
    colorRGBAs = nullptr;
}

void Dx9Renderer::DisableColorRGBs()
{
    colorRGBs = nullptr;
}

void Dx9Renderer::EnableVertexAttributes(VertexShader* shader)
{
    attributes = shader;
}

void Dx9Renderer::DisableVertexAttributes(VertexShader*)
{
    attributes = nullptr;
}

void Dx9Renderer::DrawElements()
{
}

void Dx9Renderer::BeginPrimitive()
{
    runningOffset = 0;
}

void Dx9Renderer::CreateHardwareBuffers()
{
}

void Dx9Renderer::DrawVertexBuffer()
{
}

} // namespace Fm3
