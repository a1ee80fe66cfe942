#include "engine/scene/effect/LockableEffect.h"

#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/texture/Texture.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(LockableEffect, "Fm3.LockableEffect", SceneObject)
FM3_IMPLEMENT_FACTORY(LockableEffect)

LockableEffect::LockableEffect() : textures(8, 8)
{
}

LockableEffect::~LockableEffect() = default;

Texture* LockableEffect::GetTexture(int i) const
{
    return i >= 0 && i < textures.GetQuantity() ? textures[i].Get() : nullptr;
}

void LockableEffect::AppendTexture(Texture* texture)
{
    textures.Append(Pointer<Texture>(texture));
}

VertexInterface* LockableEffect::GetVertexInterface() const
{
    return vertexInterface;
}

void LockableEffect::SetVertexInterface(VertexInterface* interface)
{
    vertexInterface = interface;
}

} // namespace Fm3
