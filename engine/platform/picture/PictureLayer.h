#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Node;
class ParallelCamera;
class Renderer;
class SlicedFileImageDefinition;

// A large picture on the whole screen, drawn as a small scene of its own:
// square tiles, each a textured quad whose texture is a slice of the
// picture, seen by a parallel camera over the screen as the unit square
// (x to the right, y downwards). The slices load through the renderer's
// texture manager like any texture.
class PictureLayer
{
public:
    // x and y place the picture's top-left corner in screen pixels; the
    // picture and the screen are given in pixels, the tiles' side too.
    PictureLayer(SlicedFileImageDefinition* source, int x, int y, int imageWidth, int imageHeight, int screenWidth,
                 int screenHeight, int tileSize);
    virtual ~PictureLayer();
    PictureLayer(const PictureLayer&) = delete;
    PictureLayer& operator=(const PictureLayer&) = delete;

    // Selects the tiles' effects for the renderer, which registers their
    // textures with its texture manager.
    virtual void Prepare(Renderer* renderer);
    // Draws the scene with the system's renderer.
    virtual void Draw();
    virtual void Update(double time);
    // Every tile's vertex colours become (1, 1, 1, alpha).
    virtual void SetAlpha(float alpha);
    // The source's image file name.
    virtual const String& GetName() const { return name; }

    Node* GetRoot() const { return root; }
    ParallelCamera* GetCamera() const { return camera; }

protected:
    Pointer<Node> root;
    Pointer<ParallelCamera> camera;
    String name;

private:
    void BuildTiles(SlicedFileImageDefinition* source, int x, int y, int imageWidth, int imageHeight,
                    int screenWidth, int screenHeight, int tileSize);
};

} // namespace Fm3
