// The Direct3D 9 renderer's array path: the arrays the base enables for a
// draw are interleaved into one device vertex buffer kept on the positions
// array, the indices go into a device index buffer (kept on a static index
// array), and the geometry is drawn as its type says. Released arrays give
// back the device buffers kept for them.

#include "engine/renderers/dx9/Dx9ArrayBinding.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/foundation/log/Log.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/geometry/Polypoint.h"
#include "engine/scene/shader/VertexShader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace
{

// Arrays whose data never changes after they are made.
constexpr int StaticUsage = 2;
// Sizes both the usage table below and ArrayDraw's attributeSources, and bounds the attribute loop
// in BuildElements, so the three have to change together.
constexpr int AttributeCount = 16;
// Texture units beyond these get no coordinates.
constexpr int CoordinateUnits = 16;

// Vertex-attribute index -> (usage, usage index).
constexpr std::uint8_t AttributeUsages[AttributeCount][2] = {
    {D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_POSITION, 1}, {D3DDECLUSAGE_BLENDWEIGHT, 0},
    {D3DDECLUSAGE_NORMAL, 0},   {D3DDECLUSAGE_NORMAL, 1},   {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_COLOR, 1},    {D3DDECLUSAGE_FOG, 0},      {D3DDECLUSAGE_TEXCOORD, 0},
    {D3DDECLUSAGE_TEXCOORD, 1}, {D3DDECLUSAGE_TEXCOORD, 2}, {D3DDECLUSAGE_TEXCOORD, 3},
    {D3DDECLUSAGE_TEXCOORD, 4}, {D3DDECLUSAGE_TEXCOORD, 5}, {D3DDECLUSAGE_TEXCOORD, 6},
    {D3DDECLUSAGE_TEXCOORD, 7},
};

// Geometry type -> primitive.
constexpr D3DPRIMITIVETYPE Primitives[] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_LINESTRIP,
                                           D3DPT_TRIANGLELIST};

// The floats of one array for the fill: read up to its own quantity, the
// vertices past it get zeros.
struct FloatSource
{
    const float* data = nullptr;
    int quantity = 0;
    // Zero marks a source with no array behind it; FillVertexBuffer then writes nothing and does
    // not advance for it.
    int floats = 0;

    // A null array gives the default source, floats 0. An array without data keeps its float count
    // but gets quantity 0, so Write fills its place with zeros. The cast needs elements that are
    // plain floats packed without gaps.
    template <typename A>
    static FloatSource Of(const A* array, int floats)
    {
        FloatSource source;
        if (array)
        {
            source.data = reinterpret_cast<const float*>(array->GetData());
            source.quantity = array->GetData() ? array->GetQuantity() : 0;
            source.floats = floats;
        }
        return source;
    }

    // Copies one vertex's floats. With floats 3, vertex 5 takes 12 bytes starting at float 15; if
    // quantity is 4, the same call writes 12 zero bytes instead of reading past the array.
    void Write(std::uint8_t* out, int vertex) const
    {
        const std::size_t bytes = static_cast<std::size_t>(floats) * sizeof(float);
        if (vertex < quantity)
            std::memcpy(out, data + static_cast<std::ptrdiff_t>(vertex) * floats, bytes);
        else
            std::memset(out, 0, bytes);
    }
};

} // namespace

// What one DrawElements works with.
struct Dx9Renderer::ArrayDraw
{
    Geometry* geometry = nullptr;
    int vertexCount = 0;
    // Texture units that get coordinates.
    int unitCount = 0;
    // Indexed by vertex attribute. BuildElements fills it in ascending order while appending the
    // matching elements, and FillVertexBuffer walks it in that order, which keeps data and
    // declaration in step.
    FloatSource attributeSources[AttributeCount];
    // Both flags start true and Note clears one of them per array. Static positions with dynamic
    // normals clear both, and that mixed case gets a buffer for a single draw.
    bool allStatic = true;
    bool allDynamic = true;
    Dx9ArrayBinding* record = nullptr;

