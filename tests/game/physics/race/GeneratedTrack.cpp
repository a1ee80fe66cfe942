/*
 * Builds a small ski slope scene in code. One height formula drives the slope mesh, the feet of
 * the flags and the track curve, so all three agree on where the ground is. The constructor hangs
 * the meshes, flags and light under a single root and keeps pointers to the parts, while the curve
 * and the camera zone stay outside the graph. Transforms and bounds are updated once, after the
 * last node is attached.
 */
#include "game/physics/race/GeneratedTrack.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "game/physics/TerrainTestSupport.h"

#include <cmath>
#include <string>

namespace RaceTesting
{

// Falls 1 m per 4 m of z and rises towards both sides: at x = 3, z = 50 it gives -12.5 + 0.018 =
// -12.482.
float TrackHeight(float x, float z)
{
    return -0.25f * z + 0.002f * x * x;
}

namespace
{

Fm3::Pointer<Fm3::Node> MakeFlag(const std::string& name, const Fm3::Vector3f& at)
{
    Fm3::Pointer<Fm3::Node> flag(new Fm3::Node());
    flag->SetName(name.c_str());
    flag->local.SetTranslate(at);
    Fm3::Pointer<Fm3::Node> holder(new Fm3::Node());
    flag->AttachChild(holder);
    // A flag cloth of 0.8 x 1.4 standing on the foot.
    Fm3::Pointer<Fm3::TriMesh> cloth = TerrainTesting::MakeMesh(
        {{0.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.0f, 1.4f, 0.0f}, {0.8f, 1.4f, 0.0f}}, {0, 1, 2, 2, 1, 3});
    cloth->SetName((name + "Shape").c_str());
    holder->AttachChild(cloth);
    return flag;
}

} // namespace

GeneratedTrack::GeneratedTrack(const TrackLayout& trackLayout) : layout(trackLayout)
{
    root = new Fm3::Node(8, 4);
    root->SetName("scene");

    // The casts drop any partial cell, so width and length should be multiples of cellSize; the
    // defaults give 10 by 50 cells.
    const int cellsX = static_cast<int>(layout.width / layout.cellSize);
    const int cellsZ = static_cast<int>(layout.length / layout.cellSize);
    trackShape = TerrainTesting::MakeHeightField(cellsX, cellsZ, layout.cellSize, &TrackHeight,
                                                 -layout.width / 2.0f, 0.0f);
    trackShape->SetName("trackShape");
    root->AttachChild(trackShape);
    // A flat shelf left of the slope, above it at its top.
    worldShape = TerrainTesting::MakeHeightField(
        2, 2, layout.cellSize, [](float, float) { return 1.0f; },
        -layout.width / 2.0f - 2.0f * layout.cellSize, 0.0f);
    worldShape->SetName("worldShape");
    root->AttachChild(worldShape);

    flags = new Fm3::Node(2 * layout.gateCount, 2);
    flags->SetName("flags");
    root->AttachChild(flags);
    for (int g = 0; g < layout.gateCount; ++g)
    {
        // Dividing by gateCount + 1 keeps gates off both ends of the slope: three gates on 200 m
        // stand at z = 50, 100 and 150.
        const float z = layout.length * static_cast<float>(g + 1) / static_cast<float>(layout.gateCount + 1);
        const Fm3::Vector3f first(3.0f, TrackHeight(3.0f, z), z);
        const Fm3::Vector3f second(-3.0f, TrackHeight(-3.0f, z), z);
        firstFlags.push_back(MakeFlag("flag" + std::to_string(2 * g), first));
        secondFlags.push_back(MakeFlag("flag" + std::to_string(2 * g + 1), second));
        flags->AttachChild(firstFlags.back());
        flags->AttachChild(secondFlags.back());
    }

    // Starts without children; its slots are for nodes that stand in for gate flags.
    dynamicFlags = new Fm3::Node(2 * layout.gateCount, 2);
    dynamicFlags->SetName("dynamic_flags");
    root->AttachChild(dynamicFlags);

    Fm3::Pointer<Fm3::Node> skier(new Fm3::Node());
    skier->SetName("skier");
    root->AttachChild(skier);

    skierLight = new Fm3::Light(Fm3::Light::Directional);
    skierLight->SetName("skierlight");
    Fm3::Vector3f direction(-0.575f, -1.376f, -1.0f);
    direction.Normalize();
    skierLight->SetDirection(direction);
    skierLight->SetAmbient(Fm3::ColorRGBA(1, 1, 1, 1));
    skierLight->SetDiffuse(Fm3::ColorRGBA(1, 1, 1, 1));
    skierLight->SetSpecular(Fm3::ColorRGBA(1, 1, 1, 1));
    root->AttachChild(skierLight);

    // The track curve down the middle of the slope, 1 m above it.
    const int points = 9;
    // Nine points over 200 m lie 25 m apart. At x = 0 the height is linear in z, so they form a
    // straight line.
    Fm3::Vector3f control[points];
    for (int i = 0; i < points; ++i)
    {
        const float z = layout.length * static_cast<float>(i) / static_cast<float>(points - 1);
        control[i] = Fm3::Vector3f(0.0f, TrackHeight(0.0f, z) + 1.0f, z);
    }
    Fm3::Pointer<Fm3::SegmentedCurvef> trackCurve(new Fm3::SegmentedCurvef());
    trackCurve->SetName("trackCurveShape");
    trackCurve->Build(Fm3::BSplineCurvef(points, control, 3, false, true), 1.0f);
    curves.push_back(trackCurve);

    Fm3::Pointer<Fm3::ReplayCamera> start(new Fm3::ReplayCamera());
    start->SetName("start");
    zones.push_back(start);

    // Must follow the last AttachChild, since the flags' world positions come from their local
    // translations.
    root->UpdateTransformsAndBounds(0.0, true);
}

} // namespace RaceTesting
