// The drawing device's indexed draws: the elements of the vertex
// declaration become OpenGL arrays (position, normal, colour and texture
// coordinates as client arrays, the other usages as generic attributes),
// read from each stream's buffer object or, for dynamic buffers, from
// memory; the indices likewise.

#include "compat/d3d9/drawing/GlBufferProcs.h"
#include "compat/d3d9/drawing/GlDevice.h"
#include "compat/d3d9/drawing/GlIndexBuffer.h"
#include "compat/d3d9/drawing/GlVertexBuffer.h"

#include <cstring>
#include <vector>

namespace Fm3
{

namespace
{

// Draws indexed primitives in two passes over the vertex declaration. The first resolves each
// element to a Source and an ElementFormat and refuses the draw if an element has no usable stream
// or would run past its buffer; the second points OpenGL at those sources. The arrays elements,
// sources and formats run in parallel, so one index means the same element in all three. The base
// vertex is folded into the source offsets, which lets the indices go to OpenGL unchanged. At the
// end the buffer bindings and arrays are undone, because DrawPrimitiveUP relies on finding none.
constexpr int MaxElements = 64;

// Numbers the draws, so that a buffer read by several elements of one draw
// counts that draw once (main thread only).
std::uint64_t drawSerial = 0;
// Size of the table of attributes in use; every index AttributeOf returns must stay below it (the
// highest is 7).
constexpr int MaxAttributes = 16;

// How OpenGL reads an element: size components of the given type. The bytes it takes up in the
// vertex serve the check against the buffer's end; a SHORT4 has 4 components in 8 bytes.
struct ElementFormat
{
    GLint size;
    GLenum type;
    int bytes;
};

// A type without a case makes the whole draw fail, even if no array would have used the element.
// D3DCOLOR and UBYTE4 give the same format, so code that must tell them apart has to look at the
// element's type.
bool FormatOf(std::uint8_t type, ElementFormat& format)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
        format = {1, GL_FLOAT, 4};
        return true;
    case D3DDECLTYPE_FLOAT2:
        format = {2, GL_FLOAT, 8};
        return true;
    case D3DDECLTYPE_FLOAT3:
        format = {3, GL_FLOAT, 12};
        return true;
    case D3DDECLTYPE_FLOAT4:
        format = {4, GL_FLOAT, 16};
        return true;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
        format = {4, GL_UNSIGNED_BYTE, 4};
        return true;
    case D3DDECLTYPE_SHORT2:
        format = {2, GL_SHORT, 4};
        return true;
    case D3DDECLTYPE_SHORT4:
        format = {4, GL_SHORT, 8};
        return true;
    default:
        return false;
    }
}

// The generic attribute of a usage that has no client array of its own,
// by the renderer's table of attribute indices; -1 when none.
int AttributeOf(std::uint8_t usage, std::uint8_t usageIndex)
{
    switch (usage)
    {
    // Position, normal and colour with index 0 go through client arrays, so only their index 1 has
    // an attribute here.
    case D3DDECLUSAGE_POSITION:
        return usageIndex == 1 ? 1 : -1;
    case D3DDECLUSAGE_BLENDWEIGHT:
        return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL:
        return usageIndex == 1 ? 4 : -1;
    case D3DDECLUSAGE_COLOR:
        return usageIndex == 1 ? 6 : -1;
    case D3DDECLUSAGE_FOG:
        return usageIndex == 0 ? 7 : -1;
    default:
        return -1;
    }
}

// Where one element's data starts for the draw: in a buffer object (an
// offset) or in memory.
struct Source
{
    // 0 means that the data is read from memory.
    GLuint name = 0;
    const std::uint8_t* memory = nullptr;
    // Counts from the start of the buffer in both cases, with stream offset, element offset and
    // base vertex included.
    std::size_t offset = 0;
    GLsizei stride = 0;

