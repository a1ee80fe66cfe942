#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/race/FlagGate.h"

#include <cstdint>

namespace Fm3
{
class DistributionMap;
class Event;
class ParticleSystem;
class Spatial;
class TerrainQuadtree;
} // namespace Fm3

// What a skier and its parts use of the race mode that owns them: the
// race's clock, track, scene and settings, which the race mode fills while
// it sets the race up, and the gate-flag bookkeeping and event queue it
// offers. The race modes sit above the physics, so they derive from this and
// hand the skiers this part of themselves; the physics never links them.
//
// Pointers without Pointer<> are the race mode's and live as long as it.
class RaceModeInterface
{
public:
    virtual ~RaceModeInterface();

    RaceModeInterface(const RaceModeInterface&) = delete;
    RaceModeInterface& operator=(const RaceModeInterface&) = delete;

    // A simulated copy stands in for a static flag: the gate index is
    // clamped to the gate list; the flag gains a user, its static node is
    // culled, and node goes into the "dynamic_flags" node at slot gateIndex
    // (first flag) or gateIndex + gate count (second flag), whose render
    // states are then refreshed. Without gates nothing happens.
    virtual void AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node) = 0;
    // The gate index is clamped; a flag with users loses one, and at none
    // the static node shows again and its "dynamic_flags" slot is emptied.
    virtual void ReleaseGateFlag(int gateIndex, bool firstFlag) = 0;
    // The scene curve of that name; null, with the warning "spline %s not
    // found", when the scene has none.
    virtual Fm3::SegmentedCurvef* FindSpline(const Fm3::String& name) = 0;
    // Appends an event to the pending list, which the race mode hands to the
    // application once every racer has made the step, and owns.
    virtual void PostEvent(Fm3::Event* event) = 0;

    // Seconds of race time.
    double raceClock;
    // Built from the scene's "trackShape" and "worldShape".
    Fm3::TerrainQuadtree* terrain;
    Fm3::Pointer<Fm3::SegmentedCurvef> trackCurve;
    // The start point of the track curve.
    Fm3::Vector3f trackStart;
    // Metres along the track curve; the last one is the finish line.
    Fm3::Array<int> checkpointDistances;
    // Millimetres along the track curve.
    int startDistance;
    // The scene file without extension, e.g. "scene/tra/tra".
    Fm3::String sceneName;
    Fm3::Pointer<Fm3::Node> sceneRoot;
    // From "terrainMapShape" and the track's pictures; null when missing.
    Fm3::DistributionMap* featureMap;
    Fm3::DistributionMap* worldShadowMap;
    // Whether skiers throw up snow, and the particle system they emit into
    // (null when there is none).
    std::uint8_t snowSpray;
    Fm3::ParticleSystem* snowSpraySystem;
    // The track scene's camera zones, one of them named "start".
    Fm3::Array<Fm3::Pointer<Fm3::ReplayCamera>> cameraZones;
    // The near and far planes of the race cameras.
    float nearPlane;
    float farPlane;
    // 4 is snowfall.
    int weather;
    // "skierlight".
    Fm3::Pointer<Fm3::Light> skierLight;
    Fm3::ColorRGBA skierShadowColor;
    Fm3::ColorRGBA skierColor;
    bool muted;
    // The profile's sound volume.
    float soundVolume;
    // The slalom gates; the gate count is its quantity.
    Fm3::Array<FlagGate> gates;

protected:
    // Everything empty, null or 0.
    RaceModeInterface();

    // The bookkeeping behind AcquireGateFlag and ReleaseGateFlag, on the
    // gate list and the race mode's "dynamic_flags" node (may be null).
    void StandInGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node, Fm3::Node* dynamicFlags);
    void RestoreGateFlag(int gateIndex, bool firstFlag, Fm3::Node* dynamicFlags);
};
