#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/mode/Mode.h"

namespace Fm3
{
class Node;
class PerspectiveCamera;
class Renderer;
class TriMesh;
} // namespace Fm3

// A fixed scene for measuring the window's frames: a generated snow slope of
// cells x cells squares (two lit triangles each) under a blue sky, seen from
// above its top edge, with the game's name in the corner. Nothing moves, so
// that every frame is the same picture.
class SceneStandInMode : public Fm3::Mode
{
public:
    explicit SceneStandInMode(int cells);
    ~SceneStandInMode() override;

    // Sets the sky as the background of the system's renderer.
    void Activate() override;
    // The slope through the system's renderer.
    void Draw() override;
    // The slope through the renderer given, seen by a camera of the
    // renderer's proportions.
    void DrawOn(Fm3::Renderer* renderer);

    int GetTriangleCount() const { return triangleCount; }

private:
    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::TriMesh> slope;
    Fm3::Pointer<Fm3::PerspectiveCamera> camera;
    int triangleCount;
    int cameraWidth;
    int cameraHeight;
};
