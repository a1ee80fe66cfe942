#include "engine/gui/element/GuiScreen.h"

#include "engine/runtime/system/System.h"

#include <cmath>

namespace Fm3
{

namespace
{

// A position that is a whole number of pixels must snap to that pixel even
// when the float product lands a hair below it.
constexpr double kSnapTolerance = 1.0e-3;

int WindowWidth()
{
    System* system = System::Current();
    return system ? system->GetWidth() : 0;
}

int WindowHeight()
{
    System* system = System::Current();
    return system ? system->GetHeight() : 0;
}

float Snap(float value, int pixels)
{
    if (pixels <= 0)
        return value;
    double scaled = static_cast<double>(value) * pixels;
    scaled = std::trunc(scaled + std::copysign(kSnapTolerance, scaled));
    return static_cast<float>(scaled / pixels);
}

} // namespace

float GuiPixelWidth()
{
    int pixels = WindowWidth();
    return pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f;
}

float GuiPixelHeight()
{
    int pixels = WindowHeight();
    return pixels > 0 ? 1.0f / static_cast<float>(pixels) : 0.0f;
}

float GuiSnapX(float x)
{
    return Snap(x, WindowWidth());
}

float GuiSnapY(float y)
{
    return Snap(y, WindowHeight());
}

float ScreenAspectRatio()
{
    System* system = System::Current();
    if (!system || system->GetWidth() <= 0 || system->GetHeight() <= 0)
        return 1.0f;
    return system->GetAspectRatio();
}

} // namespace Fm3
