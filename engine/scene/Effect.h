#pragma once

#include "engine/scene/SceneObject.h"

namespace Fm3
{

class Renderer;

// How a geometry or a subtree is drawn: the draw function of the renderer
// that does the drawing. Spatial objects keep a list of effects and draw with
// the first one the renderer supports.
class Effect : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // A renderer member function without arguments.
    using DrawFunction = void (Renderer::*)();

    Effect();
    ~Effect() override;

    // Hands the effect's textures to the renderer's texture manager; the
    // second argument is the effect's own.
    virtual void PrepareTextures(Renderer* renderer, int extra);

    DrawFunction GetDrawFunction() const { return drawFunction; }
    void SetDrawFunction(DrawFunction function) { drawFunction = function; }

protected:
    DrawFunction drawFunction;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Effect)