    // Null is ignored, so an array that is not enabled has no say in whether the draw counts as
    // static, dynamic or mixed.
    template <typename A>
    void Note(const A* array)
    {
        if (!array)
            return;
        if (array->GetUsage() == StaticUsage)
            allDynamic = false;
        else
            allStatic = false;
    }
};

void Dx9Renderer::ReleaseVector3fArray(Vector3fArray* array)
{
    if (!array)
        return;
    // Runs while the binding and its record still exist; the record is deleted just below.
    ReleaseArrayObjects(array);
    // The record was made with new in PrepareVertexBuffer and the binding holds nothing but its
    // identifier, so it is deleted here. This has to come before the binding's release, after
    // which the identifier could no longer be read. An array that was never drawn as positions has
    // no binding and skips this.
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
            // Gives back the reference that PrepareIndexBuffer took for the binding; the reference
            // for the draw was already dropped at the end of DrawElements.
            buffer->Release();
            --indexBufferCount;
        }
    }
    array->GetRendererBindings().Release(this);
    GetResourceSet<IntArray>().Remove(array);
    // The map is keyed by address. An entry left behind would make a later array at the same
    // address look like a dynamic one with room to spare.
    dynamicIndexRoom.erase(array);
}

// Array kinds this back end never binds.
void Dx9Renderer::ReleaseVector4fArray(Vector4fArray*)
{
}

// Texture coordinates reach the device as copies inside the vertex buffer kept on the positions
// array, so there is nothing to give back here.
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
    // Without a geometry this stays null, and DrawElements then returns before touching the
    // device.
    positions = currentGeometry ? currentGeometry->GetVertices() : nullptr;
    // Marks the array path as the one in use until BeginPrimitive clears the flag.
    arrayPathActive = 1;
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
    // Colours come from the effect, not from the geometry as positions and normals do.
    colorRGBAs = currentEffect ? currentEffect->GetColorRGBAs() : nullptr;
    // One vertex has room for one colour element, so enabling one kind drops the other.
    colorRGBs = nullptr;
    lastResult = device->SetRenderState(D3DRS_COLORVERTEX, 1);
}

void Dx9Renderer::DisableColorRGBAs()
{
    colorRGBAs = nullptr;
    lastResult = device->SetRenderState(D3DRS_COLORVERTEX, 0);
}

void Dx9Renderer::EnableColorRGBs()
{
    colorRGBs = currentEffect ? currentEffect->GetColorRGBs() : nullptr;
    // FillVertexBuffer prefers RGBA colours when both are set, so a leftover RGBA array would hide
    // these.
    colorRGBAs = nullptr;
    lastResult = device->SetRenderState(D3DRS_COLORVERTEX, 1);
}

void Dx9Renderer::DisableColorRGBs()
{
    colorRGBs = nullptr;
    lastResult = device->SetRenderState(D3DRS_COLORVERTEX, 0);
}

void Dx9Renderer::EnableVertexAttributes(VertexShader* shader)
{
    // While this is set, BuildElements appends an element for each attribute index that has an
    // array in the shader.
    attributes = shader;
}

void Dx9Renderer::DisableVertexAttributes(VertexShader*)
{
    attributes = nullptr;
}

