/*
 * Defines the array type for four-float colours.
 */
#include "engine/scene/buffers/ColorRGBAArray.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ColorRGBAArray, "Fm3.ColorRGBAArray", SceneObject)
FM3_IMPLEMENT_FACTORY(ColorRGBAArray)

ColorRGBAArray::ColorRGBAArray(int quantity, ColorRGBA* block, int usage)
    : SharedArray(quantity, block, usage)
{
}

ColorRGBAArray::~ColorRGBAArray()
{
    FreeData();
    // The block is already freed here, so a renderer's release must not read the elements.
    ReleaseFromRenderers(this, &Renderer::ReleaseColorRGBAArray);
}

} // namespace Fm3
