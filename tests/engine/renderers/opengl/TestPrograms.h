#pragma once

// Programs whose needs and text the test sets: the shader classes of the game
// take theirs from fixed tables.

#include "engine/scene/render/Renderer.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/VertexShader.h"

namespace FmTest
{

template <typename Base>
class ProgramDouble : public Base
{
public:
    // Profile, instruction count and local-parameter count the program
    // needs, and its text, for the OpenGL kind.
    void SetNeeds(int profile, int instructions, int parameters, const char* text = nullptr)
    {
        const int kindBefore = Fm3::CurrentRendererKind;
        Fm3::CurrentRendererKind = 0;
        const Fm3::Shader::ClassData table[3] = {
            {profile, parameters, instructions, 0, 0, 0, text},
            {},
            {},
        };
        this->SetClassData(table);
        Fm3::CurrentRendererKind = kindBefore;
    }
};

using TestVertexProgram = ProgramDouble<Fm3::VertexShader>;
using TestPixelProgram = ProgramDouble<Fm3::PixelShader>;

} // namespace FmTest
