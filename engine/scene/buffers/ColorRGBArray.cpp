/*
 * Defines the array type for three-float colours.
 */
#include "engine/scene/buffers/ColorRGBArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ColorRGBArray, "Fm3.ColorRGBArray", SceneObject)
FM3_IMPLEMENT_FACTORY(ColorRGBArray)

ColorRGBArray::ColorRGBArray(int quantity, ColorRGB* block, int usage) : SharedArray(quantity, block, usage)
{
}

ColorRGBArray::~ColorRGBArray()
{
    FreeData();
    // Comes after the block is freed, so a renderer's release must not read the elements.
    ReleaseFromRenderers(this, &Renderer::ReleaseColorRGBArray);
}

} // namespace Fm3