    const void* Pointer() const
    {
        // With a buffer object bound, OpenGL takes the pointer argument as a byte offset into it,
        // so the matching name must be bound before this value is passed on.
        return name != 0 ? reinterpret_cast<const void*>(offset) : static_cast<const void*>(memory + offset);
    }
};

} // namespace

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, UINT minIndex,
                                       UINT vertexCount, UINT startIndex, UINT primitiveCount)
{
    (void)minIndex;
    (void)vertexCount;
    unsigned mode = 0;
    const UINT count = VertexCountOf(type, primitiveCount);
    // The cast gives null both when no index buffer is set and when it is of another class; either
    // way the draw is refused.
    auto* indexBuffer = dynamic_cast<GlIndexBuffer*>(indices);
    if (!inScene || !declaration || !indexBuffer || !PrimitiveMode(type, mode) || count == 0)
        return D3DERR_INVALIDCALL;
    // Added in 64 bits, because a start of 0xFFFFFFFF plus 3 would wrap to 2 in 32 bits and pass.
    if (static_cast<std::uint64_t>(startIndex) + count > indexBuffer->GetIndexCount())
        return D3DERR_INVALIDCALL;
    // One entry more than MaxElements, for the end marker that GetDeclaration counts and copies
    // too.
    D3DVERTEXELEMENT9 elements[MaxElements + 1];
    UINT elementCount = 0;
    if (declaration->GetDeclaration(nullptr, &elementCount) < 0 || elementCount == 0 ||
        elementCount > MaxElements + 1 || declaration->GetDeclaration(elements, &elementCount) < 0)
        return D3DERR_INVALIDCALL;
    // Drops the end marker, so the loops below see real elements only.
    --elementCount;

    // Every element must lie within its stream for each vertex the indices
    // name, so that no array is read past its end.
    const std::uint64_t largest =
        static_cast<std::uint64_t>(indexBuffer->MaxIndex(startIndex, count)) + static_cast<std::int64_t>(baseVertex);
    // The sum above is unsigned and would wrap, so the sign is tested apart: a largest index of 5
    // with a base vertex of -8 gives -3 and is refused.
    if (baseVertex < 0 && static_cast<std::int64_t>(indexBuffer->MaxIndex(startIndex, count)) + baseVertex < 0)
        return D3DERR_INVALIDCALL;
    ++drawSerial;
    Source sources[MaxElements];
    ElementFormat formats[MaxElements];
    bool hasPosition = false;
    bool hasColour = false;
    for (UINT e = 0; e < elementCount; ++e)
    {
        const D3DVERTEXELEMENT9& element = elements[e];
        const auto found = streams.find(element.Stream);
        auto* buffer = found == streams.end() ? nullptr : dynamic_cast<GlVertexBuffer*>(found->second);
        if (!buffer || !FormatOf(element.Type, formats[e]))
            return D3DERR_INVALIDCALL;
        GlBufferStore& store = buffer->GetStore();
        const std::uint64_t stride = streamStrides[element.Stream];
        // Where index 0 would land: stream offset 64, element offset 12, base vertex 10 and stride
        // 32 give 64 + 12 + 320 = 396.
        const std::uint64_t first = static_cast<std::uint64_t>(streamOffsets[element.Stream]) + element.Offset +
                                    static_cast<std::uint64_t>(static_cast<std::int64_t>(baseVertex) *
                                                               static_cast<std::int64_t>(stride));
        // Repeats the sum in signed numbers, since a negative start cannot be held in the source's
        // offset.
        if (baseVertex < 0 && static_cast<std::int64_t>(streamOffsets[element.Stream]) + element.Offset +
                                      static_cast<std::int64_t>(baseVertex) * static_cast<std::int64_t>(stride) <
                                  0)
            return D3DERR_INVALIDCALL;
        // First already contains the base vertex, so it is taken off largest again. Continuing
        // from 396 with a largest index of 99 and a FLOAT3, the end is 396 + 3168 + 12 = 3576,
        // which the buffer's length must reach.
        const std::uint64_t last = first + (largest - static_cast<std::uint64_t>(static_cast<std::int64_t>(baseVertex))) * stride +
                                   static_cast<std::uint64_t>(formats[e].bytes);
        if (last > store.GetLength() || stride > 0xFFFF)
            return D3DERR_INVALIDCALL;
        // Every buffer of this draw, the index buffer included, is given the same serial number.
        sources[e].name = store.PrepareForDraw(drawSerial);
        sources[e].memory = store.GetBytes();
        sources[e].offset = static_cast<std::size_t>(first);
        sources[e].stride = static_cast<GLsizei>(stride);
        if (element.Usage == D3DDECLUSAGE_POSITION && element.UsageIndex == 0)
            hasPosition = true;
        // Must match the condition of the colour branch below: if this were true without a colour
        // array, PrepareDraw would skip setting white and the draw would use a leftover colour.
        if (element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex == 0 && element.Type == D3DDECLTYPE_D3DCOLOR)
            hasColour = true;
    }
    if (!hasPosition)
        return D3DERR_INVALIDCALL;

    const GlBufferProcs& buffers = GlBufferProcs::Current();
    // Comes after the last check, so a refused draw leaves matrices, lights and stages as they
    // were.
    PrepareDraw(hasColour);
    // Starts with these arrays off, so that the loop below switches on just those the declaration
    // supplies; vertices without a normal get the zero one.
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0.0f, 0.0f, 0.0f);
    glDisableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < unitCount; ++unit)
    {
        procs.clientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    bool attributeUsed[MaxAttributes] = {};
    // Each gl...Pointer call captures the buffer bound at that moment, and elements may come from
    // different streams, so this runs before each of them. Name 0 unbinds, as a source in memory
    // needs.
    auto bind = [&](const Source& source) {
        if (buffers.bindBuffer)
            buffers.bindBuffer(GL_ARRAY_BUFFER, source.name);
    };
    for (UINT e = 0; e < elementCount; ++e)
    {
        const D3DVERTEXELEMENT9& element = elements[e];
        const Source& source = sources[e];
        const ElementFormat& format = formats[e];
        if (element.Usage == D3DDECLUSAGE_POSITION && element.UsageIndex == 0 && format.type != GL_UNSIGNED_BYTE)
        {
            bind(source);
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(format.size < 2 ? 2 : format.size, format.type, source.stride, source.Pointer());
        }
        else if (element.Usage == D3DDECLUSAGE_NORMAL && element.UsageIndex == 0 && format.size == 3)
        {
            bind(source);
            glEnableClientState(GL_NORMAL_ARRAY);
            // This call takes no component count and reads three, hence the test for size 3 above.
            glNormalPointer(format.type, source.stride, source.Pointer());
        }
        else if (element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex == 0 &&
                 element.Type == D3DDECLTYPE_D3DCOLOR)
        {
            if (buffers.bgraColours)
            {
                bind(source);
                // GL_BGRA in place of a count makes OpenGL read the D3DCOLOR byte order itself, so
                // the colours need no copy.
                glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, source.stride, source.Pointer());
            }
            else
            {
                // Red first for OpenGL, from the bytes kept in memory.
                const std::size_t vertices = static_cast<std::size_t>(largest) + 1;
                colourScratch.resize(vertices * 4);
                const std::uint8_t* in = source.memory + source.offset;
                for (std::size_t i = 0; i < vertices; ++i, in += source.stride)
                {
                    colourScratch[4 * i] = in[2];
                    colourScratch[4 * i + 1] = in[1];
                    colourScratch[4 * i + 2] = in[0];
                    colourScratch[4 * i + 3] = in[3];
                }
                // The scratch colours lie in memory, and a buffer left bound would turn their
                // address into an offset.
                if (buffers.bindBuffer)
                    buffers.bindBuffer(GL_ARRAY_BUFFER, 0);
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, colourScratch.data());
            }
            glEnableClientState(GL_COLOR_ARRAY);
        }
        else if (element.Usage == D3DDECLUSAGE_TEXCOORD && format.type == GL_FLOAT)
        {
            // Every unit whose stage reads this set of coordinates.
            for (int unit = 0; unit < unitCount; ++unit)
            {
                if ((stageStates[unit][D3DTSS_TEXCOORDINDEX] & 0xFFFFu) != element.UsageIndex)
                    continue;
                bind(source);
                procs.clientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(format.size, GL_FLOAT, source.stride, source.Pointer());
            }
            procs.clientActiveTexture(GL_TEXTURE0);
        }
        else if (buffers.HasAttributes())
        {
            const int attribute = AttributeOf(element.Usage, element.UsageIndex);
            // When two elements map to the same attribute, the first in the declaration wins.
            if (attribute < 0 || attributeUsed[attribute])
                continue;
            bind(source);
            // Colour bytes are scaled to 0 to 1, so 255 arrives as 1.0; UBYTE4 and the short types
            // keep their whole values, so 255 arrives as 255.0.
            const GLboolean normalised = element.Type == D3DDECLTYPE_D3DCOLOR ? GL_TRUE : GL_FALSE;
            buffers.vertexAttribPointer(static_cast<GLuint>(attribute), format.size, format.type, normalised,
                                        source.stride, source.Pointer());
            buffers.enableVertexAttribArray(static_cast<GLuint>(attribute));
            attributeUsed[attribute] = true;
        }
    }

    GlBufferStore& indexStore = indexBuffer->GetStore();
    const GLuint indexName = indexStore.PrepareForDraw(drawSerial);
    const GLenum indexType = indexBuffer->GetFormat() == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // In bytes, as both calls below need: with 2-byte indices a start of 30 gives 60.
    const std::size_t indexOffset = static_cast<std::size_t>(startIndex) * indexBuffer->GetIndexSize();
    if (indexName != 0)
    {
        buffers.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
        glDrawElements(mode, static_cast<GLsizei>(count), indexType, reinterpret_cast<const void*>(indexOffset));
        buffers.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    else
    {
        // Indices in memory need the element binding empty, or their address would be read as an
        // offset.
        if (buffers.bindBuffer)
            buffers.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDrawElements(mode, static_cast<GLsizei>(count), indexType, indexStore.GetBytes() + indexOffset);
    }

    // DrawPrimitiveUP passes plain addresses, which a buffer still bound here would turn into
    // offsets.
    if (buffers.bindBuffer)
        buffers.bindBuffer(GL_ARRAY_BUFFER, 0);
    // UnbindArrays knows only the client arrays, so the generic attributes switched on above are
    // switched off here.
    for (int attribute = 0; attribute < MaxAttributes; ++attribute)
    {
        if (attributeUsed[attribute])
            buffers.disableVertexAttribArray(static_cast<GLuint>(attribute));
    }
    UnbindArrays();
    return D3D_OK;
}

} // namespace Fm3
