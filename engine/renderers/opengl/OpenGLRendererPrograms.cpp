// The OpenGL renderer's assembly programs: vertex and fragment programs
// compiled on first use and kept through their binding, their constants
// uploaded as local parameters on every enable, and the generic vertex
// attributes of vertex programs.

#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/Vector4fArray.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexShader.h"

#include <cstring>

namespace Fm3
{

namespace
{

// Shaders pass through EnableProgram, which looks up the GL name stored in the shader's renderer
// bindings, compiles and records one if there is none, then refreshes the constants. Vertex and
// fragment programs differ only in the target they pass to it. Attribute arrays are handled apart
// from the program: both the enabling and the disabling walk go through VisitAttribute, so they
// pick the same array for a slot as long as the shader's arrays are unchanged in between.
// ReleaseProgram drops the stored name, after which the next enable compiles again.
constexpr int AttributeSlots = 16;
// Engine attribute i is OpenGL attribute AttributeIndices[i]: the engine
// numbers position, blend weights, normal, colours, ... as the other back end
// does, OpenGL keeps its conventional aliases.
constexpr GLuint AttributeIndices[AttributeSlots] = {0, 6, 1, 2, 7, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};

// Constants of this type are skipped by EnableProgram: no source routine runs and nothing is
// uploaded for them.
constexpr int NumericalConstant = 22;
// Constants of this type may lie outside the table of source routines and are still uploaded, with
// whatever their register data holds.
constexpr int UserDefinedConstant = 24;

// The array of attribute slot i and its component count; null for none.
template <typename Visit>
void VisitAttribute(VertexShader* shader, int i, Visit&& visit)
{
    // The first table holding an array wins, in the order 2, 3, 4 components. A slot inside a
    // table's count but with a null entry falls through to the next, so slot 3 with no 2-vector
    // but a 3-vector array is visited once, with 3.
    if (i < shader->GetAttributeVector2Count())
    {
        if (Pointer<Vector2fArray> array = shader->GetAttributeVector2Array(i))
        {
            visit(array.Get(), 2);
            return;
        }
    }
    if (i < shader->GetAttributeVector3Count())
    {
        if (Pointer<Vector3fArray> array = shader->GetAttributeVector3Array(i))
        {
            visit(array.Get(), 3);
            return;
        }
    }
    if (i < shader->GetAttributeVector4Count())
    {
        if (Pointer<Vector4fArray> array = shader->GetAttributeVector4Array(i))
            visit(array.Get(), 4);
    }
}

} // namespace

// Translates through AttributeIndices, for example 2 to 1 and 4 to 7; a number outside 0 to 15
// gives -1.
int OpenGLRenderer::VertexAttributeIndex(int engineAttribute)
{
    if (engineAttribute < 0 || engineAttribute >= AttributeSlots)
        return -1;
    return static_cast<int>(AttributeIndices[engineAttribute]);
}

int OpenGLRenderer::EnableProgram(Shader* shader, unsigned int target)
{
    // Without these three entry points no program can be made or bound, so the target is not even
    // enabled.
    if (!shader || !Gl::glBindProgramARB || !Gl::glGenProgramsARB || !Gl::glProgramStringARB)
        return GL_INVALID_OPERATION;
    glEnable(target);
    GLuint name = 0;
    // The 4 is the size in bytes of the GLuint name, and must match the size given when the
    // binding is added below.
    if (shader->GetRendererBindings().GetResourceId(this, 4, &name))
    {
        Gl::glBindProgramARB(target, name);
    }
    else
    {
        Gl::glGenProgramsARB(1, &name);
        Gl::glBindProgramARB(target, name);
        const char* text = shader->GetProgramText();
        // GL takes the length without the terminating zero.
        const GLsizei length = text ? static_cast<GLsizei>(std::strlen(text)) : 0;
        Gl::glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, text ? text : "");
        // A program that does not compile is kept (and bound) all the same;
        // nothing is shown.
        glGetError();
        shader->GetRendererBindings().Add(new RendererBinding(this, currentGeometry, 4, &name));
        loadedPrograms.Append(shader);
    }

