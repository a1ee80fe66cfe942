#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cstdint>
#include <functional>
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

} // namespace DemoData
