#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <string>
#include <vector>

namespace Fm3
{

// The shaders of the drawing device, run as ARB vertex and fragment
// programs: the assembler's code carries the program text, which is
// compiled when the shader is made. Constant registers are device state, as
// Direct3D keeps them; before each draw the programs of the shaders set are
// bound and enabled (disabled for none) and given the registers set so far
// as their local parameters.
class GlShaderPrograms
{
public:
    static constexpr int VertexRegisters = 256;
    static constexpr int PixelRegisters = 32;

    // Resolves the ARB program entry points of the current context; false
    // when it has none (no shader can then be made).
    bool Load();
    bool IsAvailable() const { return available; }

    // A shader for code of the assembler's, its program compiled; null for
    // other code, a program of the other kind, or a text the context
    // refuses (GetLastError tells why).
    IDirect3DVertexShader9* CreateVertexShader(const DWORD* code);
    IDirect3DPixelShader9* CreatePixelShader(const DWORD* code);
    const std::string& GetLastError() const { return lastError; }

    // False for registers beyond the device's.
    bool SetConstants(bool pixel, UINT first, const float* data, UINT registers);
    // Before a draw.
    void Apply(IDirect3DVertexShader9* vertex, IDirect3DPixelShader9* pixel);

private:
    using GenProc = void (*)(GLsizei count, GLuint* names);
    using DeleteProc = void (*)(GLsizei count, const GLuint* names);
    using BindProc = void (*)(GLenum target, GLuint name);
    using StringProc = void (*)(GLenum target, GLenum format, GLsizei length, const void* text);
    using LocalProc = void (*)(GLenum target, GLuint index, const GLfloat* values);

    // The program's name, 0 when the code is not of the kind or the text is
    // refused.
    GLuint Compile(const DWORD* code, bool pixel);
    void Bind(GLenum target, GLuint name, const std::vector<std::array<float, 4>>& registers, UINT used);

    bool available = false;
    bool vertexPrograms = false;
    bool fragmentPrograms = false;
    GenProc genPrograms = nullptr;
    DeleteProc deletePrograms = nullptr;
    BindProc bindProgram = nullptr;
    StringProc programString = nullptr;
    LocalProc programLocal = nullptr;
    std::string lastError;
    std::vector<std::array<float, 4>> vertexConstants = std::vector<std::array<float, 4>>(VertexRegisters);
    std::vector<std::array<float, 4>> pixelConstants = std::vector<std::array<float, 4>>(PixelRegisters);
    // One past the highest register set.
    UINT vertexUsed = 0;
    UINT pixelUsed = 0;
};

} // namespace Fm3
