#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/ShadowState.h"
#include "game/physics/attachment/AttachmentItem.h"
#include "game/physics/body/CustomCollider.h"

#include <cstdint>
#include <memory>
#include <vector>

class RaceModeInterface;

namespace Fm3
{

class AttachmentHolder;
class BallJoint;
class CollisionProxy;
class CollisionShape;
class RigidBody;

// One flag of a slalom gate as a skier's world sees it. Idle it is only a
// light proxy box around its foot; when a moving body of the skier meets
// the box, the flag is built at the end of that step as a chain of light
// bodies on spring-loaded ball joints standing up from a fixed foot, with a
// copy of the static flag's mesh skinned to the chain, which the race mode
// shows in the static flag's place. Once nothing touched the box during a
// step and the chain has come to rest, the flag is taken down again.
//
// A flag node without the child structure (node, then a textured mesh with
// texture coordinates) leaves that flag static: it is never built.
class DynamicFlag : public AttachmentItem, public CustomCollider
{
public:
    struct Weight
    {
        int vertex;
        float weight;
    };

    // The gate index is clamped to the race mode's gate list for finding the
    // flag nodes and kept as given for the race mode's calls. The foot stands
    // at the first or the second flag node (by firstFlag) on the terrain;
    // the proxy box, foot +- 2.5, goes into the holder's world.
    DynamicFlag(RaceModeInterface& raceMode, AttachmentHolder& holder, bool firstFlag, int gateIndex,
                Node* skierModel, CollisionShape* shape, RigidBody* mainBody);
    // A built flag gives its gate flag back to the race mode and drops its
    // mesh; bodies and joints are the world's.
    ~DynamicFlag() override;

    void SetTime(double time) override;
    void Advance(double time) override;
    void Release() override;
    // Skins the mesh to the chain; nothing without a mesh.
    void Update(double time) override;
    void Collide(RigidBody& moving) override;

    // Whether the flag node has what building needs.
    bool CanBuild() const { return buildable; }

    static constexpr int BodyTag = 5;
    static constexpr int BodyCount = 4;
    static constexpr float Spacing = 0.45f;

    AttachmentHolder* holder;
    RaceModeInterface* race;
    Pointer<TriMesh> mesh;
    Array<RigidBody*> bodies;
    // Per body: which vertices it carries and how much.
    std::vector<std::vector<Weight>> vertexWeights;
    Array<BallJoint*> joints;
    Vector3f position;
    Vector3f direction;
    Pointer<Node> skierModel;
    CollisionShape* shape;
    int gateIndex;
    bool firstFlag;
    bool pending;
    bool touched;
    bool built;
    RigidBody* mainBody;
    // Each vertex of the flag mesh in flag coordinates at rest.
    std::vector<Vector3f> restPositions;
    Pointer<ShadowState> shadow;
    // The flag frame: columns direction, up and direction x up.
    Matrix3f frame;
    CollisionProxy* proxy;

private:
    // The flag node's mesh of the structure building needs; null otherwise.
    TriMesh* FindTemplate() const;
    bool BuildMesh();
    void BuildBodies();
    void ReleaseMesh();
    void RemoveBodies();

    Pointer<Node> flagNode;
    bool buildable;
};

} // namespace Fm3
