/*
 * Holds the out-of-line destructor of the abstract platform layer.
 */
#include "engine/renderers/opengl/WglContextLayer.h"

namespace Fm3
{

WglContextLayer::~WglContextLayer() = default;

} // namespace Fm3
