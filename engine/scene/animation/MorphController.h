#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

namespace Fm3
{

// Blends the vertex positions of a geometry from target shapes: target 0 is
// the base shape, targets 1 and up are added with weights keyed over time
// (one weight array per key, one weight per added target). Only the
// vertices, targets, keys and weights that all arrays involved hold are
// used.
class MorphController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    MorphController();
    ~MorphController() override;

    bool Update(double applicationTime) override;

    int GetVertexQuantity() const { return vertexQuantity; }
    int GetTargetQuantity() const { return targetQuantity; }
    int GetKeyQuantity() const { return keyQuantity; }
    Vector3fArray* GetTarget(int i) const;
    FloatArray* GetTimes() const { return times; }
    FloatArray* GetWeights(int key) const;

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Controller part: int32 vertex, target and key
    // quantities, a link per target, a link to the times, a link per key's
    // weights.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    int vertexQuantity;
    int targetQuantity;
    Array<Pointer<Vector3fArray>> targets;
    int keyQuantity;
    Pointer<FloatArray> times;
    Array<Pointer<FloatArray>> weights;
    int lastIndex;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::MorphController)
