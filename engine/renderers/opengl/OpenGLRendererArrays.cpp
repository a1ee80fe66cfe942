// The OpenGL renderer's client arrays: typed arrays fed to OpenGL from client
// memory, or from buffer objects for arrays whose data never changes;
// indexed drawing; releasing buffer objects; the program-limit query and the
// matrices of program constants.

#include "engine/renderers/common/MatrixOption.h"
#include "engine/renderers/common/WorldMatrix.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

namespace
{

// The usage of arrays whose data never changes after they are made.
constexpr int StaticUsage = 2;

// Indexed by the geometry type, so the order is the mapping: type 0 draws points and type 4
// triangles. DrawElements turns down a type outside 0 to 4.
constexpr GLenum Primitives[] = {GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES};

// Indexed by the capability number, 0 to 8. GetProgramCapability takes its range from the length
// of this table, so a limit added at the end becomes the next valid number.
constexpr GLenum ProgramLimits[] = {
    GL_PROGRAM_LENGTH_ARB,          GL_MAX_PROGRAM_INSTRUCTIONS_ARB,      GL_MAX_PROGRAM_TEMPORARIES_ARB,
    GL_MAX_PROGRAM_PARAMETERS_ARB,  GL_MAX_PROGRAM_ATTRIBS_ARB,           GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB,
    GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, GL_MAX_PROGRAM_MATRICES_ARB,
};

// BindArray and UnbindArray both decide by this test, so an array's usage must stay the same
// between enabling and disabling it. Only glGenBuffersARB is looked at; the other buffer calls are
// expected to be loaded along with it.
template <typename A>
bool InBufferObject(const A* array)
{
    return array->GetUsage() == StaticUsage && Gl::glGenBuffersARB;
}

} // namespace

// --- Buffer objects -----------------------------------------------------------

template <typename A>
const void* OpenGLRenderer::BindArray(A* array, unsigned int target)
{
    // The result goes straight into a gl*Pointer or glDrawElements call: a client address when no
    // buffer is bound, or null, which OpenGL reads as offset 0 into the buffer just bound.
    if (!InBufferObject(array))
    {
        // A buffer left bound by an earlier array would turn the client
        // pointer into an offset into that buffer.
        if (Gl::glBindBufferARB)
            Gl::glBindBufferARB(target, 0);
        return array->GetData();
    }
    GLuint name = 0;
    // An array this renderer has seen before already has its data in the buffer, so binding the
    // name is enough.
    if (array->GetRendererBindings().GetResourceId(this, 4, &name))
    {
        Gl::glBindBufferARB(target, name);
        return nullptr;
    }
    // The first use makes the buffer and records it twice: in the array's bindings, where the next
    // call finds the name, and in this renderer's set for the array type. ReleaseArray has to undo
    // both.
    Gl::glGenBuffersARB(1, &name);
    array->GetRendererBindings().Add(new RendererBinding(this, currentGeometry, 4, &name));
    GetResourceSet<A>().Insert(array);
    Gl::glBindBufferARB(target, name);
    // Filled once: later changes of the data stay in client memory.
    Gl::glBufferDataARB(target, static_cast<GLsizeiptrARB>(array->GetQuantity()) * A::ElementBytes,
                        array->GetData(), GL_STATIC_DRAW_ARB);
    return nullptr;
}

// Accepts null, so the Disable methods can pass on whatever they find. An array in client memory
// needs no unbinding, because BindArray left buffer 0 bound for it.
template <typename A>
void OpenGLRenderer::UnbindArray(A* array, unsigned int target)
{
    if (array && InBufferObject(array))
        Gl::glBindBufferARB(target, 0);
}

// Once released, an array counts as never seen, so the next BindArray makes a new buffer and
// uploads the data as it is then. This is how changed data of a static array reaches OpenGL.
template <typename A>
void OpenGLRenderer::ReleaseArray(A* array)
{
    if (!array)
        return;
    GLuint name = 0;
    if (!array->GetRendererBindings().GetResourceId(this, 4, &name))
        return;
    if (Gl::glGenBuffersARB && Gl::glDeleteBuffersARB)
        Gl::glDeleteBuffersARB(1, &name);
    // Comes after the name has been read and its buffer deleted, since the binding is where the
    // name is kept.
    array->GetRendererBindings().Release(this);
    GetResourceSet<A>().Remove(array);
    glGetError();
}