// Lays out one interleaved vertex: position, normal, colour, texture coordinates, then shader
// attributes. With normals, colours and one texture unit the offsets are 0, 12, 24 and 28, and
// runningOffset ends at 36, the stride. FillVertexBuffer repeats this order and these sizes by
// hand, so a change here needs the same change there.
void Dx9Renderer::BuildElements(ArrayDraw& draw)
{
    auto add = [this](std::uint8_t type, std::uint8_t usage, std::uint8_t usageIndex, int bytes) {
        elements.push_back(D3DVERTEXELEMENT9{0, static_cast<std::uint16_t>(runningOffset), type,
                                             D3DDECLMETHOD_DEFAULT, usage, usageIndex});
        // Serves as the next element's offset while the list grows and as the whole stride once it
        // is complete.
        runningOffset += bytes;
    };
    // PrepareVertexBuffer closes the list with an end marker, so each draw has to start from an
    // empty one.
    elements.clear();
    runningOffset = 0;
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    draw.Note(positions);
    if (normals)
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
        draw.Note(normals);
    }
    if (colorRGBAs || colorRGBs)
    {
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
        // The enable methods leave at most one of the two colour arrays set; Note passes over the
        // null one.
        draw.Note(colorRGBAs);
        draw.Note(colorRGBs);
    }

    // Units up to the last one in use get coordinates; one that is off in
    // between still gets an element, with its stage made harmless.
    int n = static_cast<int>(units.size()) < CoordinateUnits ? static_cast<int>(units.size()) : CoordinateUnits;
    // Trims units at the end that are neither enabled nor have coordinates. With units on, off,
    // on, off and no coordinates on the off ones, n becomes 3 and unit 1 still gets its element.
    while (n > 0 && !units[static_cast<std::size_t>(n - 1)].enabled && !units[static_cast<std::size_t>(n - 1)].uvs)
        --n;
    draw.unitCount = n;
    for (int u = 0; u < n; ++u)
    {
        const TextureUnit& unit = units[static_cast<std::size_t>(u)];
        const auto stage = static_cast<DWORD>(u);
        if (!unit.enabled)
        {
            lastResult = device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
            lastResult = device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
            lastResult = device->SetTexture(stage, nullptr);
        }
        add(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, static_cast<std::uint8_t>(u), 8);
        // A unit without coordinates borrows those of unit 0, the same choice FillVertexBuffer
        // makes. If unit 0 has none either, Note gets null and ignores it.
        draw.Note(unit.uvs ? unit.uvs : units[0].uvs);
    }
    if (n < static_cast<int>(units.size()))
    {
        // Disabling a stage's colour operation ends the texture cascade there, so the stages after
        // it are off too. A pass that sets up a stage by hand must therefore mark that unit
        // enabled, or this switches it off.
        lastResult = device->SetTextureStageState(static_cast<DWORD>(n), D3DTSS_COLOROP, D3DTOP_DISABLE);
        lastResult = device->SetTexture(static_cast<DWORD>(n), nullptr);
    }

    if (attributes)
    {
        for (int a = 0; a < AttributeCount; ++a)
        {
            // Attribute 8, for example, is declared as texture coordinate set 0 and attribute 5 as
            // colour 0.
            const std::uint8_t usage = AttributeUsages[a][0];
            const std::uint8_t usageIndex = AttributeUsages[a][1];
            // An index yields at most one element: a two-float array wins over a three-float one,
            // and that over a four-float one.
            if (Pointer<Vector2fArray> array = attributes->GetAttributeVector2Array(a))
            {
                add(D3DDECLTYPE_FLOAT2, usage, usageIndex, 8);
                // The source keeps a raw data pointer after the local Pointer is gone, so the
                // shader's array has to stay in place until the buffer is filled.
                draw.attributeSources[a] = FloatSource::Of(array.Get(), 2);
                draw.Note(array.Get());
            }
            else if (Pointer<Vector3fArray> array3 = attributes->GetAttributeVector3Array(a))
            {
                add(D3DDECLTYPE_FLOAT3, usage, usageIndex, 12);
                draw.attributeSources[a] = FloatSource::Of(array3.Get(), 3);
                draw.Note(array3.Get());
            }
            else if (Pointer<Vector4fArray> array4 = attributes->GetAttributeVector4Array(a))
            {
                add(D3DDECLTYPE_FLOAT4, usage, usageIndex, 16);
                draw.attributeSources[a] = FloatSource::Of(array4.Get(), 4);
                draw.Note(array4.Get());
            }
        }
    }
}

