#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

class PixelShader;
class VertexShader;

// An effect drawn by device programs through the renderer's DrawShader.
// Spatial objects put shader effects in front of their other effects.
class ShaderEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ShaderEffect();
    ~ShaderEffect() override;

    Effect* Clone() const override;
    // Also hands over the programs when the target is a shader effect.
    void CopyTo(Effect* target) const override;

    VertexShader* GetVertexShader() const;
    void SetVertexShader(VertexShader* shader);
    PixelShader* GetPixelShader() const;
    void SetPixelShader(PixelShader* shader);

private:
    Pointer<VertexShader> vertexShader;
    Pointer<PixelShader> pixelShader;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShaderEffect)
