/*
 * Creates the views of one skier, keeps them current every frame and picks the one to show. The
 * constructor makes the chase and crash cameras before the rigs that take them as arguments, then
 * derives the start flight and the fixed gate view from the race mode's track data. Update then
 * drives the rigs from the caller's running and fallen flags, and GetCamera selects a view from
 * similar flags. The world is held as a plain pointer and must outlive this object, because the
 * destructor removes the rigs from its step listeners.
 */
#include "game/physics/skier/SkierCameras.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/camera/ChaseCamera.h"
#include "game/physics/camera/FreeCamera.h"
#include "game/physics/camera/StartCamera.h"
#include "game/physics/camera/ZoneCamera.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cstring>

namespace Fm3
{

namespace
{

struct StartView
{
    const char* scene;
    float angle;
    float height;
    float back;
};

// Rows are found by the full scene name; a track without a row gets a gate view with no tilt, no
// height and no distance from the gate.
constexpr StartView StartViews[] = {
    {"scene/tra/tra", -9.0f, 0.875f, 3.95f}, {"scene/trb/trb", -7.0f, 1.16f, 3.85f},
    {"scene/trc/trc", -8.0f, 1.16f, 3.95f},  {"scene/trd/trd", -8.0f, 0.82f, 3.9f},
    {"scene/tre/tre", -7.0f, 1.16f, 3.65f},  {"scene/trf/trf", -8.0f, 0.82f, 3.9f},
    // The demo edition's tracks.
    {"scene/gen/gen", -8.0f, 1.0f, 3.9f},    {"scene/valley/valley", -8.0f, 1.0f, 3.9f},
    {"scene/ridge/ridge", -8.0f, 1.0f, 3.9f},
};

// A camera that was never attached has no parent and is left as it is.
void Detach(Camera* camera)
{
    if (!camera)
        return;
    if (Spatial* parent = camera->GetParent())
    {
        // GetParent yields only a Spatial, so the kind is checked before the downcast.
        if (parent->IsKindOf(Node::ClassType()))
            static_cast<Node*>(parent)->DetachChild(camera);
    }
}

} // namespace

float SkierCameras::WindowAspect()
{
    System* system = System::Current();
    const int width = system ? system->GetWidth() : 0;
    const int height = system ? system->GetHeight() : 0;
    if (width == 0)
        return 0.75f;
    // Integer division would give 0 for a landscape window; as doubles, 1080 / 1920 gives 0.5625.
    return static_cast<float>(static_cast<double>(height) / static_cast<double>(width));
}

void SkierCameras::StartViewConstants(const String& sceneName, float& angle, float& height, float& back)
{
    angle = height = back = 0.0f;
    for (const StartView& view : StartViews)
    {
        if (std::strcmp(sceneName.GetText(), view.scene) == 0)
        {
            angle = view.angle;
            height = view.height;
            back = view.back;
            return;
        }
    }
}

// The world is dereferenced here and must be given; without a race mode the near and far planes
// fall back to 1 and 1000 and there are no camera zones.
SkierCameras::SkierCameras(const Input& input) : world(input.world)
{
    RaceModeInterface* raceMode = input.raceMode;

    chaseCamera = new PerspectiveCamera;
    chaseCamera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
    if (input.mainBody)
        chaseCamera->SetLocation(input.mainBody->position);
    crashCamera = new PerspectiveCamera;

    const float aspect = WindowAspect();
    const float nearPlane = raceMode ? raceMode->nearPlane : 1.0f;
    const float farPlane = raceMode ? raceMode->farPlane : 1000.0f;
    chaseRig.reset(ChaseCamera::Create(chaseCamera, *world, input.mainBody, input.pelvisBody, input.headNode, aspect,
                                       nearPlane, farPlane));
    Array<Pointer<ReplayCamera>> noZones(1, 1);
    zoneRig.reset(ZoneCamera::Create(crashCamera, *world, input.pelvisBody, raceMode ? raceMode->cameraZones : noZones,
                                     aspect, nearPlane, farPlane));
    // The free camera gets fixed planes of 1 and 1000, whatever the race mode holds.
    freeCamera = std::make_unique<FreeCamera>(input.skier, 1.0f, 1000.0f);
    SetUpStartRig(raceMode);
    SetUpStartPositionCamera(raceMode);
}

SkierCameras::~SkierCameras()
{
    Detach(chaseCamera);
    Detach(startPositionCamera);
    if (freeCamera)
        Detach(freeCamera->GetCamera());
    // This has to happen in the destructor's body: the members free the rigs only afterwards, and
    // the world must not keep listeners that are gone.
    if (world)
    {
        world->GetStepListeners().Erase(chaseRig.get());
        world->GetStepListeners().Erase(zoneRig.get());
    }
}

void SkierCameras::SetUpStartRig(RaceModeInterface* raceMode)
{
    SegmentedCurvef* rail = nullptr;
    Vector3f target = Vector3f::ZERO;
    if (raceMode)
    {
        // The first zone named "start" supplies the rail; if none matches, the start camera is
        // given a null rail.
        for (int i = 0; i < raceMode->cameraZones.GetQuantity(); ++i)
        {
            ReplayCamera* zone = raceMode->cameraZones[i];
            if (zone && zone->GetName() == String("start"))
            {
                rail = zone->GetCameraCurve();
                break;
            }
        }
        const SegmentedCurvef* track = raceMode->trackCurve;
        target = track ? track->GetPosition(track->GetDistance(0.0f)) : raceMode->trackStart;
    }
    // Aims 1.4 above the track's start point rather than at the ground.
    target.y += 1.4f;
    startRig = std::make_unique<StartCamera>(target, rail, 3.0f, 1.0f, 400.0f);
}

void SkierCameras::SetUpStartPositionCamera(RaceModeInterface* raceMode)
{
    Vector3f p = Vector3f::ZERO;
    Vector3f t(0.0f, 0.0f, 1.0f);
    float angle = 0.0f;
    float height = 0.0f;
    float back = 0.0f;
    if (raceMode)
    {
        const SegmentedCurvef* track = raceMode->trackCurve;
        // The start distance is divided by 1000 to get the curve's unit: 25000 becomes 25.
        const float d = static_cast<float>(raceMode->startDistance) / 1000.0f;
        if (track)
        {
            p = track->GetPosition(d);
            Vector3f tangent;
            if (track->GetTangent(tangent, track->GetParameter(d)))
                t = tangent;
        }
        else
        {
            p = raceMode->trackStart;
        }
        // Only the heading matters, so the slope is dropped; the shorter length does no harm
        // because the axes are normalised below.
        t.y = 0.0f;
        // A vertical tangent has no heading: look along +z.
        if (t.Length() < 1e-6f)
            t = Vector3f(0.0f, 0.0f, 1.0f);
        if (raceMode->terrain)
        {
            Vector3f normal;
            int id = 0;
            // Only the height is taken from the terrain; x and z stay on the track.
            p.y = raceMode->terrain->HeightAt(p, normal, id, false);
        }
        StartViewConstants(raceMode->sceneName, angle, height, back);
    }

    // The view looks back against the running direction. For t = (0, 0, 1) and angle 0: b = (0, 0,
    // -1), s = (-1, 0, 0), u = (0, 1, 0) and v = (0, 0, -1). With back = 3.9 the eye at p - back *
    // v stands 3.9 down the track, facing the gate.
    const Vector3f b(-t.x, -t.y, -t.z);
    Vector3f s = Vector3f::UNIT_Y.Cross(b);
    s.Normalize();
    const Vector3f u0 = b.Cross(s);
    // Tilts the up axis about the side axis by the table's degrees; v is then derived from the
    // tilted u, which keeps the three axes perpendicular.
    Vector3f u = Matrix3f(s, angle * Math::PI / 180.0f) * u0;
    u.Normalize();
    Vector3f v = s.Cross(u);
    v.Normalize();

    startPositionCamera = new PerspectiveCamera;
    // The half extents give a fixed ratio of 0.4125 / 0.55 = 0.75, independent of WindowAspect.
    startPositionCamera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, 1.0f, 200.0f);
    startPositionCamera->SetLocation(p - back * v + Vector3f(0.0f, height, 0.0f));
    // s = up x view points to the left of the view; as the right axis it
    // would mirror the picture, every triangle would turn its back to the
    // camera and be culled (a black view with the skier inside out). The
    // camera's right is its opposite: the same eye, view and up.
    startPositionCamera->SetAxes(Vector3f(-s.x, -s.y, -s.z), u, v);
}

