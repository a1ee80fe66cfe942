#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Node;
class PhysicsWorld;
class Spatial;

// A developer view of one physics world: the collision meshes of the bodies
// near a point of interest, coloured by their state (red awake, blue asleep,
// green fixed), and the terrain leaf under that point with its triangles,
// rectangle and fitted plane, as lines under a node of its own. Everything
// is rebuilt at each Update.
class PhysicsDebugDraw
{
public:
    // Makes the debug node and attaches it to parent.
    PhysicsDebugDraw(PhysicsWorld* world, Node* parent);
    // Detaches the debug node from its parent and the lines from it.
    ~PhysicsDebugDraw();

    PhysicsDebugDraw(const PhysicsDebugDraw&) = delete;
    PhysicsDebugDraw& operator=(const PhysicsDebugDraw&) = delete;

    // Takes the lines of the last Update out of the scene.
    void Clear();
    // Draws the current state.
    void Update();

    Node* GetRoot() const { return root; }
    int GetLineCount() const { return geometry.GetQuantity(); }
    Spatial* GetLine(int i) const { return geometry[i]; }

    // The point of interest: bodies within 50 of it are drawn, and the
    // terrain leaf under it.
    Vector3f focus;
    // Also draw fixed bodies, sleeping bodies (a fixed body that sleeps
    // needs both).
    bool drawFixed;
    bool drawSleeping;

private:
    PhysicsWorld* world;
    Pointer<Node> root;
    // The lines of the last Update; the root holds their references.
    Array<Spatial*> geometry;
};

} // namespace Fm3
