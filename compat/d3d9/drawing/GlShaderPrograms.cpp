/*
 * Turns assembler code into ARB program objects and hands them their constants before a draw. Load
 * must come first, with the context current, because Compile and Apply give up while available is
 * false. Compile yields a program name, which the Create methods wrap in a shader object that
 * later deletes it. SetConstants merely records values in memory; Apply binds the programs and
 * sends the recorded registers.
 */
#include "compat/d3d9/drawing/GlShaderPrograms.h"

#include "compat/d3d9/ShaderAssembler.h"
#include "compat/d3d9/drawing/GlProgramShader.h"
#include "compat/d3d9/drawing/GlDrawingProcs.h"
#include "compat/gl/GlContext.h"

#include <cstring>

namespace Fm3
{

namespace
{

template <typename T>
void Resolve(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(GetGlProcAddress(name));
}

} // namespace

bool GlShaderPrograms::Load()
{
    Resolve(genPrograms, "glGenProgramsARB");
    Resolve(deletePrograms, "glDeleteProgramsARB");
    Resolve(bindProgram, "glBindProgramARB");
    Resolve(programString, "glProgramStringARB");
    Resolve(programLocal, "glProgramLocalParameter4fvARB");
    vertexPrograms = GlHasExtension("GL_ARB_vertex_program");
    fragmentPrograms = GlHasExtension("GL_ARB_fragment_program");
    // One kind of program is enough here, so Compile and Apply test again for the kind they are
    // about to use.
    available = genPrograms && deletePrograms && bindProgram && programString && programLocal &&
                (vertexPrograms || fragmentPrograms);
    return available;
}

GLuint GlShaderPrograms::Compile(const DWORD* code, bool pixel)
{
    lastError.clear();
    bool isPixel = false;
    std::string text;
    if (!available)
    {
        lastError = "the context runs no ARB programs";
        return 0;
    }
    // ReadProgram reports the kind it found in isPixel, so vertex code given to CreatePixelShader
    // is turned away here.
    if (!ShaderAssembler::ReadProgram(code, isPixel, text) || isPixel != pixel)
    {
        lastError = "the code carries no program of this kind";
        return 0;
    }
    if (pixel ? !fragmentPrograms : !vertexPrograms)
    {
        lastError = "the context runs no programs of this kind";
        return 0;
    }
    const GLenum target = pixel ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
    // Errors left by earlier calls are drained first, or the check after programString would blame
    // this program for them.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint name = 0;
    genPrograms(1, &name);
    bindProgram(target, name);
    programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.c_str());
    if (glGetError() != GL_NO_ERROR)
    {
        const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        lastError = message ? message : "the program was refused";
        bindProgram(target, 0);
        deletePrograms(1, &name);
        return 0;
    }
    bindProgram(target, 0);
    return name;
}

IDirect3DVertexShader9* GlShaderPrograms::CreateVertexShader(const DWORD* code)
{
    const GLuint name = Compile(code, false);
    return name ? new GlVertexProgramShader(GL_VERTEX_PROGRAM_ARB, name, deletePrograms) : nullptr;
}

IDirect3DPixelShader9* GlShaderPrograms::CreatePixelShader(const DWORD* code)
{
    const GLuint name = Compile(code, true);
    return name ? new GlPixelProgramShader(GL_FRAGMENT_PROGRAM_ARB, name, deletePrograms) : nullptr;
}

bool GlShaderPrograms::SetConstants(bool pixel, UINT first, const float* data, UINT registers)
{
    std::vector<std::array<float, 4>>& constants = pixel ? pixelConstants : vertexConstants;
    UINT& used = pixel ? pixelUsed : vertexUsed;
    // Subtracting keeps the test free of the wrap that first + registers could suffer. With 32
    // pixel registers, first 30 and a count of 3 fail, as 3 > 2.
    if (!data || first > constants.size() || registers > constants.size() - first)
        return false;
    for (UINT r = 0; r < registers; ++r)
        std::memcpy(constants[first + r].data(), data + 4 * r, 4 * sizeof(float));
    // The mark never goes down. Setting registers 4 and 5 first makes it 6, so registers 0 to 3
    // are sent as well, with their initial zeros.
    if (registers > 0 && first + registers > used)
        used = first + registers;
    return true;
}

void GlShaderPrograms::Bind(GLenum target, GLuint name, const std::vector<std::array<float, 4>>& registers,
                            UINT used)
{
    glEnable(target);
    bindProgram(target, name);
    // Local parameters belong to the program object, so values recorded while another shader was
    // in use reach this one by being sent at each bind.
    for (UINT r = 0; r < used; ++r)
        programLocal(target, r, registers[r].data());
}

void GlShaderPrograms::Apply(IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel)
{
    if (!available)
        return;
    auto* vertexProgram = dynamic_cast<GlVertexProgramShader*>(vertex);
    auto* pixelProgram = dynamic_cast<GlPixelProgramShader*>(pixel);
    if (vertexPrograms)
    {
        if (vertexProgram)
            Bind(GL_VERTEX_PROGRAM_ARB, vertexProgram->GetName(), vertexConstants, vertexUsed);
        else
            glDisable(GL_VERTEX_PROGRAM_ARB);
    }
    if (fragmentPrograms)
    {
        if (pixelProgram)
            Bind(GL_FRAGMENT_PROGRAM_ARB, pixelProgram->GetName(), pixelConstants, pixelUsed);
        else
            glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
}

} // namespace Fm3
