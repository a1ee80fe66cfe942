#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class Node;

// The controller of one bone of a skeleton: holds the pose its mixer
// blended last and writes it into the bone's local transformation.
class MixerController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Zero rotation and translation until loaded or set by the mixer.
    MixerController();
    ~MixerController() override;

    void SetTranslation(const Vector3f& value) { translation = value; }
    void SetRotation(const Matrix3f& value) { rotation = value; }
    const Vector3f& GetTranslation() const { return translation; }
    const Matrix3f& GetRotation() const { return rotation; }
    // The object when it is a node, else null: settled at the first call
    // after the object was set.
    Node* GetNode()
    {
        if (!nodeSettled)
            SettleNode();
        return node;
    }

    void SetObject(SceneObject* target) override;

    // Sets the bone's local translation and rotation and marks it animated.
    bool Update(double applicationTime) override;

    // Stream form after the Controller part: translation x, y, z, then the
    // rotation row by row (48 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void SettleNode();

    Vector3f translation;
    Matrix3f rotation;
    Node* node = nullptr;
    bool nodeSettled = false;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::MixerController)
