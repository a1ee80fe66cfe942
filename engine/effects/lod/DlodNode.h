#pragma once

#include "engine/effects/lod/SwitchNode.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Camera;

// A switch whose active child is the level of detail that suits the
// distance between a camera and the node's centre: child i, from the finest
// (0) to the coarsest, is taken for world distances in [minimum i,
// maximum i). The world ranges are the model ranges times the largest
// component of the world scale.
class DlodNode : public SwitchNode
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    DlodNode(int capacity = 1, int growBy = 1);
    ~DlodNode() override;

    // Stores the range of a level in the model and the world arrays, growing
    // them (with zeros) up to the index.
    void SetModelDistance(int index, float minimum, float maximum);
    float GetModelMinimum(int index) const;
    float GetModelMaximum(int index) const;
    float GetWorldMinimum(int index) const;
    float GetWorldMaximum(int index) const;
    int GetModelMinimumCount() const { return modelMinimum.GetQuantity(); }
    int GetModelMaximumCount() const { return modelMaximum.GetQuantity(); }
    int GetWorldMinimumCount() const { return worldMinimum.GetQuantity(); }
    int GetWorldMaximumCount() const { return worldMaximum.GetQuantity(); }

    const Vector3f& GetModelCenter() const { return modelCenter; }
    void SetModelCenter(const Vector3f& center) { modelCenter = center; }
    const Vector3f& GetWorldCenter() const { return worldCenter; }
    float GetOffset() const { return offset; }
    void SetOffset(float value) { offset = value; }
    Camera* GetCamera() const { return camera; }
    void SetCamera(Camera* newCamera);

    // Computes the world centre and ranges and makes the first level whose
    // range holds the camera's distance active; none when no range holds
    // it, when the node has no children, or when a distance array is empty.
    void SelectLevelOfDetail(Camera* viewer);

    // The node update, then the level selection with the node's camera;
    // without a camera the level stays as it is.
    void ComputeWorldTransform(double time) override;

    // Stream form after the switch part: model centre (3 float32), offset,
    // int32 counts of the world minimum and maximum distances, int32 count n
    // and n float32 model minimum distances, int32 count m and m float32
    // model maximum distances, link of the camera. The world arrays load
    // sized to their counts and zero-filled.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Vector3f modelCenter;
    Vector3f worldCenter;
    float offset;
    Pointer<Camera> camera;
    Array<float> modelMinimum;
    Array<float> modelMaximum;
    Array<float> worldMinimum;
    Array<float> worldMaximum;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DlodNode)
