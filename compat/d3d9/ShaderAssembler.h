#pragma once

#include "compat/d3d9/D3d9Types.h"

#include <string>
#include <vector>

namespace Fm3
{

// The shader assembler of our Direct3D 9 stand-in. It takes the vs_1_1,
// vs_2_0, ps_1_1 to ps_1_4 and ps_2_0 instructions that have one ARB vertex
// or fragment program instruction each, and turns the text into that
// program: constant registers c<n> become program local parameters n (or
// the value a def gives them), temporaries stay temporaries, inputs and
// outputs become the program's bindings. Anything else fails with one error
// line per fault ("line 3: ...").
//
// The code it writes is a version token (0xFFFE0000 vertex, 0xFFFF0000
// pixel, with major and minor in the low bytes), one comment block tagged
// "ARBP" holding the program text up to its zero, and the end token
// 0x0000FFFF; the drawing device runs that text as an ARB program.
class ShaderAssembler
{
public:
    // True with the code; false with the errors.
    static bool Assemble(const std::string& text, std::vector<DWORD>& code, std::string& errors);
    // The program text of assembled code and whether it is a pixel
    // program; false for code that is none of ours.
    static bool ReadProgram(const DWORD* code, bool& pixel, std::string& program);
};

} // namespace Fm3
