// Shader assembly of the layer: the instructions that have one ARB program
// instruction each become that program; anything else fails with an error
// buffer and no code.

#include "compat/d3d9/D3dx9Shader.h"
#include "compat/d3d9/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Fm3;

namespace
{

// What one assembly call produced, copied out of the buffers so that nothing has to be released by
// the tests.
struct Assembled
{
    HRESULT result = 0;
    std::string program;
    bool pixel = false;
    std::string errors;
    bool hasCode = false;
};

// Assembles the text and unpacks whichever buffers came back. Both are optional: success gives
// code, failure gives errors, and each buffer is released here once its content is copied.
Assembled Assemble(const std::string& text)
{
    Assembled out;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    out.result = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, &code, &errors);
    if (code)
    {
        out.hasCode = true;
        // The code is a row of 4-byte tokens, and the index of the last token below relies on
        // that.
        EXPECT_EQ(code->GetBufferSize() % 4, 0u);
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        // The code carries the program text and its vertex or pixel kind, and ReadProgram recovers
        // both.
        EXPECT_TRUE(ShaderAssembler::ReadProgram(tokens, out.pixel, out.program));
        EXPECT_EQ(tokens[code->GetBufferSize() / 4 - 1], 0x0000FFFFu) << "the end token closes the code";
        code->Release();
    }
    if (errors)
    {
        out.errors = static_cast<const char*>(errors->GetBufferPointer());
        // The buffer size counts the terminating zero that the string length leaves out.
        EXPECT_EQ(errors->GetBufferSize(), out.errors.size() + 1);
        errors->Release();
    }
    return out;
}

