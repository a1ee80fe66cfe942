#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/render/RendererBinding.h"
#include "engine/scene/shader/ShaderConstant.h"

#include <cstdint>

namespace Fm3
{

// The program profiles a shader can ask for: codes 0 to 7 name the OpenGL
// extension that runs the text, codes 8 to 11 are the Direct3D versions
// vertex shader 1.1 and 2.0, pixel shader 1.0 and 2.0 (and read "invalid"
// here, since no OpenGL extension offers them).
constexpr int ShaderProfileCount = 12;
extern const char* const ShaderProfileNames[ShaderProfileCount];
// The name of a profile code; "invalid" outside the table.
const char* GetShaderProfileName(int profile);

// A device program with its constant blocks. What the program needs of the
// device and its text depend on the renderer kind that existed when the
// shader was made. Each renderer that loaded the program keeps a binding in
// it and is told to free its copy when the program goes.
class Shader : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Kind
    {
        VertexProgram = 0,
        PixelProgram = 1
    };

    // What a program of one class needs of one renderer kind, and its text.
    struct ClassData
    {
        std::int32_t programProfile;
        std::int32_t parameterLimit;
        std::int32_t instructionCount;
        std::int32_t extraLimit1;
        std::int32_t extraLimit2;
        std::int32_t tempRegisters;
        const char* programText;
    };

    ~Shader() override;

    int GetKind() const { return kind; }
    int GetProgramProfile() const { return programProfile; }
    int GetParameterLimit() const { return parameterLimit; }
    int GetInstructionCount() const { return instructionCount; }
    int GetExtraLimit1() const { return extraLimit1; }
    int GetExtraLimit2() const { return extraLimit2; }
    int GetTempRegisters() const { return tempRegisters; }
    // Null for the null renderer and for classes that bring no text.
    const char* GetProgramText() const { return programText; }

    // The constants in upload order.
    int GetConstantCount() const { return constants.GetQuantity(); }
    // Null outside the list.
    ShaderConstant* GetConstant(int i) const;
    void AppendConstant(ShaderConstant* constant);
    void RemoveAllConstants();
    Array<Pointer<ShaderConstant>>& GetConstants() { return constants; }

    RendererBindingArray& GetRendererBindings() { return bindings; }

    // The SceneObject part, then the constants.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: int32 kind, int32 constant
    // count and one link per constant. The class data are not saved.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // No requirements and no text.
    explicit Shader(int kind);

    // Takes the requirements and the text of the current renderer kind from
    // a class's table (OpenGL, Direct3D 9, null); a kind outside 0 to 2 (no
    // renderer yet) takes the null entry.
    void SetClassData(const ClassData (&table)[3]);

private:
    std::int32_t kind;
    std::int32_t programProfile;
    std::int32_t parameterLimit;
    std::int32_t instructionCount;
    std::int32_t extraLimit1;
    std::int32_t extraLimit2;
    std::int32_t tempRegisters;
    const char* programText;
    Array<Pointer<ShaderConstant>> constants;
    RendererBindingArray bindings;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Shader)
