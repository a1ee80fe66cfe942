#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace Fm3
{

// A shader of the drawing device: the ARB program its code carries,
// compiled on the device's context, and deleted with the shader.
template <typename Interface>
class GlProgramShader final : public Interface
{
public:
    using DeleteProc = void (*)(GLsizei count, const GLuint* names);

    GlProgramShader(GLenum target, GLuint name, DeleteProc deletePrograms)
        : target(target), name(name), deletePrograms(deletePrograms)
    {
    }

    GLenum GetTarget() const { return target; }
    GLuint GetName() const { return name; }

private:
    ~GlProgramShader() override
    {
        if (deletePrograms && name != 0)
            deletePrograms(1, &name);
    }

    GLenum target;
    GLuint name;
    DeleteProc deletePrograms;
};

using GlVertexProgramShader = GlProgramShader<IDirect3DVertexShader9>;
using GlPixelProgramShader = GlProgramShader<IDirect3DPixelShader9>;

} // namespace Fm3