    float state[4];
    for (int i = 0; i < shader->GetConstantCount(); ++i)
    {
        ShaderConstant* constant = shader->GetConstant(i);
        if (!constant)
            continue;
        const int type = constant->GetConstantType();
        if (type == NumericalConstant)
            continue;
        float* data = constant->GetRegisterData();
        // Types inside the table have their data refreshed by the matching member routine on each
        // enable, so values that change between draws stay current.
        if (type >= 0 && type < ConstantSourceCount && data)
        {
            // The routine writes one register; the block is uploaded whole.
            (this->*ConstantSources[type])(constant->GetOption(), data);
        }
        else if (type != UserDefinedConstant)
        {
            continue;
        }
        // A user-defined constant can get here with no data, since only the routine branch has
        // tested the pointer.
        if (!data || !Gl::glProgramLocalParameter4fvARB)
            continue;
        for (int r = 0; r < constant->GetRegisterCount(); ++r)
        {
            // Each register is four floats. A constant with first register 5 and count 4 fills
            // local parameters 5 to 8 from floats 0-3, 4-7, 8-11 and 12-15.
            std::memcpy(state, data + 4 * r, sizeof state);
            Gl::glProgramLocalParameter4fvARB(target, static_cast<GLuint>(constant->GetFirstRegister() + r), state);
        }
    }
    // Reports an error flag still pending after the uploads; a compile error was already cleared
    // above and does not show here.
    return static_cast<int>(glGetError());
}

void OpenGLRenderer::EnableVertexProgram(VertexShader* shader)
{
    EnableProgram(shader, GL_VERTEX_PROGRAM_ARB);
}

void OpenGLRenderer::EnablePixelProgram(PixelShader* shader)
{
    EnableProgram(shader, GL_FRAGMENT_PROGRAM_ARB);
}

void OpenGLRenderer::DisableVertexProgram(VertexShader*)
{
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glGetError();
}

void OpenGLRenderer::DisablePixelProgram(PixelShader*)
{
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glGetError();
}

void OpenGLRenderer::ReleaseProgram(Shader* program)
{
    if (!program)
        return;
    GLuint name = 0;
    // The name has to be read before the binding is released, as the binding is where it is kept.
    if (!program->GetRendererBindings().GetResourceId(this, 4, &name))
        return;
    if (Gl::glDeleteProgramsARB)
        Gl::glDeleteProgramsARB(1, &name);
    program->GetRendererBindings().Release(this);
    glGetError();
}

void OpenGLRenderer::EnableVertexAttributes(VertexShader* shader)
{
    if (!shader || !Gl::glVertexAttribPointerARB || !Gl::glEnableVertexAttribArrayARB)
        return;
    for (int i = 0; i < AttributeSlots; ++i)
    {
        VisitAttribute(shader, i, [&](auto* array, int components) {
            // The array is bound first because its result is the pointer argument, and GL ties the
            // attribute to the buffer bound at the moment of the pointer call.
            const void* pointer = BindArray(array, GL_ARRAY_BUFFER_ARB);
            Gl::glVertexAttribPointerARB(AttributeIndices[i], components, GL_FLOAT, GL_FALSE, 0, pointer);
            Gl::glEnableVertexAttribArrayARB(AttributeIndices[i]);
        });
    }
    glGetError();
}

void OpenGLRenderer::DisableVertexAttributes(VertexShader* shader)
{
    if (!shader || !Gl::glDisableVertexAttribArrayARB)
        return;
    // Mirrors the enabling walk, so the shader must still hold the arrays it was enabled with.
    for (int i = 0; i < AttributeSlots; ++i)
    {
        VisitAttribute(shader, i, [&](auto* array, int) {
            UnbindArray(array, GL_ARRAY_BUFFER_ARB);
            Gl::glDisableVertexAttribArrayARB(AttributeIndices[i]);
        });
    }
    glGetError();
}

} // namespace Fm3
