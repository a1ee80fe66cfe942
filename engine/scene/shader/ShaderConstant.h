#pragma once

#include "engine/scene/graph/SceneObject.h"

#include <cstdint>

namespace Fm3
{

// A block of consecutive four-float constant registers of a device program.
// The renderer fills the blocks of the state types from the drawn geometry
// and the camera every time it enables the program; numerical and
// user-defined blocks are uploaded as they stand.
class ShaderConstant : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Type
    {
        ModelMatrix = 0,
        ProjectionMatrix = 1,
        ModelViewMatrix = 2,
        ModelViewProjectionMatrix = 3,
        CameraPosition = 4,
        CameraDirection = 5,
        CameraUp = 6,
        CameraRight = 7,
        FogColor = 8,
        FogParameters = 9,
        MaterialEmissive = 10,
        MaterialAmbient = 11,
        MaterialDiffuse = 12,
        MaterialSpecular = 13,
        MaterialShininess = 14,
        LightPosition = 15,
        LightDirection = 16,
        LightAmbient = 17,
        LightDiffuse = 18,
        LightSpecular = 19,
        LightSpotParameters = 20,
        LightAttenuation = 21,
        NumericalConstant = 22,
        Unassigned = 23,
        UserDefined = 24
    };

    // The state of a constant made by the stream factory before its load:
    // unassigned, option -1, no registers.
    ShaderConstant();
    // A block of registerCount zero registers (none for a count below 1).
    ShaderConstant(int type, int option, int firstRegister, int registerCount);
    ~ShaderConstant() override;

    ShaderConstant(const ShaderConstant&) = delete;
    ShaderConstant& operator=(const ShaderConstant&) = delete;

    int GetConstantType() const { return constantType; }
    // The light index of the light types; 2 asks CameraDirection for the
    // direction towards the viewer.
    int GetOption() const { return option; }
    int GetFirstRegister() const { return firstRegister; }
    int GetRegisterCount() const { return registerCount; }
    // 4 x register-count floats, register by register; null without registers.
    float* GetRegisterData() { return registerData; }
    const float* GetRegisterData() const { return registerData; }

    // Writes register index of the block (0-based within it); an index
    // outside the block is ignored.
    void SetRegisterData(int index, float x, float y, float z, float w);

    // Stream form after the SceneObject part: int32 type, option, first
    // register and register count, then 4 floats per register.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    // Replaces the block by count zero registers.
    void Resize(int count);

    std::int32_t constantType;
    std::int32_t option;
    std::int32_t firstRegister;
    std::int32_t registerCount;
    float* registerData;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShaderConstant)
