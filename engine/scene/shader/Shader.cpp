#include "engine/scene/shader/Shader.h"

#include "engine/scene/render/Renderer.h"

#include <new>
#include <vector>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Shader, "Fm3.Shader", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Shader)

Shader::Shader() : constants(1, 1), bindings(1, 1)
{
}

Shader::~Shader()
{
    // Each release removes the renderer's own binding, so the renderers are
    // taken from the list as it is now.
    std::vector<Renderer*> holders;
    for (int i = 0; i < bindings.GetQuantity(); ++i)
    {
        if (bindings[i] && bindings[i]->GetRenderer())
            holders.push_back(bindings[i]->GetRenderer());
    }
    for (Renderer* renderer : holders)
    {
        if (bindings.Find(renderer))
            renderer->ReleaseProgram(this);
    }
    for (int i = 0; i < constants.GetQuantity(); ++i)
        delete[] constants[i].values;
}

int Shader::AddConstant(int registerCount)
{
    const int count = registerCount > 0 ? registerCount : 0;
    float* values = count > 0 ? new (std::nothrow) float[4 * count]() : nullptr;
    if (!constants.Append(Constant{values ? count : 0, values}))
    {
        delete[] values;
        return -1;
    }
    return constants.GetQuantity() - 1;
}

int Shader::GetRegisterCount(int constant) const
{
    return constant >= 0 && constant < constants.GetQuantity() ? constants[constant].registerCount : 0;
}

float* Shader::GetConstantData(int constant)
{
    return constant >= 0 && constant < constants.GetQuantity() ? constants[constant].values : nullptr;
}

} // namespace Fm3
