#include "engine/gui/widget/GuiGauge.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/scene/effect/Effect.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiGauge, "Fm3.GuiGauge", GuiImage)

GuiGauge::GuiGauge(GuiSystem* gui, const TiXmlElement* xml)
    : GuiImage(gui, xml), value(1.0f), direction(DirectionRight), minimum(0.0f), maximum(1.0f), clipNode(nullptr)
{
}

GuiGauge::~GuiGauge() = default;

GuiElement* GuiGauge::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiGauge(gui, xml);
}

void GuiGauge::Update(float parentWidth)
{
    GuiImage::Update(parentWidth);
    SetValue(value);
}

void GuiGauge::StretchHeight(float newHeight)
{
    GuiImage::StretchHeight(newHeight);
    SetValue(value);
}

Pointer<Node> GuiGauge::CreateNode(GuiSystem* system)
{
    return GuiImage::CreateNode(system);
}

void GuiGauge::SetValue(float newValue)
{
    value = newValue < minimum ? minimum : (newValue > maximum ? maximum : newValue);
}

void GuiGauge::SetMin(float x)
{
    minimum = x;
    if (x > maximum)
        maximum = x;
    if (x > value)
        SetValue(x);
}

void GuiGauge::SetMax(float x)
{
    maximum = x;
    if (x < minimum)
        minimum = x;
    if (x < value)
        SetValue(x);
}

float GuiGauge::GetValue() const
{
    return value;
}

float GuiGauge::GetMin() const
{
    return minimum;
}

float GuiGauge::GetMax() const
{
    return maximum;
}

void GuiGauge::SetTextureRange(float, float, float, float) {}

} // namespace Fm3
