#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

class Camera;

// A subtree drawn with texture 0 projected from a camera, the projector,
// by the renderer's DrawProjectedTexture.
class ProjectedTextureEffect : public Effect
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ProjectedTextureEffect();
    ~ProjectedTextureEffect() override;

    Effect* Clone() const override;
    // The Effect part, then the projector, shared.
    void CopyTo(Effect* target) const override;

    Camera* GetProjector() const;
    void SetProjector(Camera* camera);

    // The Effect part, then the projector when there is one.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Effect part: link of the projector.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<Camera> projector;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ProjectedTextureEffect)
