/*
 * Swaps a gate's static flag for a bending one when a body touches it, and back once it has come
 * to rest. The constructor fixes the flag's place and frame and registers a static box with the
 * world; Collide only requests the change, and Advance builds or removes the mesh and a chain of
 * jointed bodies. Update then bends the mesh after the bodies. Within a step SetTime has to come
 * before Collide and Collide before Advance, because the touched mark passes from one to the next.
 */
#include "game/physics/flag/DynamicFlag.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Texture.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/body/CollisionProxy.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

// Child 0 of the node when it is of the type; null otherwise.
Spatial* FirstChild(Spatial* node, const Rtti& type)
{
    // Accepts null, so that lookups can be chained without a test in between.
    if (!node || !node->IsKindOf(Node::ClassType()))
        return nullptr;
    Node* parent = static_cast<Node*>(node);
    if (parent->GetQuantity() < 1)
        return nullptr;
    Spatial* child = parent->GetChild(0).Get();
    return child && child->IsKindOf(type) ? child : nullptr;
}

TextureEffect* TemplateEffect(const TriMesh& mesh)
{
    if (mesh.GetEffectCount() < 1)
        return nullptr;
    Effect* effect = mesh.GetEffect(0);
    return effect && effect->IsKindOf(TextureEffect::ClassType()) ? static_cast<TextureEffect*>(effect)
                                                                  : nullptr;
}

template <typename T>
T* AllocateElements(int count)
{
    // A count of 0 still gets room for one element. The memory is raw, so the caller has to fill
    // every element it uses.
    return static_cast<T*>(
        SystemCalls::Allocate(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T)));
}

} // namespace

DynamicFlag::DynamicFlag(RaceModeInterface& raceMode, AttachmentHolder& attachmentHolder, bool isFirstFlag,
                         int gate, Node* model, CollisionShape* bodyShape, RigidBody* skierMainBody)
    : holder(&attachmentHolder), race(&raceMode), bodies(0, 4), joints(0, 4), skierModel(model),
      shape(bodyShape), gateIndex(gate), firstFlag(isFirstFlag), pending(false), touched(false), built(false),
      mainBody(skierMainBody), shadow(new ShadowState()), frame(Matrix3f::IDENTITY), proxy(nullptr),
      buildable(false)
{
    shadow->castsShadow = true;
    shadow->secondFlag = false;

    const int count = raceMode.gates.GetQuantity();
    Vector3f first = Vector3f::ZERO;
    Vector3f second = Vector3f::ZERO;
    if (count > 0)
    {
        // Clamps the index into the list: with 10 gates, -1 reads gate 0 and 10 reads gate 9.
        const int g = gate < 0 ? 0 : (gate >= count ? count - 1 : gate);
        const FlagGate& flags = raceMode.gates[g];
        if (flags.firstFlag)
            first = flags.firstFlag->world.GetTranslate();
        if (flags.secondFlag)
            second = flags.secondFlag->world.GetTranslate();
        flagNode = isFirstFlag ? flags.firstFlag : flags.secondFlag;
    }

    position = isFirstFlag ? first : second;
    // The height comes from the terrain and not from the flag node, so the foot of the chain
    // stands on the ground.
    if (raceMode.terrain)
    {
        Vector3f normal;
        int id = 0;
        position.y = raceMode.terrain->HeightAt(position, normal, id, true);
    }
    else
    {
        position.y = 0.0f;
    }
    // Both flags of a gate get the same frame: x runs level from the first flag to the second, y
    // is up and z is their cross product. A direction of (1, 0, 0) gives z = (0, 0, 1).
    direction = second - first;
    direction.y = 0.0f;
    direction.Normalize();
    frame = Matrix3f::FromColumns(direction, Vector3f::UNIT_Y, direction.Cross(Vector3f::UNIT_Y));

    // Tested up front, so that Collide never activates a flag that has nothing to build from.
    buildable = FindTemplate() != nullptr;

    proxy = new CollisionProxy(this);
    // The box holds the three minima, then the three maxima. A foot at height 10 gives 7.5 to
    // 12.5.
    const float reach = 2.5f;
    proxy->box[0] = position.x - reach;
    proxy->box[1] = position.y - reach;
    proxy->box[2] = position.z - reach;
    proxy->box[3] = position.x + reach;
    proxy->box[4] = position.y + reach;
    proxy->box[5] = position.z + reach;
    holder->GetWorld().AddStaticProxy(proxy);
}