TEST(D3dx9Shader, ProgramsBecomeTheirArbForm)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool pixel;
        // The exact expected program, or null when the assembly has to fail.
        const char* program;
    };
    // Several translations are easy to miss. A short swizzle repeats its last component, so .wzy
    // becomes .wzyy, and .xx shrinks to .x. Constants given by def become named parameters instead
    // of program.local entries. CMP swaps its last two operands, because cmp takes the first
    // choice for values of zero or more and the ARB form takes it for values below zero. Pixel
    // shaders 1.x end with an added move from r0 to the colour, and in ps_1_4 the destination r1
    // of texld selects texture unit 1.
    const Case cases[] = {
        {"vs_1_1 transform with constants as local parameters",
         "vs_1_1\n"
         "dcl_position v0\n"
         "dcl_color v1\n"
         "dcl_texcoord0 v2 // the first set\n"
         "m4x4 r0, v0, c0\n",
         false, nullptr},
        {"vs_1_1", "vs_1_1\ndcl_position v0\ndcl_color v1\ndp4 oPos.x, v0, c0\ndp4 oPos.y, v0, c1\n"
                   "dp4 oPos.z, v0, c2\ndp4 oPos.w, v0, c3\nmov oD0, v1\n",
         false,
         "!!ARBvp1.0\n"
         "DP4 result.position.x, vertex.position, program.local[0];\n"
         "DP4 result.position.y, vertex.position, program.local[1];\n"
         "DP4 result.position.z, vertex.position, program.local[2];\n"
         "DP4 result.position.w, vertex.position, program.local[3];\n"
         "MOV result.color, vertex.color;\n"
         "END\n"},
        {"vs_2_0 with def, temporaries, swizzles and scalar sources",
         "VS_2_0\n; lit by one light\ndcl_position v0\ndcl_normal v1\ndcl_texcoord1 v2\n"
         "def c10, 0.5, 1, -2, 0\n"
         "dp3 r1.x, v1, -c4.xyz\nrcp r2.y, r1.x\nmad r0.xyz, r1.xx, c10, c5.wzy\nmax r0.w, r0, c10.x\n"
         "mov oT0.xy, v2\nmov oD0, r0.bgra\nmov oPos, v0\n",
         false,
         "!!ARBvp1.0\n"
         "PARAM d10 = {0.5, 1, -2, 0};\n"
         "TEMP r0, r1, r2;\n"
         "DP3 r1.x, vertex.normal, -program.local[4].xyzz;\n"
         "RCP r2.y, r1.x;\n"
         "MAD r0.xyz, r1.x, d10, program.local[5].wzyy;\n"
         "MAX r0.w, r0, d10.x;\n"
         "MOV result.texcoord[0].xy, vertex.texcoord[1];\n"
         "MOV result.color, r0.zyxw;\n"
         "MOV result.position, vertex.position;\n"
         "END\n"},
        {"ps_2_0 sampling, saturate and cmp", "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s1\n"
                                              "texld r0, t0, s1\nmul_sat r0, r0, v0\ncmp r1, c0, r0, c1\n"
                                              "mov_pp oC0, r1\n",
         true,
         "!!ARBfp1.0\n"
         "TEMP r0, r1;\n"
         "TEX r0, fragment.texcoord[0], texture[1], 2D;\n"
         "MUL_SAT r0, r0, fragment.color.primary;\n"
         "CMP r1, program.local[0], program.local[1], r0;\n"
         "MOV result.color, r1;\n"
         "END\n"},
        {"ps_1_1 leaves its colour in r0", "ps.1.1\ntex t0\nmul r0, t0, v0\n", true,
         "!!ARBfp1.0\n"
         "TEMP r0, t0;\n"
         "TEX t0, fragment.texcoord[0], texture[0], 2D;\n"
         "MUL r0, t0, fragment.color.primary;\n"
         "MOV result.color, r0;\n"
         "END\n"},
        {"ps_1_4 texld", "ps_1_4\ntexld r1, t0\nlrp r0, c2, r1, v0\n", true,
         "!!ARBfp1.0\n"
         "TEMP r0, r1;\n"
         "TEX r1, fragment.texcoord[0], texture[1], 2D;\n"
         "LRP r0, program.local[2], r1, fragment.color.primary;\n"
         "MOV result.color, r0;\n"
         "END\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Assembled out = Assemble(c.text);
        // Only the first case takes this path. The next one writes the same transform as four dp4
        // instructions, which is accepted.
        if (!c.program)
        {
            // m4x4 is four instructions, not one.
            EXPECT_EQ(out.result, D3DXERR_INVALIDDATA);
            EXPECT_FALSE(out.hasCode);
            EXPECT_EQ(out.errors, "line 5: unknown instruction 'm4x4'\n");
            continue;
        }
        // The error text is printed on failure, since it names the line that was refused.
        ASSERT_EQ(out.result, D3D_OK) << out.errors;
        EXPECT_TRUE(out.errors.empty());
        EXPECT_EQ(out.pixel, c.pixel);
        EXPECT_EQ(out.program, c.program);
    }
}

