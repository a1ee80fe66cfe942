/*
 * Skins and lights vertices on the graphics processor, with one shader text for OpenGL and one for
 * Direct3D that share a register layout. UpdateConstants drives the processor side: on its first
 * run with data it calls BuildConstants to bind the registers, and on each run it copies the
 * current bone matrices from the SkinningData into the bone block. The data must therefore be set
 * or linked before an update has any effect. The register numbers in the texts, in BuildConstants
 * and in the copy loop depend on each other and must change together.
 */
#include "engine/effects/skinning/SkinningShader.h"

#include "engine/effects/skinning/SkinningData.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/shader/ShaderConstant.h"

#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SkinningShader, "Fm3.SkinningShader", VertexShader)
FM3_IMPLEMENT_FACTORY(SkinningShader)

namespace
{

// Registers of both texts: c0-c3 model-view-projection rows, c4-c6 model
// rows, c8-c217 the bones (three rows each), c218 = (0, influences per
// vertex, weight scale, registers per bone), c219 = (1, ...), c220 light
// direction, c221 material diffuse (its alpha is the output alpha), c222
// light diffuse, c223 towards the viewer, c224.x shininess, c225 material
// specular, c226 light specular. Inputs: 0 position, 1 packed influences
// (bone index + weight / 10 per component), 2 normal, 5 fog coordinate,
// 8-10 texture coordinates.
//
// The OpenGL text blends the bone matrices first and applies them once,
// which equals the weighted sum of the transformed points. Both texts scale
// the packed value by 3 before turning it into a register offset: truncated
// (OpenGL) or rounded (Direct3D) it gives 3 x bone index while the weight
// stays below 1.6.
const char OpenGLText[] = "!!ARBvp1.0\n"
                          "OPTION NV_vertex_program3;\n"
                          "# Four-bone skinning, one directional light.\n"
                          "PARAM c[218] = { program.local[0..217] };\n"
                          "PARAM c218 = { 0, 4, 10, 3 };\n"
                          "PARAM c219 = { 1, 0, 0, 0 };\n"
                          "PARAM c220 = program.local[220];\n"
                          "PARAM c221 = program.local[221];\n"
                          "PARAM c222 = program.local[222];\n"
                          "PARAM c223 = program.local[223];\n"
                          "PARAM c224 = program.local[224];\n"
                          "PARAM c225 = program.local[225];\n"
                          "PARAM c226 = program.local[226];\n"
                          "ATTRIB position = vertex.attrib[0];\n"
                          "ATTRIB influences = vertex.attrib[1];\n"
                          "ATTRIB normal = vertex.attrib[2];\n"
                          "ATTRIB fog = vertex.attrib[5];\n"
                          "ATTRIB uv0 = vertex.attrib[8];\n"
                          "ATTRIB uv1 = vertex.attrib[9];\n"
                          "ATTRIB uv2 = vertex.attrib[10];\n"
                          "ADDRESS A0;\n"
                          "TEMP R0, R1, R2, R3;\n"
                          "MUL R0, influences, c218.w;\n"
                          "ARL A0, R0;\n"
                          "FRC R3, influences;\n"
                          "MUL R3, R3, c218.z;\n"
                          "MUL R0, c[A0.x + 8], R3.x;\n"
                          "MUL R1, c[A0.x + 9], R3.x;\n"
                          "MUL R2, c[A0.x + 10], R3.x;\n"
                          "MAD R0, c[A0.y + 8], R3.y, R0;\n"
                          "MAD R1, c[A0.y + 9], R3.y, R1;\n"
                          "MAD R2, c[A0.y + 10], R3.y, R2;\n"
                          "MAD R0, c[A0.z + 8], R3.z, R0;\n"
                          "MAD R1, c[A0.z + 9], R3.z, R1;\n"
                          "MAD R2, c[A0.z + 10], R3.z, R2;\n"
                          "MAD R0, c[A0.w + 8], R3.w, R0;\n"
                          "MAD R1, c[A0.w + 9], R3.w, R1;\n"
                          "MAD R2, c[A0.w + 10], R3.w, R2;\n"
                          "DP4 R3.x, R0, position;\n"
                          "DP4 R3.y, R1, position;\n"
                          "DP4 R3.z, R2, position;\n"
                          "MOV R3.w, c219.x;\n"
                          "DP4 result.position.x, c[0], R3;\n"
                          "DP4 result.position.y, c[1], R3;\n"
                          "DP4 result.position.z, c[2], R3;\n"
                          "DP4 result.position.w, c[3], R3;\n"
                          "DP3 R3.x, R0, normal;\n"
                          "DP3 R3.y, R1, normal;\n"
                          "DP3 R3.z, R2, normal;\n"
                          "DP4 R0.x, c[4], R3;\n"
                          "DP4 R0.y, c[5], R3;\n"
                          "DP4 R0.z, c[6], R3;\n"
                          "DP3 R0.w, R0, R0;\n"
                          "RSQ R0.w, R0.w;\n"
                          "MUL R0.xyz, R0, R0.w;\n"
                          "ADD R1, c223, -c220;\n"
                          "DP3 R1.w, R1, R1;\n"
                          "RSQ R1.w, R1.w;\n"
                          "MUL R1.xyz, R1, R1.w;\n"
                          "DP3 R2.x, R0, -c220;\n"
                          "DP3 R2.y, R0, R1;\n"
                          "MAX R2.xy, R2, c218.x;\n"
                          "POW R2.y, R2.y, c224.x;\n"
                          "MUL R3, c221, c222;\n"
                          "MUL R1, c225, c226;\n"
                          "MUL R1, R1, R2.y;\n"
                          "MAD R1, R3, R2.x, R1;\n"
                          "MIN result.color.xyz, R1, c219.x;\n"
                          "MOV result.color.w, c221.w;\n"
                          "MOV result.texcoord[0], uv0;\n"
                          "MOV result.texcoord[1], uv1;\n"
                          "MOV result.texcoord[2], uv2;\n"
                          "MOV result.fogcoord.x, fog.x;\n"
                          "END\n";

// The same with a loop over the four influences; the weight is
// 10/3 x frac(3 x packed value) (c219.y), the fog coordinate 1.
const char Direct3DText[] = "vs_2_x\n"
                            "// Four-bone skinning, one directional light.\n"
                            "def c218, 0, 4, 10, 3\n"
                            "def c219, 1, 3.33333333, 0, 0\n"
                            "defi i0, 4, 0, 1, 0\n"
                            "dcl_position v0\n"
                            "dcl_blendweight v1\n"
                            "dcl_normal v2\n"
                            "dcl_texcoord0 v3\n"
                            "dcl_texcoord1 v4\n"
                            "dcl_texcoord2 v5\n"
                            "mul r0, v1, c218.w\n"
                            "mov r2, c218.x\n"
                            "mov r3, c218.x\n"
                            "loop aL, i0\n"
                            "mova a0.x, r0.x\n"
                            "frc r1.x, r0.x\n"
                            "mul r1.x, r1.x, c219.y\n"
                            "dp4 r1.y, c8[a0.x], v0\n"
                            "dp4 r1.z, c9[a0.x], v0\n"
                            "dp4 r1.w, c10[a0.x], v0\n"
                            "mad r2.xyz, r1.yzw, r1.x, r2\n"
                            "dp3 r1.y, c8[a0.x], v2\n"
                            "dp3 r1.z, c9[a0.x], v2\n"
                            "dp3 r1.w, c10[a0.x], v2\n"
                            "mad r3.xyz, r1.yzw, r1.x, r3\n"
                            "mov r0, r0.yzwx\n"
                            "endloop\n"
                            "mov r2.w, c219.x\n"
                            "dp4 oPos.x, c0, r2\n"
                            "dp4 oPos.y, c1, r2\n"
                            "dp4 oPos.z, c2, r2\n"
                            "dp4 oPos.w, c3, r2\n"
                            "mov r3.w, c219.x\n"
                            "dp4 r1.x, c4, r3\n"
                            "dp4 r1.y, c5, r3\n"
                            "dp4 r1.z, c6, r3\n"
                            "nrm r0.xyz, r1\n"
                            "add r1, c223, -c220\n"
                            "nrm r3.xyz, r1\n"
                            "dp3 r1.x, r0, -c220\n"
                            "dp3 r1.y, r0, r3\n"
                            "max r1.xy, r1, c218.x\n"
                            "pow r1.y, r1.y, c224.x\n"
                            "mul r0, c221, c222\n"
                            "mul r3, c225, c226\n"
                            "mul r3, r3, r1.y\n"
                            "mad r0, r0, r1.x, r3\n"
                            "min oD0.xyz, r0, c219.x\n"
                            "mov oD0.w, c221.w\n"
                            "mov oT0, v3\n"
                            "mov oT1, v4\n"
                            "mov oT2, v5\n"
                            "mov oFog, c219.x\n";

int Smaller(int a, int b)
{
    return a < b ? a : b;
}

} // namespace

