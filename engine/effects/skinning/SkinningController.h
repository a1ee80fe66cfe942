#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"

#include <vector>

namespace Fm3
{

class Geometry;
class SkinningData;

// Drives a skinned geometry: every update it moves the geometry's model
// bound with the root bone and either hands the bone matrices to the
// skinning program of the geometry's shader effect or deforms the vertices
// and normals on the processor from the pose they had at the first update.
class SkinningController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Bones the SSE path's shared matrix buffer holds; data with more bones
    // take the plain path.
    static constexpr int MaxSseBones = 256;

    // Chooses the SSE path when the processor offers it.
    SkinningController();
    ~SkinningController() override;

    SkinningData* GetData() const;
    void SetData(SkinningData* data);
    bool UsesSse() const { return useSse; }
    // For comparing the two processor paths.
    void SetUseSse(bool value) { useSse = value; }

    // The bind pose, captured at the first processor update.
    const Array<Vector3f>& GetBindPositions() const { return bindPositions; }
    const Array<Vector3f>& GetBindNormals() const { return bindNormals; }

    bool Update(double applicationTime) override;

    // The Controller part, then the data.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Controller part: the link of the data.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void CaptureBindPose(Geometry* geometry);
    void SkinPlain(Geometry* geometry);
    void SkinSse(Geometry* geometry);

    Pointer<SkinningData> data;
    Array<Vector3f> bindPositions;
    Array<Vector3f> bindNormals;
    bool useSse;
    // The bone matrices of the running update (plain path).
    std::vector<Matrix4f> boneMatrices;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SkinningController)