// Error lines count from 1, the version line included, and each ends with a line break.
TEST(D3dx9Shader, TextsWithoutAnArbFormFailWithAnErrorLineEach)
{
    struct Case
    {
        const char* text;
        const char* errors;
    };
    const Case cases[] = {
        {"", "line 1: no shader version\n"},
        {"vs_3_0\nmov oPos, v0\n", "line 1: unknown shader version 'vs_3_0'\n"},
        {"!!ARBvp1.0\nEND\n", "line 1: unknown shader version '!!ARBvp1.0'\n"},
        {"vs_1_1\nmov oPos, v0\n", "line 2: input 'v0' is not declared\n"},
        {"vs_1_1\ndcl_position v0\nmov r0, v0\nmov c3, r0\nfoo r0, r1\n",
         "line 4: 'c3' cannot be written\nline 5: unknown instruction 'foo'\n"},
        {"vs_1_1\ndcl_blendweight v1\n", "line 2: usage 'blendweight' has no vertex program input\n"},
        {"vs_1_1\ndcl_position v0\nmov r0, c[a0.x + 2]\n", "line 3: 'c[a0' is no register\n"},
        {"vs_1_1\ndcl_position v0\nrcp r0, v0.xy\n", "line 3: 'v0.xy' needs one component\n"},
        {"vs_2_0\ndcl_position v0\nmov_sat oPos, v0\n", "line 3: modifier '_sat' is not supported\n"},
        {"ps_1_1\nmul r0, t0, v0\n", "line 2: texture register 't0' is read before it is loaded\n"},
        {"ps_1_1\ntex t0\nmul_x2 r0, t0, v0\n", "line 3: modifier '_x2' is not supported\n"},
        {"ps_1_1\ntex t0\nmov r0, t0\n+mov r0.a, v0\n", "line 4: paired instructions are not supported\n"},
        {"ps_1_1\ntex t0\ncnd r0, r0.a, t0, v0\n", "line 3: unknown instruction 'cnd'\n"},
        {"ps_2_0\ntexld r0, t0, s0\nmov oC0, r0\n", "line 2: sampler 's0' is not declared\n"},
        {"ps_2_0\nmov r0, c0.xq\n", "line 2: bad swizzle 'xq'\n"},
        {"ps_2_0\nmov r0.yx, c0\n", "line 2: bad write mask 'yx'\n"},
        {"ps_2_0\nadd r0, c0\n", "line 2: 'add' takes another number of operands\n"},
        {"ps_2_0\ndef c1, 1, 2, three, 4\n", "line 2: 'three' is no number\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Assembled out = Assemble(c.text);
        EXPECT_EQ(out.result, D3DXERR_INVALIDDATA);
        EXPECT_FALSE(out.hasCode);
        EXPECT_EQ(out.errors, c.errors);
    }
}

TEST(D3dx9Shader, LengthBoundsTheTextAndCallsAreChecked)
{
    // The first call passes a length of 19, which ends just after the second line break, so the
    // trailing words must not be read.
    const std::string text = "ps_2_0\nmov oC0, c0\ngarbage after the length";
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(text.c_str(), static_cast<UINT>(std::strlen("ps_2_0\nmov oC0, c0\n")), nullptr,
                                 nullptr, 0, &code, nullptr),
              D3D_OK);
    ASSERT_NE(code, nullptr);
    code->Release();

    // code still holds the address released above, so finding null afterwards proves that a
    // failing call clears it.
    EXPECT_EQ(D3DXAssembleShader(nullptr, 0, nullptr, nullptr, 0, &code, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(code, nullptr);
    // Without a place for the code the call is refused, even though a text is given.
    EXPECT_EQ(D3DXAssembleShader(text.c_str(), 5, nullptr, nullptr, 0, nullptr, nullptr), D3DERR_INVALIDCALL);

    // The list ends with a pair of null pointers. A non-empty list is refused with a message of
    // its own, which carries no line number.
    const D3DXMACRO macros[] = {{"LIGHTS", "2"}, {nullptr, nullptr}};
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text.c_str(), 20, macros, nullptr, 0, &code, &errors), D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "macros and include files are not supported\n");
    errors->Release();
}

// ReadProgram must say no to code that did not come from this assembler. Both arrays finish with
// the end token that Assemble checks for, so that token alone is not enough, and a null pointer is
// also answered with false.
TEST(D3dx9Shader, ForeignCodeHasNoProgram)
{
    bool pixel = false;
    std::string program;
    const DWORD plain[] = {0xFFFE0101u, 0x00000001u, 0x0000FFFFu};
    EXPECT_FALSE(ShaderAssembler::ReadProgram(plain, pixel, program));
    const DWORD unterminated[] = {0xFFFF0200u, 0x0002FFFEu, 0x50425241u, 0x41414141u, 0x0000FFFFu};
    EXPECT_FALSE(ShaderAssembler::ReadProgram(unterminated, pixel, program));
    EXPECT_FALSE(ShaderAssembler::ReadProgram(nullptr, pixel, program));
}

} // namespace
