#pragma once

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DemoData
{

// A mesh of the vertices and index triples over arrays of the given usage,
// unnamed.
Fm3::Pointer<Fm3::TriMesh> MakeUnnamedMesh(const std::vector<Fm3::Vector3f>& points,
                                           const std::vector<std::int32_t>& triples, int usage);

// A mesh of the vertices and index triples, named; its arrays are saved in
// the stream of their mesh (usage 0).
Fm3::Pointer<Fm3::TriMesh> MakeMesh(const char* name, const std::vector<Fm3::Vector3f>& points,
                                    const std::vector<std::int32_t>& triples);

// The vertices and index triples of a height field of cellsX x cellsZ
// square cells from (x0, z0), two upward-facing triangles per cell, rows
// of vertices along x.
void MakeHeightFieldGrid(int cellsX, int cellsZ, float size, const std::function<float(float, float)>& height,
                         float x0, float z0, std::vector<Fm3::Vector3f>& points,
                         std::vector<std::int32_t>& triples);

// A height field of cellsX x cellsZ square cells from (x0, z0), two
// upward-facing triangles per cell.
Fm3::Pointer<Fm3::TriMesh> MakeHeightField(const char* name, int cellsX, int cellsZ, float size,
                                           const std::function<float(float, float)>& height, float x0,
                                           float z0);

// An axis-aligned box between the corners, its twelve triangles facing out.
Fm3::Pointer<Fm3::TriMesh> MakeBox(const char* name, const Fm3::Vector3f& low, const Fm3::Vector3f& high);

// A curve through the points (a B-spline of degree 3, or 2 for three
// points), sampled every metre.
Fm3::Pointer<Fm3::SegmentedCurvef> MakeCurve(const char* name, const std::vector<Fm3::Vector3f>& points);

// The flag cloth's picture: 16 x 16 pixels of the gate's colour (red or
// blue) with a white band across the middle.
Fm3::Pointer<Fm3::Texture> MakeFlagTexture(bool red);

// A gate flag: the flag node at `at`, a holder node under it and the
// textured cloth of 0.8 x 1.4 (named name + "Shape") standing on the foot
// under that, which the skier's simulated flags copy.
Fm3::Pointer<Fm3::Node> MakeGateFlag(const std::string& name, const Fm3::Vector3f& at, Fm3::Texture* texture);

// Attaches the empty node "skier" the race puts the skier under, then the
// white directional light "skierlight" that lights him, to the root.
void AttachSkierNodes(Fm3::Node& root);

// A replay camera zone of the race (tag 3) named name: it films from the
// rail, guided along guide, while the skier is in the box of that centre
// and half extents (200 m high), looking at him. The guide is the stretch
// of the course the zone films: the camera is as far along its rail as the
// skier is along the guide.
Fm3::Pointer<Fm3::ReplayCamera> MakeCameraZone(const std::string& name, Fm3::SegmentedCurvef* guide,
                                               Fm3::SegmentedCurvef* rail, const Fm3::Vector3f& centre,
                                               float halfWidth, float halfLength);

} // namespace DemoData
