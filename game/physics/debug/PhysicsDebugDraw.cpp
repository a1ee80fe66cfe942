/*
 * Turns the collision state of one world into line geometry. Update drops the lines of the last
 * call, walks the world's bodies and then the first terrain's leaf at the focus, and ends by
 * refreshing render states and transforms of its own subtree. Every line goes both under the root,
 * which keeps it alive, and into a list of plain pointers, so the two have to be filled and
 * emptied together. A null world is accepted and leaves the view empty.
 */
#include "game/physics/debug/PhysicsDebugDraw.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/MaterialState.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/quadtree/QuadtreeLeaf.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/quadtree/TerrainTriangle.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <new>

namespace Fm3
{

namespace
{

// A new point array of `count` points.
Vector3fArray* MakePoints(int count, const Vector3f* points)
{
    // The block is raw memory, hence the placement new. It is handed to the array and not freed
    // here. With a count of 0 the loop never reads points, so a null pointer is fine then.
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * static_cast<std::size_t>(count)));
    for (int i = 0; i < count; ++i)
        new (block + i) Vector3f(points[i]);
    return new Vector3fArray(count, block, 0);
}

} // namespace

PhysicsDebugDraw::PhysicsDebugDraw(PhysicsWorld* world, Node* parent)
    : focus(0.0f, 0.0f, -5.0f), drawFixed(false), drawSleeping(false), world(world), root(new Node(1, 1)),
      geometry(8, 8)
{
    // Without a parent the node simply stands alone; Update still fills it.
    if (parent)
        parent->AttachChild(root);
}

PhysicsDebugDraw::~PhysicsDebugDraw()
{
    // The root must still be held while Clear runs, since Clear detaches the lines through it; the
    // reference is dropped last.
    root->Detach();
    Clear();
    root = nullptr;
}

void PhysicsDebugDraw::Clear()
{
    // Detaching may delete a line, because the list holds no reference of its own. The stale
    // pointers must therefore go from the list straight afterwards.
    for (int i = 0; i < geometry.GetQuantity(); ++i)
        root->DetachChild(geometry[i]);
    geometry.RemoveAll();
}

void PhysicsDebugDraw::Update()
{
    Clear();
    Pointer<MaterialState> red(new MaterialState);
    red->emissive = ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
    Pointer<MaterialState> blue(new MaterialState);
    blue->emissive = ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f);
    Pointer<MaterialState> fixedColour(new MaterialState);
    fixedColour->emissive = ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f);

    // Copies the points, so callers may pass local arrays. With worldSet the line's world
    // transform is marked as current: body lines get theirs set right after the call, and the
    // leaf's rectangle and normal are already in world coordinates.
    auto add = [this](Vector3f* points, int count, bool closed, bool contiguous, MaterialState* material,
                      bool worldSet) -> Polyline* {
        auto* line = new Polyline(MakePoints(count, points), closed, contiguous);
        line->SetGlobalState(material);
        line->worldIsCurrent = worldSet;
        root->AttachChild(line);
        geometry.Append(line);
        return line;
    };

    if (world)
    {
        const Array<CollisionProxy*>& bodies = world->GetBodies();
        Array<Vector3f> vertices(16, 16);
        Array<int> edges(32, 32);
        for (int b = 0; b < bodies.GetQuantity(); ++b)
        {
            CollisionProxy* proxy = bodies[b];
            if (!proxy || proxy->kind != CollisionProxy::RigidBodyKind || !proxy->shape)
                continue;
            auto* body = static_cast<RigidBody*>(proxy);
            if (body->fixed && !drawFixed)
                continue;
            if (body->sleeping && !drawSleeping)
                continue;
            // Compares squared distances, 2500 being 50 squared. A body offset by 30 and 40 on two
            // axes gives 900 + 1600 = 2500 and is still drawn.
            const Vector3f offset = body->position - focus;
            if (offset.Dot(offset) > 2500.0f)
                continue;
            vertices.RemoveAll();
            edges.RemoveAll();
            body->shape->BuildMesh(vertices, edges);
            Array<Vector3f> points(edges.GetQuantity() > 0 ? edges.GetQuantity() : 1, 16);
            // Expands the index list into one point per entry. A bad index yields a zero point
            // instead of being skipped, so the points after it keep their places in the pairs.
            for (int e = 0; e < edges.GetQuantity(); ++e)
            {
                const int v = edges[e];
                points.Append(v >= 0 && v < vertices.GetQuantity() ? vertices[v] : Vector3f::ZERO);
            }
            // Fixed wins over sleeping, so a fixed body that sleeps is green.
            MaterialState* material = body->fixed ? fixedColour.Get() : body->sleeping ? blue.Get() : red.Get();
            Polyline* line = add(points.GetQuantity() > 0 ? &points[0] : nullptr, points.GetQuantity(), false,
                                 false, material, true);
            // The mesh points are in the body's own space; the body's pose is applied through the
            // line's transform.
            line->world.SetRotate(body->orientation);
            line->world.SetTranslate(body->position);
        }

        Array<TerrainQuadtree*>& terrains = world->GetTerrains();
        TerrainQuadtree* terrain = terrains.GetQuantity() > 0 ? terrains[0] : nullptr;
        Vector3f low, high;
        const QuadtreeLeaf* leaf = terrain ? terrain->FindLeafBounds(focus, low, high) : nullptr;
        if (leaf)
        {
            const Array<Vector3f>& terrainVertices = terrain->GetVertices();
            // Lifts the outlines slightly off the surface they trace.
            const Vector3f raise(0.0f, 0.01f, 0.0f);
            for (int t = 0; t < leaf->triangles.GetQuantity(); ++t)
            {
                const TerrainTriangle* triangle = leaf->triangles[t];
                if (!triangle)
                    continue;
                Vector3f corners[3] = {terrainVertices[triangle->i0] + raise, terrainVertices[triangle->i1] + raise,
                                       terrainVertices[triangle->i2] + raise};
                add(corners, 3, true, true, red, false);
            }
            // The rectangle is flat, 1 above the leaf's lowest point: with low.y at 12 it lies at
            // 13, whatever the slope inside.
            const float y = low.y + 1.0f;
            Vector3f rectangle[4] = {Vector3f(low.x, y, low.z), Vector3f(high.x, y, low.z),
                                     Vector3f(high.x, y, high.z), Vector3f(low.x, y, high.z)};
            add(rectangle, 4, true, true, fixedColour, true);
            const Vector3f centre = 0.5f * (low + high);
            Vector3f normal[2] = {centre, centre + leaf->normal};
            add(normal, 2, false, false, fixedColour, true);
        }
    }

    root->UpdateRenderStateStacks(nullptr, nullptr);
    root->UpdateTransformsAndBounds(-DBL_MAX, true);
}

} // namespace Fm3
