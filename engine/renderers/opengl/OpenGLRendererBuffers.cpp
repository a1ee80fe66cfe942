// The OpenGL renderer's road for lockable geometry: its vertex and index
// interfaces get a pair of OpenGL hardware buffers filled from memory, static
// elements and static indices in buffer objects, and the geometry is drawn
// one array per element.

#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/OpenGLIndexBuffer.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/renderers/opengl/OpenGLVertexBuffer.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/geometry/LockableGeometry.h"

namespace Fm3
{

namespace
{

// Compared with both the access mode of a vertex element and the type of the index buffer; only
// what matches goes into a buffer object.
constexpr int StaticAccess = 2;

struct ElementFormat
{
    GLenum componentType;
    GLint components;
};

// Indexed by the element type: type 2 is three floats, type 6 two shorts. Types 4, 9, 10 and 11
// all read as four unsigned bytes.
constexpr ElementFormat ElementFormats[] = {
    {GL_FLOAT, 1},         {GL_FLOAT, 2},         {GL_FLOAT, 3},         {GL_FLOAT, 4},
    {GL_UNSIGNED_BYTE, 4}, {GL_SHORT, 1},         {GL_SHORT, 2},         {GL_SHORT, 3},
    {GL_SHORT, 4},         {GL_UNSIGNED_BYTE, 4}, {GL_UNSIGNED_BYTE, 4}, {GL_UNSIGNED_BYTE, 4},
};

// The client array of each usage; 0: not drawn. The usages that would be
// generic attributes (1, 2, 5, 7 and 8) have no attribute index of their
// own on this road, so they are left out of the draw.
constexpr GLenum UsageArrays[] = {GL_VERTEX_ARRAY, 0, 0, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, 0, GL_TEXTURE_COORD_ARRAY,
                                  0, 0, 0, 0};

// Returns 0 for a usage outside the table as well, so callers have a single test for leaving an
// element out.
GLenum UsageArray(int usage)
{
    return usage >= 0 && usage < static_cast<int>(sizeof UsageArrays / sizeof UsageArrays[0]) ? UsageArrays[usage]
                                                                                             : 0;
}

// An unknown type falls back to a single float instead of reading past the table.
ElementFormat FormatOf(int type)
{
    return type >= 0 && type < static_cast<int>(sizeof ElementFormats / sizeof ElementFormats[0])
               ? ElementFormats[type]
               : ElementFormat{GL_FLOAT, 1};
}

// The effect may bring vertex elements of its own; this is null when there is no effect or it has
// none.
VertexInterface* CompanionInterface(LockableGeometry* geometry)
{
    LockableEffect* effect = geometry->GetEffect();
    return effect ? effect->GetVertexInterface() : nullptr;
}

} // namespace

// Builds one vertex buffer that serves both the geometry's and the effect's vertex interface, plus
// an index buffer. The order matters: merge the declarations, attach the buffers, synchronise them
// from memory, and only then upload, because glBufferDataARB copies the data at the call.
void OpenGLRenderer::CreateHardwareBuffers()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry)
        return;
    VertexInterface* vertices = geometry->GetVertexInterface();
    IndexInterface* indices = geometry->GetIndexInterface();
    if (!vertices || !indices || !vertices->GetDeclaration())
        return;
    VertexInterface* companion = CompanionInterface(geometry);
    // A companion without a declaration counts as absent, so the steps below need to test only the
    // pointer.
    if (companion && !companion->GetDeclaration())
        companion = nullptr;

    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    // The geometry's elements come first and the effect's follow. With two from the geometry, the
    // effect's first element has index 2 in the streams, buffer names and draw loop.
    declaration->AppendElements(*vertices->GetDeclaration());
    if (companion)
        declaration->AppendElements(*companion->GetDeclaration());

    // Sized by the geometry's vertices alone; the companion's elements share that count.
    Pointer<OpenGLVertexBuffer> vertexBuffer(new OpenGLVertexBuffer(declaration, vertices->GetVertexQuantity()));
    if (VertexBuffer* memory = vertices->GetMemoryBuffer())
        vertexBuffer->SetActiveQuantity(memory->GetActiveQuantity());
    IndexBuffer* memoryIndices = indices->GetMemoryBuffer();
    // Without a memory buffer the type is 0, which is not static, so the indices stay in client
    // memory.
    Pointer<OpenGLIndexBuffer> indexBuffer(
        new OpenGLIndexBuffer(indices->GetIndexQuantity(), memoryIndices ? memoryIndices->GetBufferType() : 0));
    if (memoryIndices)
        indexBuffer->SetActiveQuantity(memoryIndices->GetActiveQuantity());

    // Marked as not current: the synchronisation copies memory to them. The
    // interfaces hold the previous pair until now; it goes with its buffer
    // objects when they let it go.
    vertices->SetHardwareBuffer(vertexBuffer, false);
    if (companion)
        companion->SetHardwareBuffer(vertexBuffer, false);
    indices->SetHardwareBuffer(indexBuffer, false);
    vertices->Synchronize();
    if (companion)
        companion->Synchronize();
    indices->Synchronize();

    // Without buffer objects nothing more is needed: DrawVertexBuffer reads the synchronised
    // streams from client memory.
    if (Gl::glGenBuffersARB && Gl::glBindBufferARB && Gl::glBufferDataARB)
    {
        vertexBuffer->DeleteBufferObjects();
        for (int i = 0; i < vertexBuffer->GetElementCount(); ++i)
        {
            // Elements with another access mode get no buffer name and are drawn from their client
            // stream.
            if (declaration->GetElementAccessMode(i) != StaticAccess)
                continue;
            GLuint name = 0;
            Gl::glGenBuffersARB(1, &name);
            vertexBuffer->SetBufferName(i, name);
            Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
            Gl::glBufferDataARB(GL_ARRAY_BUFFER_ARB, vertexBuffer->GetStreamLength(i), vertexBuffer->GetStream(i),
                                GL_STATIC_DRAW_ARB);
        }
        // Otherwise the next client pointer would be taken as an offset into the last buffer
        // filled.
        Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

        indexBuffer->DeleteBufferObject();
        IntArray* data = indexBuffer->GetIndices();
        if (indexBuffer->GetBufferType() == StaticAccess && data)
        {
            GLuint name = 0;
            Gl::glGenBuffersARB(1, &name);
            indexBuffer->SetBufferName(name);
            Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, name);
            // Four bytes for each index, matching GL_UNSIGNED_INT in the draw: 300 indices make
            // 1200 bytes.
            Gl::glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                                static_cast<GLsizeiptrARB>(data->GetQuantity()) * 4, data->GetData(),
                                GL_STATIC_DRAW_ARB);
            Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    }
    glGetError();
}