DynamicFlag::~DynamicFlag()
{
    shadow = nullptr;
    if (built)
    {
        // The race was given the mesh pointer in Advance, so it has to let go before the mesh is
        // released.
        race->ReleaseGateFlag(gateIndex, firstFlag);
        ReleaseMesh();
        built = false;
    }
    skierModel = nullptr;
}

// Follows the first children down from the flag node to a mesh and checks all that BuildMesh later
// dereferences without a test: effect, texture, coordinates, vertices and indices. There must be
// at least one texture coordinate per vertex. Returns null if anything is absent.
TriMesh* DynamicFlag::FindTemplate() const
{
    Spatial* holderNode = FirstChild(flagNode.Get(), Node::ClassType());
    Spatial* found = FirstChild(holderNode, TriMesh::ClassType());
    if (!found)
        return nullptr;
    TriMesh* mesh = static_cast<TriMesh*>(found);
    const TextureEffect* effect = TemplateEffect(*mesh);
    if (!effect || effect->GetTextureCount() < 1 || !effect->GetTexture(0) ||
        effect->GetTextureCoordinateCount() < 1)
        return nullptr;
    const Vector2fArray* coordinates = effect->GetTextureCoordinates(0);
    const Vector3fArray* vertices = mesh->GetVertices();
    const IntArray* indices = mesh->GetIndices();
    if (!coordinates || !vertices || !indices || coordinates->GetQuantity() < vertices->GetQuantity())
        return nullptr;
    return mesh;
}

void DynamicFlag::SetTime(double)
{
    // Forgets the contact of the step before; a Collide in this step sets the mark again.
    touched = false;
}

void DynamicFlag::Collide(RigidBody&)
{
    // Set even when the flag is already built, since this is what keeps Advance from retiring it
    // during contact. The build itself waits for Advance, so the world's bodies do not change
    // inside this call.
    touched = true;
    if (pending || active || !buildable)
        return;
    holder->Activate(this);
    pending = true;
}

void DynamicFlag::Release()
{
}

void DynamicFlag::Advance(double)
{
    if (pending)
    {
        pending = false;
        if (!BuildMesh())
        {
            // The flag node lost its structure: the flag stays static.
            buildable = false;
            holder->Deactivate(this);
            return;
        }
        BuildBodies();
        built = true;
        // The race takes over only after mesh and bodies are complete. The return leaves the rest
        // test to a later call, so a new chain is not judged in the call that made it.
        race->AcquireGateFlag(gateIndex, firstFlag, mesh.Get());
        return;
    }
    if (!built || touched)
        return;
    // Starts at 1 because body 0 is the foot of the chain. A single body still awake keeps the
    // whole flag built.
    for (int i = 1; i < bodies.GetQuantity(); ++i)
    {
        if (!bodies[i]->sleeping)
            return;
    }
    // The race returns to its own flag before the mesh goes. The static box stays registered, so a
    // later contact can build everything afresh.
    holder->Deactivate(this);
    race->ReleaseGateFlag(gateIndex, firstFlag);
    ReleaseMesh();
    RemoveBodies();
    built = false;
}

