#pragma once

#include "engine/scene/render/RendererSettings.h"

namespace Fm3
{

class WglContextLayer;

// Puts a rendering context on the window through the platform layer: the
// pixel format from the settings (chosen by the layer when none is given),
// refused when the platform does not accelerate it, fixed on the window, then
// the context created and made current. Each failure is logged as an error
// and ends the binding with false; what was made before stays with the
// layer.
class WglContextBinding
{
public:
    static bool Bind(WglContextLayer& layer, const RendererSettings& settings, int pixelFormat);
};

} // namespace Fm3
