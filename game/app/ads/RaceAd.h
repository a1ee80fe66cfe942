#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector2f.h"

namespace Fm3
{
class Geometry;
class Node;
class SceneObject;
class Spatial;
} // namespace Fm3

class AdRectangle;
class RaceAdOwner;

// One race ad: the part of a texture, given in texture coordinates, that
// shows the ad wherever a mesh of the race scene maps it. It finds the world
// rectangles of that part on the scene's meshes when it is made, and sums
// their visible values every frame.
class RaceAd
{
public:
    // The image definition names the texture; rect is (u0, v0, u1, v1).
    // Collects the scene's meshes that use the texture and builds the
    // rectangles on each of them.
    RaceAd(RaceAdOwner* statistics, Fm3::SceneObject* imageDefinition, Fm3::Node* sceneRoot,
           const float rect[4], int group, int id);
    ~RaceAd();

    RaceAd(const RaceAd&) = delete;
    RaceAd& operator=(const RaceAd&) = delete;

    void GetGroupAndId(int& groupOut, int& idOut) const
    {
        groupOut = group;
        idOut = id;
    }
    // The summed visible value of the last update.
    float GetValue() const { return value; }
    int GetRectangleCount() const { return rectangles.GetQuantity(); }
    // The rectangle at the index clamped to the valid range; null when the
    // ad has none.
    AdRectangle* GetRectangle(int index) const;

    // Every rectangle measures itself at the time (seconds); the value is
    // the sum of theirs.
    void Update(double time);
    // Every rectangle adds its visible value of this frame to share k (0..4).
    void SetShareBucket(int k);
    // Every rectangle's outline and label under the debug node, drawn with
    // one red effect.
    void CreateDebugGeometry(Fm3::Node* debugNode);

    // Appends the geometries under the object that use the texture: plain
    // nodes are descended into, derived node types are not.
    void CollectMeshes(Fm3::Spatial* object, Fm3::Array<Fm3::Geometry*>& meshes) const;
    // Appends a rectangle for every group of the mesh's triangles that maps
    // the ad's part of the texture.
    void BuildRectangles(Fm3::Geometry* mesh);

private:
    Fm3::Array<AdRectangle*> rectangles;
    int id;
    int group;
    // (u0, v0), (u1, v0), (u1, v1), (u0, v1).
    Fm3::Vector2f corners[4];
    // (u1 - u0, 0) and (0, v1 - v0).
    Fm3::Vector2f edges[2];
    Fm3::Node* sceneRoot;
    RaceAdOwner* statistics;
    float value;
    // The texture's image definition, by which the meshes are found.
    Fm3::SceneObject* imageDefinition;
};
