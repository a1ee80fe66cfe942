// The drawing device's draws: the state a draw needs set on OpenGL, vertex
// layouts of the flexible vertex format, the client arrays of a layout and
// the draw of vertices from memory.

#include "compat/d3d9/drawing/GlDevice.h"

namespace Fm3
{

// Turns a Direct3D vertex format and a block of caller memory into one OpenGL client-array draw.
// SetFVF only stores the format; DrawPrimitiveUP has LayoutOf decode it into byte offsets, refuses
// what it cannot draw, and then runs PrepareDraw, BindArrays, the draw and UnbindArrays in that
// order. The stage states decide which texture unit reads which coordinate set, and colourScratch
// holds the reordered colours until the draw is done. PrepareDraw, UnbindArrays, VertexCountOf and
// PrimitiveMode serve DrawIndexedPrimitive as well.
bool GlDevice::LayoutOf(DWORD format, GlVertexLayout& layout)
{
    layout = GlVertexLayout{};
    if (!(format & D3DFVF_XYZ))
        return false;
    int offset = 0;
    layout.position = offset;
    offset += 12;
    if (format & D3DFVF_NORMAL)
    {
        layout.normal = offset;
        offset += 12;
    }
    if (format & D3DFVF_DIFFUSE)
    {
        layout.diffuse = offset;
        offset += 4;
    }
    // The layout has no field for a specular colour, but its 4 bytes must be stepped over or the
    // texture coordinates would start too early.
    if (format & D3DFVF_SPECULAR)
        offset += 4;
    // The count is a number in a bit field, not a flag per set: 0x200 gives 2. The field can hold
    // up to 15, while the layout has room for 8.
    const DWORD sets = (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (sets > 8)
        return false;
    for (DWORD i = 0; i < sets; ++i)
    {
        layout.texCoord[i] = offset;
        layout.texCoordSize[i] = 2;
        offset += 8;
    }
    // Position, normal, diffuse and one coordinate set give offsets 0, 12, 24 and 28 and a stride
    // of 36.
    layout.stride = offset;
    return true;
}

// Ten triangles take 30 vertices as a list but 12 as a strip or fan, where each one after the
// first adds a single vertex.
UINT GlDevice::VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitiveCount;
    case D3DPT_LINELIST:
        return primitiveCount * 2;
    case D3DPT_LINESTRIP:
        return primitiveCount + 1;
    case D3DPT_TRIANGLELIST:
        return primitiveCount * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitiveCount + 2;
    }
    return 0;
}

// Leaves mode untouched when it returns false. A new type needs a case both here and in
// VertexCountOf, since the draws refuse a type that either does not know.
bool GlDevice::PrimitiveMode(D3DPRIMITIVETYPE type, unsigned& mode)
{
    switch (type)
    {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        return true;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        return true;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        return true;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        return true;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        return true;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        return true;
    }
    return false;
}

void GlDevice::PrepareDraw(bool colours)
{
    ApplyTransforms();
    ApplyLights();
    // Texture uploads bind on the active unit, so the units are bound anew
    // for every draw.
    ApplyStages();
    ApplyMaterial(colours);
    programs.Apply(vertexShader, pixelShader);
    // The world matrix is multiplied in only after ApplyLights, so that it does not move the
    // lights. Its row-vector layout in memory is already the column order OpenGL reads, so no
    // transposing is needed.
    glMatrixMode(GL_MODELVIEW);
    glMultMatrixf(&world.m[0][0]);
    // Vertices without a colour are white.
    if (!colours)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// The pointers are memory addresses, so no buffer object may be bound to GL_ARRAY_BUFFER here, and
// both the vertices and colourScratch must stay in place until the draw has run.
void GlDevice::BindArrays(const GlVertexLayout& layout)
{
    const std::uint8_t* base = layout.base;
    const auto stride = static_cast<GLsizei>(layout.stride);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base + layout.position);
    if (layout.normal >= 0)
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, base + layout.normal);
    }
    else
    {
        glDisableClientState(GL_NORMAL_ARRAY);
        // A fixed zero normal, since the current normal is undefined after a draw that used a
        // normal array.
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (layout.diffuse >= 0)
    {
        // D3DCOLOR keeps blue in its low byte; OpenGL takes red first.
        colourScratch.resize(static_cast<std::size_t>(layout.count) * 4);
        for (int i = 0; i < layout.count; ++i)
        {
            const std::uint8_t* in = base + static_cast<std::size_t>(i) * layout.stride + layout.diffuse;
            std::uint8_t* out = colourScratch.data() + static_cast<std::size_t>(i) * 4;
            // 0xFF8040C0 lies in memory as C0 40 80 FF and is written as 80 40 C0 FF.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colourScratch.data());
    }
    else
    {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    for (int unit = 0; unit < unitCount; ++unit)
    {
        procs.clientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        // The low 16 bits name the coordinate set; the high bits hold flags for generated
        // coordinates. Two units may read the same set.
        const DWORD set = stageStates[unit][D3DTSS_TEXCOORDINDEX] & 0xFFFFu;
        if (set < 8 && layout.texCoord[set] >= 0)
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(layout.texCoordSize[set], GL_FLOAT, stride, base + layout.texCoord[set]);
        }
        else
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    procs.clientActiveTexture(GL_TEXTURE0);
}

// Switches off every unit's array whether or not it was used, so that no later draw reads through
// a pointer to memory that may be gone.
void GlDevice::UnbindArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < unitCount; ++unit)
    {
        procs.clientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    procs.clientActiveTexture(GL_TEXTURE0);
}

HRESULT GlDevice::SetFVF(DWORD format)
{
    fvf = format;
    return D3D_OK;
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    GlVertexLayout layout;
    unsigned mode = 0;
    const UINT count = VertexCountOf(type, primitiveCount);
    // A stride larger than the format needs is allowed; a smaller one would make vertices overlap.
    // Everything is checked before the first OpenGL call.
    if (!inScene || !vertices || !LayoutOf(fvf, layout) || stride < static_cast<UINT>(layout.stride) ||
        !PrimitiveMode(type, mode) || count == 0)
        return D3DERR_INVALIDCALL;
    layout.base = static_cast<const std::uint8_t*>(vertices);
    // The caller's stride replaces the computed one, while the offsets within the vertex stay as
    // decoded.
    layout.stride = static_cast<int>(stride);
    layout.count = static_cast<int>(count);
    PrepareDraw(layout.diffuse >= 0);
    BindArrays(layout);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    UnbindArrays();
    return D3D_OK;
}

} // namespace Fm3