bool DynamicFlag::BuildMesh()
{
    // Looked up again, because the node may have changed since the constructor tested it.
    TriMesh* source = FindTemplate();
    if (!source)
        return false;
    const TextureEffect* sourceEffect = TemplateEffect(*source);
    const Vector3fArray& sourceVertices = *source->GetVertices();
    const IntArray& sourceIndices = *source->GetIndices();
    const Vector2fArray& sourceCoordinates = *sourceEffect->GetTextureCoordinates(0);
    const Matrix3f& rotate = source->world.GetRotate();
    const Vector3f& translate = source->world.GetTranslate();
    // The frame's columns are orthonormal, so the transpose is its inverse.
    const Matrix3f toFlag = frame.Transpose();

    const int vertexCount = sourceVertices.GetQuantity();
    auto* vertices = AllocateElements<Vector3f>(vertexCount);
    restPositions.assign(static_cast<std::size_t>(vertexCount), Vector3f::ZERO);
    vertexWeights.assign(BodyCount, {});
    for (int k = 0; k < vertexCount; ++k)
    {
        // Template space to world, then relative to the foot, then into the flag's frame.
        const Vector3f w = rotate * sourceVertices.GetData()[k] + translate - position;
        const Vector3f rest = toFlag * w;
        restPositions[static_cast<std::size_t>(k)] = rest;
        vertices[k] = rest;

        // Height along the flag in units of Spacing. Between two bodies the weight is shared
        // linearly and sums to 1: t = 2.25 gives body 2 a weight of 0.75 and body 3 a weight of
        // 0.25. Vertices at or above the last body follow it alone, which keeps body + 1 in range,
        // and those below the foot follow body 0.
        const float t = rest.y / Spacing;
        if (t >= static_cast<float>(BodyCount - 1))
        {
            vertexWeights[BodyCount - 1].push_back({k, 1.0f});
        }
        else if (t >= 0.0f)
        {
            const float i = std::floor(t);
            const float f = t - i;
            const auto body = static_cast<std::size_t>(i);
            vertexWeights[body].push_back({k, 1.0f - f});
            vertexWeights[body + 1].push_back({k, f});
        }
        else
        {
            vertexWeights[0].push_back({k, 1.0f});
        }
    }

    const int coordinateCount = sourceCoordinates.GetQuantity();
    auto* coordinates = AllocateElements<Vector2f>(coordinateCount);
    for (int k = 0; k < coordinateCount; ++k)
        coordinates[k] = sourceCoordinates.GetData()[k];
    const int indexCount = sourceIndices.GetQuantity();
    auto* indices = AllocateElements<std::int32_t>(indexCount);
    for (int k = 0; k < indexCount; ++k)
        indices[k] = sourceIndices.GetData()[k];

    // The mesh gets arrays of its own because Update rewrites the vertices; the template must stay
    // as it is. Only the texture is shared with it.
    mesh = new TriMesh(new Vector3fArray(vertexCount, vertices), new IntArray(indexCount, indices), false,
                       false);
    mesh->AttachEffect(
        new TextureEffect(sourceEffect->GetTexture(0), new Vector2fArray(coordinateCount, coordinates)));
    // The bound is set by hand, with a radius of 3 around the foot, and marked current.
    if (BoundingVolume* bound = mesh->GetWorldBound())
    {
        bound->SetCenter(position);
        bound->SetRadius(3.0f);
    }
    mesh->worldBoundIsCurrent = true;
    // Vertices are kept in the flag's frame, and this transform takes them back to the world.
    // Update relies on the same frame and position.
    mesh->world.SetRotate(frame);
    mesh->world.SetTranslate(position);
    mesh->worldIsCurrent = true;
    if (Renderer* renderer = System::CurrentRenderer())
        mesh->SelectEffect(renderer, System::CurrentSoundRenderer());
    mesh->SetGlobalState(shadow.Get());
    // Comes after SetGlobalState so that the shadow state is taken up.
    mesh->UpdateRenderStateStacks(nullptr, nullptr);
    return true;
}

