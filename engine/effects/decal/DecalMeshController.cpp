/*
 * Rebuilds a decal mesh for one camera: the array counts go to zero, each decal in view is
 * appended and merged into the mesh's bound, and the mesh may then drop a decal. The order
 * matters, because AppendDecal writes behind the current counts and RemoveOldest reads the culled
 * flags set in this pass.
 */
#include "engine/effects/decal/DecalMeshController.h"

#include "engine/effects/decal/Decal.h"
#include "engine/effects/decal/DecalMesh.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DecalMeshController, "Fm3.DecalMeshController", Controller)
FM3_IMPLEMENT_FACTORY(DecalMeshController)

DecalMeshController::DecalMeshController() = default;

DecalMeshController::~DecalMeshController() = default;

DecalMesh* DecalMeshController::GetMesh() const
{
    SceneObject* target = GetObject();
    return target && target->IsKindOf(DecalMesh::ClassType()) ? static_cast<DecalMesh*>(target) : nullptr;
}

bool DecalMeshController::UpdateForCamera(Camera* camera)
{
    DecalMesh* mesh = GetMesh();
    if (!mesh || !camera)
        return false;
    // The coordinates' count follows the vertices as decals are appended.
    if (mesh->GetVertices())
        mesh->GetVertices()->SetQuantity(0);
    if (mesh->GetIndices())
        mesh->GetIndices()->SetQuantity(0);
    if (mesh->GetNormals())
        mesh->GetNormals()->SetQuantity(0);
    if (mesh->GetColours())
        mesh->GetColours()->SetQuantity(0);

    bool first = true;
    BoundingVolume* meshBound = mesh->GetModelBound();
    for (DecalMesh::ListNode* node = mesh->head; node; node = node->next)
    {
        Decal* decal = node->decal;
        if (!decal)
            continue;
        // Culled until the test below says otherwise, so a decal without a bound stays culled and
        // can be removed.
        decal->SetCulled(true);
        // Saved here and put back after the test, so that changes made to the planes while testing
        // one decal do not reach the next.
        const std::uint32_t planes = camera->GetActivePlanes();
        BoundingVolume* bound = decal->GetModelBound();
        if (bound && !camera->IsCulled(bound))
        {
            decal->SetCulled(false);
            mesh->AppendDecal(decal);
            if (meshBound)
            {
                // The first bound replaces the one left from the previous update; growing that one
                // would never let it shrink. With no decal in view it stays as it was.
                if (first)
                    meshBound->CopyFrom(bound);
                else
                    meshBound->GrowToContain(bound);
            }
            first = false;
        }
        camera->SetActivePlanes(planes);
    }
    mesh->RemoveOldest();
    return false;
}

} // namespace Fm3