// One row for each text and a closing row without one. Both texts unpack an influence to the same
// bone and weight. Bone 7 with weight 0.5 is packed as 7.05, and 3 x 7.05 = 21.15 gives offset 21,
// so the bone's rows are c29 to c31. OpenGL takes the weight from the packed value, 0.05 x 10 =
// 0.5; Direct3D takes it from the scaled one, 0.15 x 10/3 = 0.5. A change to the packing has to be
// made in both texts.
const Shader::ClassData SkinningShader::ClassTable[3] = {
    {3, 255, 57, 1, 10, 4, OpenGLText},
    {9, 255, 83, 1, 10, 4, Direct3DText},
    {0, 0, 0, 0, 0, 0, nullptr},
};

// The constants can't be built yet, because the size of the bone block depends on data that arrive
// later through SetSkinningData or Link.
SkinningShader::SkinningShader() : constantsBuilt(false)
{
    SetClassData(ClassTable);
}

SkinningShader::~SkinningShader() = default;

SkinningData* SkinningShader::GetSkinningData() const
{
    return skinningData;
}

void SkinningShader::SetSkinningData(SkinningData* data)
{
    skinningData = data;
}

// Replaces the whole constant list with the ten entries the texts read. It uses skinningData
// without a test, so the caller must have made sure that it is set, as UpdateConstants does.
void SkinningShader::BuildConstants()
{
    RemoveAllConstants();
    GetConstants().SetCapacity(10, false);
    // The texts reserve c8 to c217 for bones, 210 registers or 70 bones of three rows each. Bones
    // past the limit get no registers, and a vertex must not refer to them.
    const int bones = Smaller(skinningData->GetBoneCount(), MaxSkinningBones);
    using C = ShaderConstant;
    // Has to stay the first constant, since UpdateConstants fetches the bone block by index 0. The
    // block starts at c8 and takes three registers per bone: 20 bones fill 60 registers, c8 to
    // c67.
    AppendConstant(new C(C::UserDefined, -1, 8, 3 * bones));
    AppendConstant(new C(C::ModelViewProjectionMatrix, 0, 0, 4));
    // Four registers from c4 reach c7, just below the bone block. The texts read only the first
    // three rows, c4 to c6, so c7 is filled but not used.
    AppendConstant(new C(C::ModelMatrix, 0, 4, 4));
    // From here on each constant takes a single register above the bones. The numbers skip c218
    // and c219, which the texts define themselves.
    AppendConstant(new C(C::LightDirection, 0, 220, 1));
    AppendConstant(new C(C::LightDiffuse, 0, 222, 1));
    AppendConstant(new C(C::LightSpecular, 0, 226, 1));
    AppendConstant(new C(C::MaterialDiffuse, -1, 221, 1));
    AppendConstant(new C(C::MaterialSpecular, -1, 225, 1));
    AppendConstant(new C(C::MaterialShininess, -1, 224, 1));
    AppendConstant(new C(C::CameraDirection, 2, 223, 1));
    // Only Load clears this flag again, so the bone count at this moment fixes the size of the
    // block for all updates until then.
    constantsBuilt = true;
}

