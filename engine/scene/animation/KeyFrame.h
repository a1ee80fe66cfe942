#pragma once

#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

// One key of an animation track in object form, as streams before 1.05
// stored it. Only loading makes them; linking an old track copies their
// values into the track's own keys.
class KeyFrame : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    KeyFrame();
    ~KeyFrame() override;

    double GetTime() const { return time; }
    const Quaternionf& GetRotation() const { return rotation; }
    const Vector3f& GetTranslation() const { return translation; }

    // Stream form after the SceneObject part: double time, translation x, y,
    // z, rotation w, x, y, z (36 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    double time;
    Quaternionf rotation;
    Vector3f translation;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::KeyFrame)
