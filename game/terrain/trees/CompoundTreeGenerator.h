#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

#include <vector>

namespace Fm3
{

class Geometry;
class RandomGenerator;

// Grows procedural trees from a trunk, a crown top and branch meshes: a
// drawn height, branches in a spiral up the trunk, each turned, tilted and
// scaled, merged into one textured mesh shaded grey from a fixed light.
class CompoundTreeGenerator
{
public:
    struct Settings
    {
        float height = 10.0f;
        float heightVariance = 1.0f;
        float branchBegin = 1.0f;
        float branchDensity = 4.0f;
        float branchBeginWidth = 3.0f;
        float branchCenterWidth = 2.0f;
        float branchTopWidth = 1.0f;
        float branchWidthVariance = 0.2f;
        float pitchBottom = 10.0f;
        float pitchTop = -10.0f;
    };

    // One placed branch: turn about the trunk and tilt in radians, height
    // on the trunk, branch model index and scale.
    struct Branch
    {
        float angle;
        float height;
        int model;
        float pitch;
        float scale;
    };

    CompoundTreeGenerator(const Settings& settings, Geometry* trunk, Geometry* top,
                          const std::vector<Geometry*>& branches);

    // A part the generator can merge: vertices, triangle indices and a first
    // effect with a first texture-coordinate array covering the vertices.
    static bool IsUsablePart(const Geometry* part);

    // Draws a height and the branches, in this order per branch: angle,
    // model, pitch, reach variation, step up. No branch when the height is
    // not above the lowest branch or the density is not positive.
    float DrawTree(RandomGenerator& random, std::vector<Branch>& out) const;
    // The tree of that height and those branches as objects named
    // name + "_vertices", "_indices", "_uvs", "_colors", "_mesh" and
    // "_textureeffect".
    Pointer<TriMesh> Merge(const String& name, float height, const std::vector<Branch>& branches) const;
    // DrawTree, then Merge.
    Pointer<TriMesh> Generate(const String& name, RandomGenerator& random) const;

private:
    Settings settings;
    Geometry* trunk;
    Geometry* top;
    std::vector<Geometry*> branches;
    float trunkHeight;
    float topLength;
    std::vector<float> branchLengths;
};

} // namespace Fm3