// Writes the vertices in exactly the layout BuildElements has just recorded, using its
// runningOffset as the stride. It has to run in the same draw, before positions, normals, units or
// colours change.
void Dx9Renderer::FillVertexBuffer(IDirect3DVertexBuffer9* buffer, const ArrayDraw& draw)
{
    if (!buffer)
        return;
    void* data = nullptr;
    // Zero offset and size lock the whole buffer. The discard flag is meant for buffers created
    // with D3DUSAGE_DYNAMIC, and PrepareVertexBuffer picks that usage from the same allDynamic
    // flag.
    lastResult = buffer->Lock(0, 0, &data, draw.allDynamic ? D3DLOCK_DISCARD : 0);
    if (D3dFailed(lastResult) || !data)
        return;
    const FloatSource position = FloatSource::Of(positions, 3);
    const FloatSource normal = FloatSource::Of(normals, 3);
    // Unit u's coordinates, or unit 0's; none at all leaves the bytes as
    // they are.
    FloatSource coordinates[CoordinateUnits];
    const int unitCount = draw.unitCount;
    for (int u = 0; u < unitCount; ++u)
    {
        Vector2fArray* uvs = units[static_cast<std::size_t>(u)].uvs;
        coordinates[u] = FloatSource::Of(uvs ? uvs : units[0].uvs, 2);
    }
    const ColorRGBA* rgba = colorRGBAs ? colorRGBAs->GetData() : nullptr;
    const int rgbaCount = rgba ? colorRGBAs->GetQuantity() : 0;
    const ColorRGB* rgb = !colorRGBAs && colorRGBs ? colorRGBs->GetData() : nullptr;
    const int rgbCount = rgb ? colorRGBs->GetQuantity() : 0;
    // Depends on the arrays and not on their data: the declaration holds a colour element as soon
    // as an array is set, so its four bytes must be stepped over even when the array is empty.
    const bool colour = colorRGBAs || colorRGBs;

    auto* out = static_cast<std::uint8_t*>(data);
    const auto stride = static_cast<std::size_t>(runningOffset);
    // Two cursors are at work: out moves by the full stride per vertex, at moves through the
    // elements inside it.
    for (int i = 0; i < draw.vertexCount; ++i, out += stride)
    {
        std::uint8_t* at = out;
        position.Write(at, i);
        at += 12;
        if (normals)
        {
            normal.Write(at, i);
            at += 12;
        }
        if (colour)
        {
            // Vertices past the end of the colour array keep this zero, black with zero alpha. RGB
            // colours are packed with alpha 1.
            DWORD packed = 0;
            if (rgba && i < rgbaCount)
                packed = PackColour(rgba[i]);
            else if (rgb && i < rgbCount)
                packed = PackColour(ColorRGBA(rgb[i].r, rgb[i].g, rgb[i].b, 1.0f));
            std::memcpy(at, &packed, 4);
            at += 4;
        }
        // The cursor moves 8 bytes even when nothing is written, otherwise the attributes behind
        // would land at the wrong offsets.
        for (int u = 0; u < unitCount; ++u, at += 8)
        {
            if (coordinates[u].data)
                coordinates[u].Write(at, i);
        }
        for (const FloatSource& source : draw.attributeSources)
        {
            // No array, hence no element in the declaration. An array without data still has its
            // float count and gets zeros.
            if (!source.floats)
                continue;
            source.Write(at, i);
            at += static_cast<std::size_t>(source.floats) * sizeof(float);
        }
    }
    lastResult = buffer->Unlock();
}