// Refreshes just the bone block, which is user-defined and gets its values here; the other
// constants are only bound to their registers by BuildConstants. Without skinning data it does
// nothing and builds nothing, so a later call with data still starts from the first build.
void SkinningShader::UpdateConstants()
{
    if (!skinningData)
        return;
    if (!constantsBuilt)
        BuildConstants();
    // Constant 0 is the bone block that BuildConstants appended first. Without it or its register
    // storage there is nowhere to copy to, and the update ends.
    ShaderConstant* block = GetConstant(0);
    float* registers = block ? block->GetRegisterData() : nullptr;
    if (!registers)
        return;
    // The block keeps the size of its first build: bones the data gained
    // since find no room.
    const int bones =
        Smaller(Smaller(skinningData->GetBoneCount(), MaxSkinningBones), block->GetRegisterCount() / 3);
    // The smallest of three limits applies: the bones in the data, the shader's maximum and the
    // block's room. A block built for 20 bones has 60 registers, so if the data grow to 25 bones,
    // 60 / 3 = 20 are still copied.
    for (int b = 0; b < bones; ++b)
    {
        const Matrix4f matrix = skinningData->GetBoneMatrix(b);
        // Copies the first three rows of the row-major matrix, 12 floats or three registers. The
        // fourth row is left out because the texts set the w of the skinned position to 1
        // themselves. Bone 5 starts at float 60, which is register 15 of the block and so c23, the
        // register the texts reach with offset 3 x 5 from c8.
        std::memcpy(registers + 12 * b, matrix.entry, 12 * sizeof(float));
    }
}