// Works in three steps: point a client array at each drawable element, draw the triangles, then
// walk the same elements to switch the arrays off. The buffers are made on the first draw.
void OpenGLRenderer::DrawVertexBuffer()
{
    LockableGeometry* geometry = currentLockableGeometry;
    if (!geometry || !geometry->GetVertexInterface() || !geometry->GetIndexInterface())
        return;
    if (!geometry->GetVertexInterface()->GetHardwareBuffer() || !geometry->GetIndexInterface()->GetHardwareBuffer())
        CreateHardwareBuffers();
    // The cast gives null both for a missing buffer and for one of another class, and nothing is
    // drawn in either case.
    auto* vertexBuffer = dynamic_cast<OpenGLVertexBuffer*>(geometry->GetVertexInterface()->GetHardwareBuffer());
    auto* indexBuffer = dynamic_cast<OpenGLIndexBuffer*>(geometry->GetIndexInterface()->GetHardwareBuffer());
    if (!vertexBuffer || !indexBuffer || !vertexBuffer->GetDeclaration())
        return;
    VertexDeclaration* declaration = vertexBuffer->GetDeclaration();
    const bool buffers = static_cast<bool>(Gl::glBindBufferARB);

    // Remembers whether an element left a buffer bound, so that buffer 0 is bound only on the
    // change to a client stream. Two static elements followed by a client one bind twice and
    // unbind once.
    bool arrayBufferBound = false;
    for (int i = 0; i < vertexBuffer->GetElementCount(); ++i)
    {
        const GLenum array = UsageArray(declaration->GetElementUsage(i));
        if (array == 0)
            continue;
        const ElementFormat format = FormatOf(declaration->GetElementType(i));
        const void* pointer = vertexBuffer->GetStream(i);
        // An element the buffer cannot hold (usage or usage index beyond its
        // tables) has no stream and is left out.
        if (!pointer && vertexBuffer->GetBufferName(i) == 0)
            continue;
        if (vertexBuffer->GetBufferName(i) != 0 && buffers)
        {
            Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer->GetBufferName(i));
            pointer = nullptr;
            arrayBufferBound = true;
        }
        else if (arrayBufferBound)
        {
            // A client stream after a buffer element: no buffer may stay bound.
            Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            arrayBufferBound = false;
        }
        switch (array)
        {
        case GL_VERTEX_ARRAY:
            glVertexPointer(format.components, format.componentType, 0, pointer);
            break;
        case GL_NORMAL_ARRAY:
            // OpenGL normals have three components by definition, so no count is passed.
            glNormalPointer(format.componentType, 0, pointer);
            break;
        case GL_COLOR_ARRAY:
            glColorPointer(format.components, format.componentType, 0, pointer);
            break;
        default:
            // Both the pointer set here and the glEnableClientState after the switch act on the
            // selected unit, so the unit must be chosen first.
            SelectTextureUnit(declaration->GetElementUsageIndex(i));
            glTexCoordPointer(format.components, format.componentType, 0, pointer);
            break;
        }
        glEnableClientState(array);
    }

    IntArray* data = indexBuffer->GetIndices();
    const GLsizei count = data ? static_cast<GLsizei>(data->GetQuantity()) : 0;
    if (indexBuffer->GetBufferName() != 0 && buffers)
    {
        Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer->GetBufferName());
        // Null is offset 0 into the index buffer bound above.
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
        Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    else if (data && count > 0)
    {
        if (buffers)
            Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, data->GetData());
    }

    // Also passes elements that were skipped for having no stream; disabling an array that is
    // already off does no harm.
    for (int i = 0; i < vertexBuffer->GetElementCount(); ++i)
    {
        const GLenum array = UsageArray(declaration->GetElementUsage(i));
        if (array == 0)
            continue;
        if (array == GL_TEXTURE_COORD_ARRAY)
            SelectTextureUnit(declaration->GetElementUsageIndex(i));
        glDisableClientState(array);
    }
    // The flag is set only when glBindBufferARB exists, so either condition guarantees that the
    // call can be made.
    if (arrayBufferBound || buffers)
        Gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glGetError();
}

} // namespace Fm3