// Finds or makes the vertex buffer and declaration for the draw and sets both on the device.
// BuildElements must have run, since stride, element list and the static flags come from it. The
// caller gets one reference to release, or null when creation failed.
IDirect3DVertexBuffer9* Dx9Renderer::PrepareVertexBuffer(ArrayDraw& draw)
{
    // The record on the positions array, made on its first draw.
    RendererBinding* binding = positions->GetRendererBindings().Find(this);
    Dx9ArrayBinding* record = binding ? Dx9ObjectOf<Dx9ArrayBinding>(binding->GetIdentifier()) : nullptr;
    const bool fresh = !record;
    if (!record)
    {
        record = new Dx9ArrayBinding;
        if (binding)
            positions->GetRendererBindings().Release(this);
        // From here on the record can be reached through the binding, and ReleaseVector3fArray
        // deletes it.
        positions->GetRendererBindings().Add(new RendererBinding(this, draw.geometry, Dx9ResourceIdOf(record)));
        GetResourceSet<Vector3fArray>().Insert(positions);
    }
    draw.record = record;
    const int stride = runningOffset;
    // Buffer size and declaration both follow from these two numbers. A geometry of 100 vertices
    // with normals has stride 24; switching on one texture unit makes it 32, and the old 2400-byte
    // buffer is dropped for one of 3200.
    const bool changed = record->stride != stride || record->vertexCount != draw.vertexCount;
    if (changed && !fresh)
    {
        const char* name = draw.geometry->GetName().GetText();
        Log::Debug("Refreshing Buffers for %s", name ? name : "");
        if (record->vertexBuffer)
        {
            record->vertexBuffer->Release();
            record->vertexBuffer = nullptr;
            --vertexBufferCount;
        }
    }

    IDirect3DVertexBuffer9* buffer = record->vertexBuffer;
    bool created = false;
    if (!buffer)
    {
        const auto length = static_cast<UINT>(stride) * static_cast<UINT>(draw.vertexCount);
        // Direct3D 9 does not accept dynamic usage in the managed pool, so dynamic buffers go to
        // the default pool, whose resources have to be released before a device reset.
        const DWORD usage = draw.allDynamic ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY;
        const D3DPOOL pool = draw.allDynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        lastResult = device->CreateVertexBuffer(length, usage, 0, pool, &buffer, nullptr);
        if (D3dFailed(lastResult))
            buffer = nullptr;
        created = true;
    }
    // A new buffer needs filling in any case. A kept static one is not filled again; a kept
    // dynamic one is refilled on its first draw in a frame, so further passes in that frame reuse
    // the contents.
    if (created || (!draw.allStatic && record->frameStamp != frameCount))
        FillVertexBuffer(buffer, draw);
    // Static and dynamic buffers stay with the array; a mixed one is for
    // this draw only.
    if (created && buffer && (draw.allStatic || draw.allDynamic))
    {
        record->vertexBuffer = buffer;
        ++vertexBufferCount;
        // Creation gave the reference the record keeps; this one is for the caller. A mixed buffer
        // gets no second reference, so the caller's Release gives up the one from its creation.
        buffer->AddRef();
    }
    else if (!created && buffer)
    {
        buffer->AddRef();
    }

    lastResult = device->SetStreamSource(0, buffer, 0, static_cast<UINT>(stride));
    // The end marker Direct3D expects behind the last element, added after the stride has been
    // taken.
    elements.push_back(D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0});
    if (changed && record->declaration)
    {
        record->declaration->Release();
        record->declaration = nullptr;
        --declarationCount;
    }
    if (!record->declaration)
    {
        // Reached for a fresh record, after a change, or when an earlier attempt failed. Stride
        // and vertex count are noted either way, so a failed declaration alone does not make the
        // next draw throw away the buffer.
        lastResult = device->CreateVertexDeclaration(elements.data(), &record->declaration);
        if (D3dFailed(lastResult))
            record->declaration = nullptr;
        else
            ++declarationCount;
        record->stride = stride;
        record->vertexCount = draw.vertexCount;
        record->allDynamic = draw.allDynamic ? 1 : 0;
    }
    record->frameStamp = frameCount;
    lastResult = device->SetVertexDeclaration(record->declaration);
    return buffer;
}