// The crash camera is not hung here, which is why the destructor does not detach it either.
void SkierCameras::AttachTo(Node* holder)
{
    if (!holder)
        return;
    holder->AttachChild(chaseCamera);
    holder->AttachChild(freeCamera->GetCamera());
    holder->AttachChild(startPositionCamera);
}

void SkierCameras::SetShakeAllowed(bool allowed)
{
    // Evaluated at the time of the call, so after a change of camera mode the shake follows only
    // with the next call.
    chaseRig->mShakeEnabled = chaseRig->mHeadView && allowed;
}

void SkierCameras::SetZoneMask(int mask)
{
    zoneRig->mZoneLocked = false;
    zoneRig->mZoneMask = mask;
}

void SkierCameras::Update(double t, float stepTime, bool physicsRunning, bool fallen)
{
    chaseRig->StartTransition(t, stepTime);
    if (!physicsRunning && startRig)
        startRig->Update(t);
    // The mask is set before the zone rig's transition so that the rig works with this frame's
    // state: 2 while fallen, 1 otherwise.
    SetZoneMask(fallen ? 2 : 1);
    zoneRig->StartTransition(t, stepTime);
    freeCamera->Update(t);
}

Camera* SkierCameras::GetCamera(bool beforeStart, bool fallen) const
{
    // The start flight is shown until its rig reports it finished, then the gate view takes over.
    if (beforeStart)
        return startRig && !startRig->mFinished ? startRig->GetCamera() : startPositionCamera.Get();
    return fallen ? crashCamera.Get() : chaseCamera.Get();
}

Camera* SkierCameras::GetFreeCamera() const
{
    return freeCamera->GetCamera();
}

// Out-of-range modes wrap, so a caller can step by one either way: 1 + 1 = 2 gives 0, and 0 - 1 =
// -1 gives 1. The mode actually set is returned.
int SkierCameras::SetCameraMode(int mode)
{
    if (mode >= 2)
    {
        chaseRig->mHeadView = false;
        return 0;
    }
    if (mode < 0)
        mode = 1;
    chaseRig->mHeadView = mode == 1;
    return mode;
}

int SkierCameras::GetCameraMode() const
{
    return chaseRig->mHeadView ? 1 : 0;
}

void SkierCameras::SetViewDistance(float distance)
{
    // Only the chase and zone rigs follow the setting; the start and free cameras keep the planes
    // they were built with.
    chaseRig->SetFar(distance);
    zoneRig->SetFar(distance);
}

} // namespace Fm3
