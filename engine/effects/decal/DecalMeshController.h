#pragma once

#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class DecalMesh;

// Refills its decal mesh before culling from the decals the camera can see,
// then lets the mesh drop one decal out of view when it holds too many.
class DecalMeshController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    DecalMeshController();
    ~DecalMeshController() override;

    // Answers false: the mesh needs no further update.
    bool UpdateForCamera(Camera* camera) override;

    // The controlled object when it is a decal mesh.
    DecalMesh* GetMesh() const;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DecalMeshController)