void DynamicFlag::BuildBodies()
{
    const Matrix3f inertia(0.05f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.05f);
    for (int i = 0; i < BodyCount; ++i)
    {
        // Bodies stand one Spacing apart, straight up from the foot. The i == 0 argument sets the
        // foot body apart from the others.
        auto* body =
            new RigidBody(shape, inertia, 0.7f,
                          position + Vector3f(0.0f, static_cast<float>(i) * Spacing, 0.0f), frame, i == 0, 0);
        body->tag = BodyTag;
        // The foot already stands at terrain height, and without gravity the chain does not sag
        // under its own weight.
        body->noTerrainCollision = true;
        body->noGravity = true;
        bodies.Append(body);
    }
    for (int i = 1; i < BodyCount; ++i)
    {
        // The anchors lie half a Spacing above the lower body and half below the upper one, so
        // they coincide at the start: for bodies 1 and 2 both are at 1.5 times Spacing.
        auto* joint = new BallJoint(bodies[i - 1], bodies[i], Vector3f(0.0f, Spacing / 2.0f, 0.0f),
                                    Vector3f(0.0f, -Spacing / 2.0f, 0.0f), Matrix3f::IDENTITY,
                                    Matrix3f::IDENTITY, 0.2f, FLT_MAX, 0.7f, 2.0f, 0.0f, 2.0f);
        joint->velocityCoupling = 0.06f;
        joints.Append(joint);
    }
    PhysicsWorld& world = holder->GetWorld();
    for (int i = 0; i < bodies.GetQuantity(); ++i)
    {
        // Excluded before the body enters the world, so the chain never pushes against the skier's
        // main body.
        if (mainBody)
            bodies[i]->AddNoCollision(mainBody);
        world.AddBody(bodies[i]);
    }
    for (int i = 0; i < joints.GetQuantity(); ++i)
        world.AddJoint(joints[i]);
}

void DynamicFlag::Update(double)
{
    if (!mesh)
        return;
    Vector3fArray* vertexArray = mesh->GetVertices();
    if (!vertexArray)
        return;
    Vector3f* vertices = vertexArray->GetData();
    const int vertexCount = vertexArray->GetQuantity();
    // Each vertex is a weighted sum over up to two bodies, so the sum has to start from zero.
    for (int k = 0; k < vertexCount; ++k)
        vertices[k] = Vector3f::ZERO;
    const Matrix3f toFlag = frame.Transpose();
    for (int i = 0; i < bodies.GetQuantity() && i < static_cast<int>(vertexWeights.size()); ++i)
    {
        const RigidBody& body = *bodies[i];
        // The body's height in the undisturbed chain. Subtracting it from the rest position gives
        // the vertex relative to its body.
        const Vector3f height(0.0f, static_cast<float>(i) * Spacing, 0.0f);
        for (const Weight& entry : vertexWeights[static_cast<std::size_t>(i)])
        {
            if (entry.vertex < 0 || entry.vertex >= vertexCount)
                continue;
            const Vector3f& rest = restPositions[static_cast<std::size_t>(entry.vertex)];
            // Carries the vertex with the body's present pose, then back into the flag's frame.
            // For an unmoved body the orientation equals the frame and the result is the rest
            // position again, so the mesh takes over without a jump.
            const Vector3f at = body.position + body.orientation * (rest - height) - position;
            vertices[entry.vertex] += entry.weight * (toFlag * at);
        }
    }
}

void DynamicFlag::ReleaseMesh()
{
    // Does nothing when there is no mesh, so a repeated call is harmless.
    if (!mesh)
        return;
    vertexWeights.clear();
    restPositions.clear();
    mesh = nullptr;
}

void DynamicFlag::RemoveBodies()
{
    // The joints go first, so that none is left pointing at a deleted body.
    PhysicsWorld& world = holder->GetWorld();
    for (int i = 0; i < joints.GetQuantity(); ++i)
        world.RemoveJoint(joints[i]);
    for (int i = 0; i < bodies.GetQuantity(); ++i)
        world.RemoveBody(bodies[i]);
    // Emptied so that the next BuildBodies starts again at index 0; Update pairs bodies with
    // vertexWeights by index.
    bodies.SetQuantity(0);
    joints.SetQuantity(0);
}

} // namespace Fm3
