#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Texture;
class VertexInterface;

// The effect of a lockable geometry: its textures (texture i on unit i) and
// a vertex interface with the extra vertex elements it adds to the
// geometry's own.
class LockableEffect : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    LockableEffect();
    ~LockableEffect() override;

    int GetTextureCount() const { return textures.GetQuantity(); }
    Texture* GetTexture(int i) const;
    void AppendTexture(Texture* texture);

    VertexInterface* GetVertexInterface() const;
    void SetVertexInterface(VertexInterface* interface);

private:
    Array<Pointer<Texture>> textures;
    Pointer<VertexInterface> vertexInterface;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LockableEffect)
