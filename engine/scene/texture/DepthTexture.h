#pragma once

#include "engine/scene/texture/Texture.h"

namespace Fm3
{

// A texture whose device texture is a square depth buffer (the shadow-map
// pass draws into it).
class DepthTexture : public Texture
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No image, apply mode modulate, 512 texels.
    DepthTexture();
    ~DepthTexture() override;

    // Edge length in texels.
    int GetSize() const { return size; }
    void SetSize(int value) { size = value; }
    // Carried and streamed; nothing in the scene graph reads it.
    int GetSecondValue() const { return secondValue; }
    void SetSecondValue(int value) { secondValue = value; }

    // Stream form: the Texture part, the second value, the size (int32 each).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int size;
    int secondValue;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DepthTexture)
