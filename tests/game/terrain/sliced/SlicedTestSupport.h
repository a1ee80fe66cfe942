#pragma once

// Cameras, boxes and stream patching for the grid culling and sliced mesh
// tests.

#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "game/terrain/sliced/GridCulling.h"
#include "game/terrain/sliced/SlicedMesh.h"

#include <string>

namespace SlicedTesting
{

using namespace Fm3;

inline void InstallSlicedFactories()
{
    EcoTesting::InstallEcoFactories();
    GridCulling::InitializeFactory();
    SlicedMesh::InitializeFactory();
}

// The box of cell (x, z) of cells of the given size, 10 high.
inline BoxBV* CellBox(int x, int z, float size)
{
    OrientedBox box;
    box.center = Vector3f((static_cast<float>(x) + 0.5f) * size, 5.0f, (static_cast<float>(z) + 0.5f) * size);
    box.extent[0] = size / 2.0f;
    box.extent[1] = 5.0f;
    box.extent[2] = size / 2.0f;
    return new BoxBV(box);
}

// Places the camera's frame (local and world alike) at p with the given
// view direction along -z or +x.
inline void Place(Camera* camera, const Vector3f& p, bool turned = false)
{
    camera->SetLocation(p);
    if (turned)
        camera->SetAxes(Vector3f::UNIT_Z, Vector3f::UNIT_Y, Vector3f::UNIT_X);
    else
        camera->SetAxes(Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f(0.0f, 0.0f, -1.0f));
    camera->world = camera->local;
}

// A camera that culls nothing: no active plane.
inline Pointer<Camera> OpenCamera()
{
    Pointer<Camera> camera(new PerspectiveCamera);
    camera->SetActivePlanes(0);
    return camera;
}

// The offset in the saved bytes of the first field after the base part of
// the object's record; baseBytes is the size of the object's own part.
inline std::size_t OwnPartOffset(const std::string& bytes, Object* object, int ownBytes)
{
    const std::string typeName = object->GetType()->GetName();
    const auto length = static_cast<std::int32_t>(typeName.size());
    std::string prefix(4, '\0');
    std::memcpy(prefix.data(), &length, 4);
    const std::size_t at = bytes.find(prefix + typeName);
    const int size = object->GetStreamSize(StreamFormatVersion::Current());
    return at + static_cast<std::size_t>(size - ownBytes);
}

} // namespace SlicedTesting