// Sets the index buffer on the device and returns it with one reference for the caller, or null if
// it could not be created.
IDirect3DIndexBuffer9* Dx9Renderer::PrepareIndexBuffer(IntArray* indices)
{
    // Every index array keeps its buffer on its binding: a static one is
    // filled once, a dynamic one at every draw, in a buffer made anew only
    // when the array has outgrown it.
    const bool isStatic = indices->GetUsage() == StaticUsage;
    const int count = indices->GetQuantity();
    IDirect3DIndexBuffer9* kept = nullptr;
    if (RendererBinding* binding = indices->GetRendererBindings().Find(this))
        kept = Dx9ObjectOf<IDirect3DIndexBuffer9>(binding->GetIdentifier());
    // An entry here tells that the kept buffer was made for a dynamic array, and how many indices
    // it has room for.
    const auto roomEntry = dynamicIndexRoom.find(indices);
    const int previousRoom = roomEntry == dynamicIndexRoom.end() ? 0 : roomEntry->second;
    if (kept && isStatic && roomEntry == dynamicIndexRoom.end())
    {
        kept->AddRef();
        lastResult = device->SetIndices(kept);
        return kept;
    }
    // A static array with an entry was dynamic before. A kept buffer without an entry has
    // previousRoom 0, which is below count, so an array that has turned dynamic also ends up here.
    if (kept && (isStatic || previousRoom < count))
    {
        // Outgrown, or its array changed between static and dynamic.
        kept->Release();
        --indexBufferCount;
        indices->GetRendererBindings().Release(this);
        kept = nullptr;
    }
    const bool sixteenBits = caps.MaxVertexIndex <= 0x10000;
    const UINT size = sixteenBits ? 2u : 4u;
    IDirect3DIndexBuffer9* buffer = kept;
    if (!buffer)
    {
        // A dynamic array that grows gets room to grow on.
        int room = count;
        // With room for 100 indices, a need for 120 gives 200 and a need for 300 gives 300. The
        // upper limit keeps the doubling inside an int.
        if (!isStatic && previousRoom > 0 && previousRoom <= INT32_MAX / 2)
            room = std::max(count, previousRoom * 2);
        lastResult = device->CreateIndexBuffer(static_cast<UINT>(room) * size, D3DUSAGE_WRITEONLY,
                                               sixteenBits ? D3DFMT_INDEX16 : D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                               &buffer, nullptr);
        if (D3dFailed(lastResult))
            buffer = nullptr;
        if (buffer)
        {
            // Creation gave one reference, which belongs to the binding; this second one is for
            // the caller.
            buffer->AddRef();
            indices->GetRendererBindings().Add(new RendererBinding(this, currentGeometry, Dx9ResourceIdOf(buffer)));
            GetResourceSet<IntArray>().Insert(indices);
            ++indexBufferCount;
        }
        // The entry must match the buffer: set for a dynamic one, removed when the new buffer is
        // static or could not be created.
        if (buffer && !isStatic)
            dynamicIndexRoom[indices] = room;
        else if (roomEntry != dynamicIndexRoom.end())
            dynamicIndexRoom.erase(roomEntry);
    }
    else
    {
        buffer->AddRef();
    }
    if (buffer)
    {
        void* data = nullptr;
        // Locks the part in use, not the whole room: 120 sixteen-bit indices lock 240 bytes even
        // if the buffer has room for 200.
        lastResult = buffer->Lock(0, static_cast<UINT>(count) * size, &data, 0);
        if (D3dSucceeded(lastResult) && data)
        {
            const std::int32_t* source = indices->GetData();
            if (sixteenBits)
            {
                auto* out = static_cast<std::uint16_t*>(data);
                for (int i = 0; i < count; ++i)
                    out[i] = static_cast<std::uint16_t>(source[i] & 0xFFFF);
            }
            else
            {
                std::memcpy(data, source, static_cast<std::size_t>(count) * 4);
            }
            lastResult = buffer->Unlock();
        }
    }
    lastResult = device->SetIndices(buffer);
    return buffer;
}

