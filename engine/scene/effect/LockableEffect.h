#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Renderer;
class Texture;
class VertexInterface;

// The effect of a lockable geometry: its textures (texture i on unit i) and
// a target object, which the renderer reads as the vertex interface with the
// extra vertex elements it adds to the geometry's own. It handles its
// textures as an effect does but is no effect: it draws nothing.
class LockableEffect : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // An empty texture list and no objects.
    LockableEffect();
    ~LockableEffect() override;

    // A new lockable effect filled by CopyTo; the caller takes it into a
    // Pointer.
    virtual LockableEffect* Clone() const;
    // Hands every texture, in order, to the renderer's texture manager.
    virtual void PrepareTextures(Renderer* renderer);
    // The target shares the target object and both further objects and gains
    // every texture after its own.
    virtual void CopyTo(LockableEffect* target) const;

    int GetTextureCount() const { return LockTextures.GetQuantity(); }
    Texture* GetTexture(int i) const;
    void AppendTexture(Texture* texture);
    // Takes texture i out of the list; an index past the end changes nothing.
    void RemoveTexture(int i);

    Object* GetLockTarget() const { return LockTarget; }
    void SetLockTarget(Object* target);
    // The target when it is a vertex interface, else null.
    VertexInterface* GetVertexInterface() const;
    void SetVertexInterface(VertexInterface* interface);

    Object* GetLockAux1() const { return LockAux1; }
    Object* GetLockAux2() const { return LockAux2; }
    void SetLockAux1(Object* object);
    void SetLockAux2(Object* object);

    // The SceneObject part, then the present textures.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: link of the target, int32
    // texture count and the texture links. The further objects are not saved.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Array<Pointer<Texture>> LockTextures;
    Pointer<Object> LockTarget;
    Pointer<Object> LockAux1;
    Pointer<Object> LockAux2;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::LockableEffect)