void OpenGLRenderer::ReleaseVector4fArray(Vector4fArray* array)
{
    ReleaseArray(array);
}

void OpenGLRenderer::ReleaseVector3fArray(Vector3fArray* array)
{
    ReleaseArray(array);
}

void OpenGLRenderer::ReleaseVector2fArray(Vector2fArray* array)
{
    ReleaseArray(array);
}

void OpenGLRenderer::ReleaseIntArray(IntArray* array)
{
    ReleaseArray(array);
}

// DrawBumpMap calls this before it recomputes light vectors of static usage, so that
// EnableColorRGBs uploads the new ones.
void OpenGLRenderer::ReleaseColorRGBArray(ColorRGBArray* array)
{
    ReleaseArray(array);
}

void OpenGLRenderer::ReleaseColorRGBAArray(ColorRGBAArray* array)
{
    ReleaseArray(array);
}

// --- Client arrays ------------------------------------------------------------

void OpenGLRenderer::EnableVertices()
{
    Vector3fArray* vertices = currentGeometry ? currentGeometry->GetVertices() : nullptr;
    // Starts the element count that DrawElements checks the indices against, so this method must
    // run before the other Enable methods, which hand their arrays to LowerDrawableElements. It is
    // set even without vertices: 0 then replaces the count of the geometry drawn before.
    drawableElements = vertices && vertices->GetData() ? vertices->GetQuantity() : 0;
    if (!vertices)
        return;
    const void* pointer = BindArray(vertices, GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    // OpenGL ties the pointer to the buffer bound at this moment, so BindArray must come first. A
    // stride of 0 means tightly packed elements.
    glVertexPointer(3, GL_FLOAT, 0, pointer);
    glGetError();
}

void OpenGLRenderer::DisableVertices()
{
    // The array is looked up again instead of being remembered, so currentGeometry must still be
    // the one that was enabled.
    UnbindArray(currentGeometry ? currentGeometry->GetVertices() : nullptr, GL_ARRAY_BUFFER_ARB);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void OpenGLRenderer::EnableNormals()
{
    Vector3fArray* normals = currentGeometry ? currentGeometry->GetNormals() : nullptr;
    if (!normals)
        return;
    LowerDrawableElements(normals);
    const void* pointer = BindArray(normals, GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, pointer);
    glGetError();
}

void OpenGLRenderer::DisableNormals()
{
    UnbindArray(currentGeometry ? currentGeometry->GetNormals() : nullptr, GL_ARRAY_BUFFER_ARB);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void OpenGLRenderer::EnableColorRGBAs()
{
    // Colours come from the current effect, not from the geometry. The RGBA and RGB methods share
    // GL_COLOR_ARRAY, so when both are enabled the later pointer is the one drawn.
    ColorRGBAArray* colors = currentEffect ? currentEffect->GetColorRGBAs() : nullptr;
    if (!colors)
        return;
    LowerDrawableElements(colors);
    const void* pointer = BindArray(colors, GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, pointer);
    glGetError();
}

void OpenGLRenderer::DisableColorRGBAs()
{
    UnbindArray(currentEffect ? currentEffect->GetColorRGBAs() : nullptr, GL_ARRAY_BUFFER_ARB);
    glDisableClientState(GL_COLOR_ARRAY);
}

void OpenGLRenderer::EnableColorRGBs()
{
    ColorRGBArray* colors = currentEffect ? currentEffect->GetColorRGBs() : nullptr;
    if (!colors)
        return;
    LowerDrawableElements(colors);
    const void* pointer = BindArray(colors, GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_COLOR_ARRAY);
    // With three components OpenGL takes alpha as 1.
    glColorPointer(3, GL_FLOAT, 0, pointer);
    glGetError();
}

void OpenGLRenderer::DisableColorRGBs()
{
    UnbindArray(currentEffect ? currentEffect->GetColorRGBs() : nullptr, GL_ARRAY_BUFFER_ARB);
    glDisableClientState(GL_COLOR_ARRAY);
}

void OpenGLRenderer::EnableUVs(Vector2fArray* uvs)
{
    // Texture coordinates belong to the active client texture unit, so the caller selects the unit
    // before this call, and again before DisableUVs.
    if (!uvs)
        return;
    LowerDrawableElements(uvs);
    const void* pointer = BindArray(uvs, GL_ARRAY_BUFFER_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, pointer);
    glGetError();
}

void OpenGLRenderer::DisableUVs(Vector2fArray* uvs)
{
    UnbindArray(uvs, GL_ARRAY_BUFFER_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// --- Drawing ------------------------------------------------------------------

void OpenGLRenderer::DrawElements()
{
    IntArray* indices = currentGeometry ? currentGeometry->GetIndices() : nullptr;
    // Without a geometry the type is -1, which the range test below rejects.
    const int type = currentGeometry ? currentGeometry->GetGeometryType() : -1;
    if (!indices || type < 0 || type >= static_cast<int>(sizeof Primitives / sizeof Primitives[0]))
        return;
    // The driver would read past an array for an index beyond it.
    if (!currentGeometry->IndicesDrawableWithin(drawableElements))
        return;
    const void* pointer = BindArray(indices, GL_ELEMENT_ARRAY_BUFFER_ARB);
    glDrawElements(Primitives[type], indices->GetQuantity(), GL_UNSIGNED_INT, pointer);
    // An index buffer left bound would make the next draw from client indices treat their address
    // as an offset.
    UnbindArray(indices, GL_ELEMENT_ARRAY_BUFFER_ARB);
    glGetError();
}

void OpenGLRenderer::BeginPrimitive()
{
}

// --- Programs -----------------------------------------------------------------

void OpenGLRenderer::GetProgramCapability(int programType, int capability, int* result)
{
    if (!result || capability < 0 || capability >= static_cast<int>(sizeof ProgramLimits / sizeof ProgramLimits[0]))
        return;
    // Only capability 0 is reset. For the others the caller's value survives when programs are not
    // supported, so callers should preset it.
    if (capability == 0)
        *result = 0;
    if (Gl::glGetProgramivARB)
    {
        // Program type 1 asks about fragment programs, every other value about vertex programs.
        const GLenum target = programType == 1 ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        // Starts from the caller's value because OpenGL writes nothing when the query fails.
        GLint value = *result;
        Gl::glGetProgramivARB(target, ProgramLimits[capability], &value);
        *result = value;
    }
    glGetError();
}

// OpenGL hands matrices out by columns, while program constants are built by rows. A translation
// found at elements 12, 13 and 14 of the columns ends up at 3, 7 and 11 of the result.
void OpenGLRenderer::ReadMatrix(unsigned int name, float* rowMajor)
{
    GLfloat columns[16];
    glGetFloatv(name, columns);
    TransposeMatrix(columns, rowMajor);
}

void OpenGLRenderer::GetModelMatrixConstant(int option, float* result)
{
    // Taken from the renderer's own copy, since OpenGL keeps only the product of view and model
    // matrix.
    GetWorldMatrixConstant(worldMatrix, option, result);
}

void OpenGLRenderer::GetProjectionMatrixConstant(int option, float* result)
{
    ReadMatrix(GL_PROJECTION_MATRIX, result);
    ApplyMatrixOption(option, result);
}

void OpenGLRenderer::GetModelViewMatrixConstant(int option, float* result)
{
    ReadMatrix(GL_MODELVIEW_MATRIX, result);
    ApplyMatrixOption(option, result);
}

void OpenGLRenderer::GetModelViewProjectionMatrixConstant(int option, float* result)
{
    float projection[16];
    float modelView[16];
    ReadMatrix(GL_PROJECTION_MATRIX, projection);
    ReadMatrix(GL_MODELVIEW_MATRIX, modelView);
    // The projection stands on the left, so a vertex goes through the model-view matrix first. The
    // option is applied to the finished product, not to the two factors.
    MultiplyMatrix(projection, modelView, result);
    ApplyMatrixOption(option, result);
}

// The program attributes (OpenGLRendererPrograms.cpp) bind the same way.
template const void* OpenGLRenderer::BindArray(Vector2fArray*, unsigned int);
// The template bodies are visible in this source file only, so another file can link just the
// array types instantiated here. A further type used there needs its own pair of lines.
template const void* OpenGLRenderer::BindArray(Vector3fArray*, unsigned int);
template const void* OpenGLRenderer::BindArray(Vector4fArray*, unsigned int);
template void OpenGLRenderer::UnbindArray(Vector2fArray*, unsigned int);
template void OpenGLRenderer::UnbindArray(Vector3fArray*, unsigned int);
template void OpenGLRenderer::UnbindArray(Vector4fArray*, unsigned int);

} // namespace Fm3