// Draws the current geometry from the enabled arrays. Positions and indices with data are
// required; without them nothing reaches the device.
void Dx9Renderer::DrawElements()
{
    Geometry* geometry = currentGeometry;
    IntArray* indices = geometry ? geometry->GetIndices() : nullptr;
    if (!device || !positions || positions->GetQuantity() <= 0 || !positions->GetData() || !indices ||
        indices->GetQuantity() <= 0 || !indices->GetData())
        return;
    // The device would read past the vertex buffer for an index beyond it
    // (shorter arrays are filled up with zeros in the buffer).
    if (!geometry->IndicesDrawableWithin(positions->GetQuantity()))
        return;
    ArrayDraw draw;
    draw.geometry = geometry;
    draw.vertexCount = positions->GetQuantity();
    // The order matters: this leaves the stride, element list and static flags that
    // PrepareVertexBuffer reads.
    BuildElements(draw);
    IDirect3DVertexBuffer9* vertexBuffer = PrepareVertexBuffer(draw);
    IDirect3DIndexBuffer9* indexBuffer = PrepareIndexBuffer(indices);

    const int type = geometry->GetGeometryType();
    // Points and lines are drawn over their active vertices.
    int active = draw.vertexCount;
    if (geometry->IsKindOf(Polyline::ClassType()))
        active = static_cast<Polyline*>(geometry)->GetActiveQuantity();
    else if (geometry->IsKindOf(Polypoint::ClassType()))
        active = static_cast<Polypoint*>(geometry)->GetActiveQuantity();
    // The active quantity is set apart from the array's length, so it is cut down to the vertices
    // the buffer really holds.
    if (active > draw.vertexCount)
        active = draw.vertexCount;
    int primitives = 0;
    switch (type)
    {
    case 0:
        primitives = active;
        break;
    case 1:
        // An odd vertex at the end is left out: 7 active vertices make 3 lines.
        primitives = active / 2;
        break;
    case 2:
    case 3:
        // A strip of 5 vertices has 4 lines. With no active vertices this is -1, which the test
        // before the draw rejects.
        primitives = active - 1;
        break;
    case 4:
        // Triangles are counted from the indices and may use all vertices; 10 indices give 3
        // triangles.
        primitives = indices->GetQuantity() / 3;
        active = draw.vertexCount;
        break;
    default:
        break;
    }
    // A kept buffer may hold more than the array: indices beyond the array
    // are never drawn.
    static constexpr int IndicesPerPrimitive[5] = {1, 2, 1, 1, 3};
    // A strip of 4 lines needs 5 indices and 4 separate lines need 8. The table's entries for
    // types 2 and 3 are not used, as strips take the first branch. The 64-bit arithmetic keeps the
    // products from overflowing.
    const std::int64_t needed = type == 2 || type == 3 ? static_cast<std::int64_t>(primitives) + 1
                                : type >= 0 && type < 5 ? static_cast<std::int64_t>(primitives) * IndicesPerPrimitive[type]
                                                        : 0;
    if (needed > indices->GetQuantity())
        primitives = 0;
    // Unknown types leave primitives at 0, so this test also keeps type within the Primitives
    // table.
    if (primitives > 0 && active > 0)
        lastResult = device->DrawIndexedPrimitive(Primitives[type], 0, 0, static_cast<UINT>(active), 0,
                                                  static_cast<UINT>(primitives));
    // Drops the draw's own references; buffers kept on their arrays live on through the reference
    // held there.
    if (vertexBuffer)
        vertexBuffer->Release();
    if (indexBuffer)
        indexBuffer->Release();
}

void Dx9Renderer::BeginPrimitive()
{
    // Undoes the mark EnableVertices sets.
    arrayPathActive = 0;
    runningOffset = 0;
}

} // namespace Fm3