// The shader's own part is searched first, so an object found there hides one of the same name in
// the data.
Object* SkinningShader::FindObjectNamed(const String& objectName)
{
    if (Object* found = VertexShader::FindObjectNamed(objectName))
        return found;
    return skinningData ? skinningData->FindObjectNamed(objectName) : nullptr;
}

// Unlike FindObjectNamed, goes on to the data even when the base part has found matches.
void SkinningShader::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    VertexShader::CollectObjectsNamed(objectName, found);
    if (skinningData)
        skinningData->CollectObjectsNamed(objectName, found);
}

// Reads the link id that Save wrote after the base part. The data stay null until Link resolves
// the id, and updates do nothing in between.
void SkinningShader::Load(Stream& stream, StreamLink* record)
{
    VertexShader::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t id = 0;
    if (!stream.ReadValue4(id))
        return;
    skinningData = nullptr;
    // Makes the next update with data drop the constants held by then and build new ones, with a
    // bone block sized for the newly linked data.
    constantsBuilt = false;
    if (record)
        record->AddId(id);
}

// The base part must go first: it takes its own ids from the record, and the id added by Load
// comes after them.
void SkinningShader::Link(Stream& stream, StreamLink* record)
{
    VertexShader::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // The type is tested before the static_cast below, which checks nothing itself. A wrong type
    // is logged and treated as no data, while a null target passes without a message.
    if (target && !target->IsKindOf(SkinningData::ClassType()))
    {
        Log::Error("SkinningShader::Link %s: the skinning data link names a %s", GetName().GetText(),
                   target->GetType()->GetName());
        target = nullptr;
    }
    skinningData = static_cast<SkinningData*>(target);
}

bool SkinningShader::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!VertexShader::Register(stream, owner, streamName))
        return false;
    // Passes the data to the stream with this shader as the owner, so that the link written by
    // Save can refer to an object in the stream. It is skipped when the base part returns false.
    if (skinningData)
        skinningData->Register(stream, this, streamName);
    return true;
}

void SkinningShader::Save(Stream& stream)
{
    VertexShader::Save(stream);
    // Written last, where Load expects it. The pointer may be null, and the link is written even
    // then, so the layout doesn't vary.
    stream.WriteLink(skinningData.Get());
}

int SkinningShader::GetMemorySize() const
{
    // Adds only the members this class has beyond VertexShader; the skinning data are a separate
    // object and are not counted here.
    return VertexShader::GetMemorySize() + static_cast<int>(sizeof(SkinningShader) - sizeof(VertexShader));
}

int SkinningShader::GetStreamSize(const StreamFormatVersion& version) const
{
    // The four bytes are the link to the skinning data, which Load reads as one 32-bit id.
    return VertexShader::GetStreamSize(version) + 4;
}

} // namespace Fm3
