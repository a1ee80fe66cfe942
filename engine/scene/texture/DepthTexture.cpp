/*
 * Adds an edge length and a second number to a texture and streams both as int32 after the Texture
 * part.
 */
#include "engine/scene/texture/DepthTexture.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DepthTexture, "Fm3.DepthTexture", Texture)
FM3_IMPLEMENT_FACTORY(DepthTexture)

DepthTexture::DepthTexture() : size(512), secondValue(0)
{
    // Set in the body because applyMode belongs to the base class and cannot appear in the
    // initialiser list.
    applyMode = 2;
}

DepthTexture::~DepthTexture() = default;

void DepthTexture::Load(Stream& stream, StreamLink* record)
{
    Texture::Load(stream, record);
    if (stream.HasError())
        return;
    // Reading into a local array first leaves both members unchanged when the read fails.
    std::int32_t values[2] = {};
    if (!stream.ReadValues4(2, values))
        return;
    // The stream has the second value before the size, the reverse of the member order.
    secondValue = values[0];
    size = values[1];
}

void DepthTexture::Save(Stream& stream)
{
    Texture::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(secondValue));
    stream.WriteValue4(static_cast<std::int32_t>(size));
}

int DepthTexture::GetMemorySize() const
{
    return Texture::GetMemorySize() + static_cast<int>(sizeof(DepthTexture) - sizeof(Texture));
}

int DepthTexture::GetStreamSize(const StreamFormatVersion& version) const
{
    return Texture::GetStreamSize(version) + 8;
}

} // namespace Fm3
