/*
 * Supplies the program texts that mix two poses of a mesh, and picks one of them when the shader
 * is made. Both texts do the same work: blend the positions and transform them, blend and
 * normalise the normals, then scale the vertex colour by the light. The blend factor reaches the
 * program through a register of one of the shader's constants, so SetBlendFactor has an effect
 * only once the constants are present.
 */
#include "engine/scene/shader/VertexBlendingShader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(VertexBlendingShader, "Fm3.VertexBlendingShader", VertexShader)
FM3_IMPLEMENT_FACTORY(VertexBlendingShader)

namespace
{

// Registers: c0-c3 model-view-projection rows, c4-c6 the rows that turn
// normals, c8 light direction, c9 light diffuse colour, c10.x the factor,
// c11 = (1, 0, 0, 0). Inputs: position 0 and 1, normal 0 and 1, colour,
// texture coordinates 0 and 1 (generic attributes 0, 6, 2, 7, 3, 8, 9).
const char OpenGLText[] = "!!ARBvp1.0\n"
                          "OPTION NV_vertex_program3;\n"
                          "# Two poses blended by c10.x, lit by one directional light.\n"
                          "PARAM c[11] = { program.local[0..10] };\n"
                          "PARAM c11 = { 1, 0, 0, 0 };\n"
                          "ATTRIB positionA = vertex.attrib[0];\n"
                          "ATTRIB positionB = vertex.attrib[6];\n"
                          "ATTRIB normalA = vertex.attrib[2];\n"
                          "ATTRIB normalB = vertex.attrib[7];\n"
                          "ATTRIB color = vertex.attrib[3];\n"
                          "ATTRIB uv0 = vertex.attrib[8];\n"
                          "ATTRIB uv1 = vertex.attrib[9];\n"
                          "TEMP R0, R1;\n"
                          "SUB R0, positionB, positionA;\n"
                          "MAD R0.xyz, R0, c[10].x, positionA;\n"
                          "MOV R0.w, c11.x;\n"
                          "DP4 result.position.x, c[0], R0;\n"
                          "DP4 result.position.y, c[1], R0;\n"
                          "DP4 result.position.z, c[2], R0;\n"
                          "DP4 result.position.w, c[3], R0;\n"
                          "SUB R1, normalB, normalA;\n"
                          "MAD R1.xyz, R1, c[10].x, normalA;\n"
                          "DP3 R1.w, R1, R1;\n"
                          "RSQ R1.w, R1.w;\n"
                          "MUL R1.xyz, R1, R1.w;\n"
                          "MOV R1.w, c11.x;\n"
                          "DP4 R0.x, c[4], R1;\n"
                          "DP4 R0.y, c[5], R1;\n"
                          "DP4 R0.z, c[6], R1;\n"
                          "DP3 R0.w, R0, c[8];\n"
                          "MAX R0.w, R0.w, c11.y;\n"
                          "MUL R1, color, c[9];\n"
                          "MUL result.color.xyz, R1, R0.w;\n"
                          "MOV result.color.w, c11.x;\n"
                          "MOV result.texcoord[0], uv0;\n"
                          "MOV result.texcoord[1], uv1;\n"
                          "END\n";

// The same steps as the OpenGL text, with the inputs numbered v0 to v6. Blending is A + (B - A) *
// factor: with A = 2, B = 6 and factor 0.25 the result is 3, so factor 0 gives the first pose and
// 1 the second. The clip position must be written before nrm reuses r0, and nrm needs a
// destination other than its source. The max with c11.y, which is 0, leaves faces turned away from
// the light black, and alpha is set to 1.
const char Direct3DText[] = "vs_2_x\n"
                            "// Two poses blended by c10.x, lit by one directional light.\n"
                            "def c11, 1, 0, 0, 0\n"
                            "dcl_position0 v0\n"
                            "dcl_position1 v1\n"
                            "dcl_normal0 v2\n"
                            "dcl_normal1 v3\n"
                            "dcl_color0 v4\n"
                            "dcl_texcoord0 v5\n"
                            "dcl_texcoord1 v6\n"
                            "add r0, v1, -v0\n"
                            "mad r0.xyz, r0, c10.x, v0\n"
                            "mov r0.w, c11.x\n"
                            "dp4 oPos.x, c0, r0\n"
                            "dp4 oPos.y, c1, r0\n"
                            "dp4 oPos.z, c2, r0\n"
                            "dp4 oPos.w, c3, r0\n"
                            "add r1, v3, -v2\n"
                            "mad r1.xyz, r1, c10.x, v2\n"
                            "nrm r0.xyz, r1\n"
                            "mov r0.w, c11.x\n"
                            "dp4 r1.x, c4, r0\n"
                            "dp4 r1.y, c5, r0\n"
                            "dp4 r1.z, c6, r0\n"
                            "dp3 r1.w, r1, c8\n"
                            "max r1.w, r1.w, c11.y\n"
                            "mul r0, v4, c9\n"
                            "mul oD0.xyz, r0, r1.w\n"
                            "mov oD0.w, c11.x\n"
                            "mov oT0, v5\n"
                            "mov oT1, v6\n";

} // namespace

// The order of the entries is the renderer kind that SetClassData uses as index. Profile 3 is
// GL_NV_vertex_program3, matching the OPTION line of the OpenGL text, and 9 is the code for
// Direct3D vertex shader 2.0. The null entry has no text.
const Shader::ClassData VertexBlendingShader::ClassTable[3] = {
    {3, 0, 0, 0, 0, 0, OpenGLText},
    {9, 0, 0, 0, 0, 0, Direct3DText},
    {0, 0, 0, 0, 0, 0, nullptr},
};

// The base constructors have already cleared the class data and made the attribute slots, so this
// call only fills in the requirements and the text.
VertexBlendingShader::VertexBlendingShader()
{
    SetClassData(ClassTable);
}

VertexBlendingShader::~VertexBlendingShader() = default;

// Changes only the values stored in the constant; the renderer uploads them when it enables the
// program. The factor is not clamped, so a value outside 0 to 1 goes beyond the two poses.
void VertexBlendingShader::SetBlendFactor(float factor)
{
    const int count = GetConstantCount();
    if (count == 0)
        return;
    // With seven constants index 4 is used, with three index 2. The slot itself can be empty,
    // hence the null test.
    if (ShaderConstant* constant = GetConstant(count < 5 ? count - 1 : 4))
        constant->SetRegisterData(0, factor, 0.0f, 0.0f, 0.0f);
}

} // namespace Fm3
