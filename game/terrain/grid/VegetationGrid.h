#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Camera.h"

namespace Fm3
{

// The window of vegetation kept around the camera. So far it only follows
// the camera: nothing builds one yet, and what it would hold is left to the
// modes that make one (they derive from it).
class VegetationGrid
{
public:
    VegetationGrid();
    virtual ~VegetationGrid();

    VegetationGrid(const VegetationGrid&) = delete;
    VegetationGrid& operator=(const VegetationGrid&) = delete;

    // The window moves to the camera's world position; nothing without a
    // camera.
    virtual void Update(const Pointer<Camera>& camera);

    const Vector3f& GetCentre() const { return centre; }

private:
    Vector3f centre;
};

} // namespace Fm3
