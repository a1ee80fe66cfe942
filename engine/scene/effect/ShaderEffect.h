#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

class PixelShader;
class VertexShader;

// An effect drawn by a vertex and a pixel program (either may be missing)
// through the renderer's DrawShader instead of the fixed-function pipeline.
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

    // The Effect part, then the vertex and the pixel program.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Effect part: the links of the vertex and the
    // pixel program (null links for missing ones).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<VertexShader> vertexShader;
    Pointer<PixelShader> pixelShader;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ShaderEffect)
