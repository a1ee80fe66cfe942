/*
 * Builds the physical side of one skier and the obstacles around him in a physics world. SetUp is
 * the entry and depends on its order: the skeleton is posed, AddParts creates the ragdoll parts,
 * and binding and controller are then built on those parts and the main body. Boxes along the
 * track, banners and gates follow, since the flags need the main body. The parts array ties the
 * steps together, and shapes pass through AddShape, which records them in the rig's resources.
 */
#include "game/physics/skier/SkierRig.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/collision/EllipsoidShape.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/flag/DynamicFlag.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/ragdoll/Ragdoll.h"
#include "game/physics/ragdoll/RagdollLink.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <cstdio>

namespace Fm3
{

namespace
{

// Used as an inertia that resists turning equally about the three axes.
Matrix3f Diagonal(float value)
{
    return Matrix3f(value, 0.0f, 0.0f, 0.0f, value, 0.0f, 0.0f, 0.0f, value);
}

// The exact terrain height under the point; 0 without a terrain.
float GroundHeight(const TerrainQuadtree* terrain, const Vector3f& point)
{
    if (!terrain)
        return 0.0f;
    Vector3f normal;
    int id = 0;
    return terrain->HeightAt(point, normal, id, true);
}

// The spatial of that name under the node (the node itself included) when
// it is of the type; null otherwise.
Spatial* FindUnder(Node* top, const char* name, const Rtti& type)
{
    if (!top)
        return nullptr;
    Object* found = top->FindObjectNamed(String(name));
    if (!found || !found->IsKindOf(type))
        return nullptr;
    return static_cast<Spatial*>(found);
}

// The list fills the faces from index 0: {0, 1, 0, 1, 0, 1} turns on faces 1, 3 and 5. It must not
// be longer than the box's face array; faces beyond a shorter list keep what the constructor gave
// them.
BoxShape* MakeBox(float a, float b, float c, std::initializer_list<int> faces)
{
    BoxShape* box = new BoxShape(a, b, c);
    int i = 0;
    for (int on : faces)
        box->faces[i++] = on != 0;
    return box;
}

} // namespace

SkierRig::SkierRig()
    : ragdoll(nullptr), pelvisBody(nullptr), rightSkiBody(nullptr), leftSkiBody(nullptr), mainBody(nullptr),
      binding(nullptr), controller(nullptr), boardCurves(0, 4), hangingNetCurves(0, 4), netCurves(0, 4),
      shadowCasters{}, parts{}
{
}

SkierRig::~SkierRig() = default;

// Null for a number out of range, and for any part before SetUp has run.
RagdollPart* SkierRig::GetPart(int part) const
{
    return part >= 0 && part < PartCount ? parts[part] : nullptr;
}

// Returns the shape so that it can be recorded and used in one expression. One shape may serve
// many bodies, so changing it later changes them together.
CollisionShape* SkierRig::AddShape(CollisionShape* shape)
{
    resources.shapes.Append(shape);
    return shape;
}

// Needs a world. Race mode, listener and attachments may be null, and the steps that use them are
// then skipped or given null.
void SkierRig::SetUp(const Input& input)
{
    PhysicsWorld& world = *input.world;

    // Every bone in its rest pose.
    skeleton = input.skeleton;
    if (skeleton)
        skeleton->UpdateTransformsAndBounds(0.0, true);
    ragdoll = new Ragdoll(world, skeleton.Get(), skeleton.Get());

    AddParts(input);

    // The main body carries the skier: the binding holds pelvis and skis on
    // it.
    CollisionShape* mainShape = AddShape(new BoxShape(0.4f, 0.1f, 1.2f));
    // Box sizes are half extents here, as the track boxes show, so this body is 0.8 wide, 0.2 high
    // and 2.4 long.
    mainBody = new RigidBody(mainShape, Diagonal(80.0f), 40.0f, Vector3f::ZERO, Matrix3f::IDENTITY, false, 1);
    mainBody->neverSleep = true;
    world.AddBody(mainBody);
    if (input.listener)
        mainBody->AddContactListener(input.listener);

    // Takes the pelvis and both skis, so AddParts must have run before.
    binding = new BindingJoint(mainBody, parts[Pelvis], world, parts[RightSki], parts[LeftSki]);
    world.AddJoint(binding);

    // The main body lies where the binding holds the skier's parts, and contacts between them
    // would work against that joint.
    ragdoll->ExcludeFromCollision(mainBody);
    if (input.listener)
        ragdoll->AddContactListener(input.listener);
    mainBody->tag = MainBodyTag;

    // The controller receives the finished parts, binding and main body, so it comes after them.
    // Without a race mode it gets a null terrain.
    controller = new SkierController(
        input.owner, mainBody, ragdoll, world, skeleton.Get(), input.raceMode ? input.raceMode->terrain : nullptr,
        binding, parts[RightSki], parts[LeftSki], parts[RightPole], parts[LeftPole], input.animations.poseGridFirst,
        input.animations.jumpGridFirst, input.animations.finishFirst, input.animations.startFirst,
        input.animations.missFlagAnimation, input.animations.lookBackAnimation, input.visibleModel, input.seed);

    // Comes after the last part was added, and creates the links that the loop at the end goes
    // through.
    ragdoll->LinkParts();
    binding->applyToA = false;
    world.AddJoint(controller);
    world.AddJoint(ragdoll);

    // These fixed obstacles come after the main body, because AddGateFeet hands it to the flags.
    AddTrackBoxes(input);
    AddBanners(input);
    AddGateFeet(input);

    input.ski.ApplyTo(*controller);

    // The order is pelvis, poles, skis, with right before left.
    shadowCasters[0] = parts[Pelvis]->body;
    shadowCasters[1] = parts[RightPole]->body;
    shadowCasters[2] = parts[LeftPole]->body;
    shadowCasters[3] = parts[RightSki]->body;
    shadowCasters[4] = parts[LeftSki]->body;

    for (int i = 0; i < ragdoll->GetLinkCount(); ++i)
    {
        RagdollLink* link = ragdoll->GetLink(i);
        // A link may lack a skiing joint, so both pointers are tested.
        if (link && link->skiingJoint)
            link->skiingJoint->velocityCoupling = 1.0f;
    }
}

// Adds body parts, head, poles and skis in that order. Poles and head switch off collisions with
// arms and legs, which must exist by then.
void SkierRig::AddParts(const Input& input)
{
    PhysicsWorld& world = *input.world;
    CollisionShape* pelvis = AddShape(new EllipsoidShape(0.13f, 0.15f, 0.12f));
    // Shared by thighs, forearms, upper arms and the left shin, so a new size here alters them
    // all, and with it the inertia of those that take theirs from this shape.
    CollisionShape* limb = AddShape(new BoxShape(0.05f, 0.13f, 0.05f));
    CollisionShape* shin = AddShape(new BoxShape(0.1f, 0.16f, 0.05f));
    CollisionShape* ski = AddShape(new BoxShape(0.05f, 0.1f, 1.0f));
    CollisionShape* pole = AddShape(new EllipsoidShape(0.06f, 0.06f, 0.6f));
    CollisionShape* head = AddShape(new EllipsoidShape(0.13f, 0.13f, 0.13f));
    CollisionShape* chest = AddShape(new EllipsoidShape(0.05f, 0.051f, 0.051f));

    // A limit no angle can reach, which leaves that axis free. In each row that uses it, the
    // spring of the same axis is 0.
    constexpr float M = FLT_MAX;
    // One row per part, looked up by part number, so the rows must stay in the order of the part
    // constants.
    struct Row
    {
        const char* bone;
        const char* end;
        Vector3f offset;
        float mass;
        CollisionShape* shape;
        CollisionShape* inertiaShape; // null: 0.1 x identity for both inertias
        Vector3f limits;
        Vector3f springs;
    };
    // clang-format off
    const Row rows[PartCount] = {
        {"bkn_c", "", {0, 0, 0}, 20, pelvis, pelvis, {0.01f, M, 0.01f}, {10, 0, 20}},
        {"hft_r", "kni_r", {0, 0, 0}, 25, limb, limb, {0, 0, 0}, {0, 10, 5}},
        {"hft_l", "kni_l", {0, 0, 0}, 25, limb, limb, {0, 0, 0}, {0, 10, 5}},
        {"kni_r", "frs_r", {0, 0, 0}, 10, shin, shin, {M, 1.3f, 0.3f}, {0, 14, 14}},
        // The left shin collides as a limb but swings like the right one.
        {"kni_l", "frs_l", {0, 0, 0}, 10, limb, shin, {M, 1.3f, 0.3f}, {0, 14, 14}},
        {"elb_2_r", "hnd_r", {0, 0, 0}, 3, limb, limb, {0.07f, M, 0.07f}, {2, 0, 2}},
        {"elb_2_l", "hnd_l", {0, 0, 0}, 3, limb, limb, {0.07f, M, 0.07f}, {2, 0, 2}},
        {"slt_2_r", "elb_2_r", {0, 0, 0}, 5, limb, limb, {0.2f, M, 0.2f}, {15, 0, 15}},
        {"slt_2_l", "elb_2_l", {0, 0, 0}, 5, limb, limb, {0.2f, M, 0.2f}, {15, 0, 15}},
        {"rkn_c", "slt_c", {0, 0, 0}, 10, pelvis, pelvis, {0.15f, M, 0}, {4, 0, 2}},
        {"brs_c", "slt_c", {0, 0, 0}, 10, chest, chest, {0.15f, M, 0}, {4, 0, 2}},
        {"hls_1_c", "", {0, 0.2f, 0}, 6, head, head, {0.08f, M, 0.04f}, {10, 0, 20}},
        {"ctrl_stk_r", "", {0, 0, -0.6f}, 2, pole, nullptr, {0, 0, 0}, {0, 0, 0}},
        {"ctrl_stk_l", "", {0, 0, -0.6f}, 2, pole, nullptr, {0, 0, 0}, {0, 0, 0}},
        {"frs_r", "", {0, -0.1f, 0}, 5, ski, nullptr, {0.1f, M, 0.01f}, {100, 0, 20}},
        {"frs_l", "", {0, -0.1f, 0}, 5, ski, nullptr, {0.1f, M, 0.01f}, {100, 0, 20}},
    };
    // Twist axis, twist range and swing, by part; parts without keep their
    // skiing joint when crashed.
    struct Crash
    {
        // Indexed by part number like the rows. Left arm values mirror the right ones: 100 to 0
        // becomes -100 to 0, and 80 to -20 becomes -80 to 20. The legs turn about the x axis,
        // where both sides have the same signs. Empty entries are not read, because add tests the
        // part's range first.
        Vector3f axis;
        float from, to, swing;
    };
    const Crash crash[PartCount] = {
        {}, {{1, 0, 0}, 0, -90, 40}, {{1, 0, 0}, 0, -90, 40}, {{1, 0, 0}, 130, 0, 0}, {{1, 0, 0}, 130, 0, 0},
        {{0, 1, 0}, 100, 0, 0}, {{0, 1, 0}, -100, 0, 0}, {{0, 0, 1}, 80, -20, 50}, {{0, 0, 1}, -80, 20, 50},
        {{0, 1, 0}, 10, -10, 20}, {{0, 1, 0}, 10, -10, 20}, {{1, 0, 0}, 40, -30, 40}, {}, {}, {}, {},
    };
    // clang-format on

    auto add = [&](int i, const Matrix3f& orientation) {
        const Row& row = rows[i];
        Matrix3f inertia = Diagonal(0.1f);
        Matrix3f crashInertia = Diagonal(0.1f);
        if (row.inertiaShape)
        {
            // The first inertia is forty times the crash one. For the pelvis with mass 20 the unit
            // inertia is scaled by 800 and by 20, so the part resists turning far more until the
            // crash value applies.
            inertia = row.inertiaShape->unitInertia * (row.mass * 40.0f);
            crashInertia = row.inertiaShape->unitInertia * row.mass;
        }
        const bool isSki = i == RightSki || i == LeftSki;
        parts[i] = ragdoll->AddPart(String(row.bone), String(row.end), row.offset, row.mass, inertia, crashInertia,
                                    row.shape, isSki ? 0.05f : 0.2f, 0.0f, row.limits, row.springs, 1.0f,
                                    orientation);
        // Relies on the constants from RightThigh to Head being consecutive. Pelvis, poles and
        // skis fall outside.
        if (i >= RightThigh && i <= Head)
        {
            const Crash& c = crash[i];
            parts[i]->SetCrashLimits(c.axis.x, c.axis.y, c.axis.z, 0.0f, 0.0f, c.from, c.to, c.swing, 0.0f);
        }
        // Back and chest take part in no collision.
        if (i == Back || i == Chest)
            world.SetBodyGroup(parts[i]->body, 3);
    };

    // Stops before Head, whose node is looked up first. The zero matrix is no rotation and stands
    // for no orientation given.
    for (int i = Pelvis; i < Head; ++i)
        add(i, Matrix3f::ZERO);
    Spatial* headSpatial = FindUnder(skeleton.Get(), "hls_1_c", Node::ClassType());
    // FindUnder has checked the type, so the cast is valid; without such a node headNode is null
    // and the part is added all the same.
    headNode = static_cast<Node*>(headSpatial);
    add(Head, Matrix3f::ZERO);

    // Poles: the pole mesh's box gives their frame within the pole nodes; a
    // model without the mesh keeps the nodes' own frames.
    Matrix3f poleFrame = Matrix3f::IDENTITY;
    if (Spatial* mesh = FindUnder(skeleton.Get(), "game_poleShape", TriMesh::ClassType()))
    {
        BoxBV box;
        // Fits an oriented box to the vertices; its axes as columns turn box directions into mesh
        // directions. One mesh is enough for both poles, since BuildModelNodes makes "pole2" as a
        // copy of "pole1".
        box.ComputeFromData(static_cast<TriMesh*>(mesh)->GetVertices());
        const OrientedBox& fitted = box.GetBox();
        poleFrame = Matrix3f::FromColumns(fitted.axis[0], fitted.axis[1], fitted.axis[2]);
    }
    Spatial* rightPoleNode = FindUnder(skeleton.Get(), "pole2", Spatial::ClassType());
    Spatial* leftPoleNode = FindUnder(skeleton.Get(), "pole1", Spatial::ClassType());
    const int poleParts[2] = {RightPole, LeftPole};
    Spatial* poleNodes[2] = {rightPoleNode, leftPoleNode};
    for (int side = 0; side < 2; ++side)
    {
        Spatial* node = poleNodes[side];
        // Turns the fitted frame into world space with the pole node's rotation from the rest
        // pose. Without the node the zero matrix is passed, as for the other parts.
        add(poleParts[side], node ? node->world.GetRotate() * poleFrame : Matrix3f::ZERO);
        RagdollPart* part = parts[poleParts[side]];
        if (node)
        {
            part->node = node;
            // Remembered now, while the pole still hangs on its bone.
            part->parentNode = node->GetParent();
        }
        part->linkLocked = true;
        // The pole moves close to the arm and leg of its own side, so contacts with these three
        // are switched off; the other side is not covered by this loop.
        const int arm = side == 0 ? RightUpperArm : LeftUpperArm;
        const int thigh = side == 0 ? RightThigh : LeftThigh;
        const int shinPart = side == 0 ? RightShin : LeftShin;
        for (int other : {arm, thigh, shinPart})
            DisableCollision(*part->body, *parts[other]->body);
    }
    DisableCollision(*parts[Head]->body, *parts[LeftUpperArm]->body);
    DisableCollision(*parts[Head]->body, *parts[RightUpperArm]->body);
    ragdoll->ExcludeFromCollision(parts[RightThigh]->body);
    ragdoll->ExcludeFromCollision(parts[LeftThigh]->body);

    // Skis: "ski1" rides on the right foot, "ski2" on the left.
    add(RightSki, Matrix3f::ZERO);
    add(LeftSki, Matrix3f::ZERO);
    const char* skiNames[2] = {"ski1", "ski2"};
    for (int side = 0; side < 2; ++side)
    {
        // Relies on LeftSki following RightSki directly in the part constants.
        RagdollPart* part = parts[RightSki + side];
        part->body->linearDrag = 0.005f;
        if (Spatial* node = FindUnder(skeleton.Get(), skiNames[side], Spatial::ClassType()))
        {
            part->node = node;
            part->parentNode = node->GetParent();
        }
    }
    pelvisBody = parts[Pelvis]->body;
    rightSkiBody = parts[RightSki]->body;
    leftSkiBody = parts[LeftSki]->body;
}

// Looks for "boards_curveShape1", "boards_curveShape2" and so on, and stops at the first gap: if
// number 3 is missing, number 4 is not found. Curves are appended, so a second call on the same
// list would enter them twice.
void SkierRig::FindTrackCurves(RaceModeInterface& raceMode, Array<SegmentedCurvef*>& list, const char* prefix)
{
    char name[96];
    for (int i = 1; i <= 1000; ++i)
    {
        std::snprintf(name, sizeof name, "%sShape%d", prefix, i);
        SegmentedCurvef* curve = raceMode.FindSpline(String(name));
        if (!curve)
            break;
        list.Append(curve);
    }
}

// Sets a row of boxes beside the curve, one per piece of equal length, standing on the terrain.
void SkierRig::BuildCurveBoxes(PhysicsWorld& world, TerrainQuadtree* terrain, CollisionShape* first,
                               CollisionShape* middle, CollisionShape* last, float side, float height,
                               float segmentLength, const SegmentedCurvef& curve)
{
    const float length = curve.GetTotalLength();
    // Rounding down and adding one keeps each piece no longer than a box. A curve of length 10
    // with segments of 3 gives 4 pieces of 2.5, so boxes 3 long overlap a little and leave no
    // gaps.
    const int count = static_cast<int>(length / segmentLength) + 1;
    const float step = length / static_cast<float>(count);
    for (int k = 0; k < count; ++k)
    {
        Vector3f a = curve.GetPosition(static_cast<float>(k) * step);
        Vector3f b = curve.GetPosition(static_cast<float>(k + 1) * step);
        // Only the curve's course in plan counts; both ends of the piece are put on the terrain.
        a.y = GroundHeight(terrain, a);
        b.y = GroundHeight(terrain, b);
        Vector3f dir = b - a;
        // Horizontal even on a slope, and at right angles to the piece. With dir along z this is
        // x, and dir x s below gives y, so s, u, dir form a right-handed frame.
        Vector3f s = Vector3f::UNIT_Y.Cross(dir);
        // Up, so that the box stands on the ground and its frame is a
        // rotation.
        Vector3f u = dir.Cross(s);
        dir.Normalize();
        s.Normalize();
        u.Normalize();
        // From the middle of the piece, up by half the height and sideways by half of side. With
        // side 1.2 and a half width of 0.2 the box covers 0.4 to 0.8 from the curve, so its near
        // face stands off the line.
        const Vector3f centre = 0.5f * (a + b) + (height / 2.0f) * u + (side / 2.0f) * s;
        // The last piece is tested first, so a curve with a single box gets the last shape.
        CollisionShape* shape = k == count - 1 ? last : (k == 0 ? first : middle);
        RigidBody* box = new RigidBody(shape, Matrix3f::IDENTITY, 100.0f, centre, Matrix3f::FromColumns(s, u, dir), true, 1);
        box->tag = TrackBoxTag;
        box->friction = 0.2f;
        world.AddBody(box);
    }
}

void SkierRig::AddTrackBoxes(const Input& input)
{
    if (!input.raceMode)
        return;
    RaceModeInterface& raceMode = *input.raceMode;
    // The three lists are filled first, since the table below points at them.
    FindTrackCurves(raceMode, boardCurves, "boards_curve");
    FindTrackCurves(raceMode, hangingNetCurves, "nets_hanging_curve");
    FindTrackCurves(raceMode, netCurves, "nets_curve");

    struct Kind
    {
        Array<SegmentedCurvef*>* curves;
        float b;
        float height;
    };
    // The second value is the box's half height and must stay half of the third: BuildCurveBoxes
    // lifts the centre by height / 2, and the box would otherwise float or sink.
    const Kind kinds[3] = {{&netCurves, 1.0f, 2.0f}, {&hangingNetCurves, 2.0f, 4.0f}, {&boardCurves, 0.65f, 1.3f}};
    for (const Kind& kind : kinds)
    {
        // The three shapes share faces 1 and 3. The first adds face 5 and the last face 2, while
        // the middle has neither, so neighbouring boxes show each other no end face on which a
        // sliding body could catch.
        CollisionShape* first = AddShape(MakeBox(0.2f, kind.b, 1.5f, {0, 1, 0, 1, 0, 1}));
        CollisionShape* middle = AddShape(MakeBox(0.2f, kind.b, 1.5f, {0, 1, 0, 1, 0, 0}));
        CollisionShape* last = AddShape(MakeBox(0.2f, kind.b, 1.5f, {0, 1, 1, 1, 0, 0}));
        // The segment length 3.0 is twice the half length 1.5 of the shapes above; change both
        // together.
        for (int i = 0; i < kind.curves->GetQuantity(); ++i)
            BuildCurveBoxes(*input.world, raceMode.terrain, first, middle, last, 1.2f, kind.height, 3.0f,
                            *(*kind.curves)[i]);
    }
}

void SkierRig::AddBanners(const Input& input)
{
    if (!input.raceMode || !input.raceMode->sceneRoot)
        return;
    char name[64];
    // Numbers start at 1 and the search ends at the first missing one, or after 499.
    for (int i = 1; i < 500; ++i)
    {
        std::snprintf(name, sizeof name, "bannersCollShape%d", i);
        Spatial* found = FindUnder(input.raceMode->sceneRoot.Get(), name, TriMesh::ClassType());
        if (!found)
            break;
        BoxBV fit;
        // The box comes from the vertices alone and is used as the body's place directly, so the
        // banner meshes must have their vertices in world coordinates.
        fit.ComputeFromData(static_cast<TriMesh*>(found)->GetVertices());
        const OrientedBox& box = fit.GetBox();
        float extent[3];
        // A flat banner with a half thickness of 0.01 becomes 0.2, hence 0.4 thick. A thinner box
        // could be crossed by a fast body within one step.
        for (int k = 0; k < 3; ++k)
            extent[k] = box.extent[k] < 0.2f ? 0.2f : box.extent[k];
        CollisionShape* shape = AddShape(new BoxShape(extent[0], extent[1], extent[2]));
        RigidBody* body = new RigidBody(shape, Matrix3f::IDENTITY, 10.0f, box.center,
                                        Matrix3f::FromColumns(box.axis[0], box.axis[1], box.axis[2]), true, 1);
        body->tag = TrackBoxTag;
        body->friction = 0.1f;
        input.world->AddBody(body);
    }
}

void SkierRig::AddGateFeet(const Input& input)
{
    // Both shapes are made once and shared by the gates.
    CollisionShape* flagBox = AddShape(MakeBox(0.4f, 0.2f, 0.7f, {1, 0, 1, 1, 0, 1}));
    CollisionShape* footBox = AddShape(MakeBox(0.21f, 0.27f, 0.42f, {0, 0, 1, 0, 0, 0}));
    if (!input.raceMode)
        return;
    RaceModeInterface& raceMode = *input.raceMode;
    for (int i = 0; i < raceMode.gates.GetQuantity(); ++i)
    {
        const FlagGate& gate = raceMode.gates[i];
        // A gate with a single flag gets neither feet nor flags.
        if (!gate.firstFlag || !gate.secondFlag)
            continue;
        const Vector3f p1 = gate.firstFlag->world.GetTranslate();
        const Vector3f p2 = gate.secondFlag->world.GetTranslate();
        Vector3f d = p2 - p1;
        // Made horizontal before normalizing, so the feet stand upright on a slope. With d along
        // x, s comes out along z, and d, up and s form a rotation.
        d.y = 0.0f;
        d.Normalize();
        const Vector3f s = d.Cross(Vector3f::UNIT_Y);
        // Each foot lies outside its flag, away from the gate's opening. Its half width is 0.21,
        // so the inner side begins 0.01 beyond the flag.
        Vector3f f1 = p1 - 0.22f * d;
        Vector3f f2 = p2 + 0.22f * d;
        // The ground is sampled 0.42 along s from the flag, which is the foot's half length. With
        // the centre 0.2 above that height and a half height of 0.27, the box reaches from 0.07
        // below to 0.47 above it.
        f1.y = GroundHeight(raceMode.terrain, p1 + 0.42f * s) + 0.2f;
        f2.y = GroundHeight(raceMode.terrain, p2 + 0.42f * s) + 0.2f;
        const Matrix3f frame = Matrix3f::FromColumns(d, Vector3f::UNIT_Y, s);
        for (const Vector3f& at : {f1, f2})
        {
            RigidBody* foot = new RigidBody(footBox, Matrix3f::IDENTITY, 10.0f, at, frame, true, 1);
            foot->tag = FlagFootTag;
            input.world->AddBody(foot);
        }
        if (input.attachments)
        {
            // Two flags per gate, told apart by this value. They use the shared flag shape and the
            // main body, which SetUp has created before.
            for (bool first : {false, true})
                input.attachments->Add(new DynamicFlag(raceMode, *input.attachments, first, i,
                                                       input.visibleModel, flagBox, mainBody));
        }
    }
}

} // namespace Fm3
