#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/scene/graph/SceneObject.h"
#include "engine/scene/render/RendererBinding.h"

namespace Fm3
{

// A device program with its constants, four floats per register. Each
// renderer that loaded the program keeps a binding in it and is told to free
// its copy when the program goes.
class Shader : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ~Shader() override;

    // Appends a constant of that many registers, all zero; its index.
    int AddConstant(int registerCount);
    int GetConstantCount() const { return constants.GetQuantity(); }
    int GetRegisterCount(int constant) const;
    // The constant's 4 x register-count floats; null for no such constant.
    float* GetConstantData(int constant);

    RendererBindingArray& GetRendererBindings() { return bindings; }

protected:
    Shader();

private:
    struct Constant
    {
        int registerCount;
        float* values;
    };

    Array<Constant> constants;
    RendererBindingArray bindings;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Shader)
