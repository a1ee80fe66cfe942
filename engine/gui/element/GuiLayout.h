#pragma once

#include "engine/gui/element/GuiContainer.h"

namespace Fm3
{

// A container that arranges its elements in a line (vertical or horizontal)
// with borders, spacing, alignment and an optional even spread. It reports
// the container's run-time type. Containers inside it are neither laid out
// nor placed by it.
class GuiLayout : public GuiContainer
{
public:
    // Reads "halign", "valign", "border", "borderLeft", "borderRight",
    // "borderTop", "borderBottom", "spacing", "direction" and "spread".
    GuiLayout(GuiElementHost* host, const TiXmlElement* xml);

    // The elements' own layout runs on the first pass only; every pass
    // places them again. The borders are their fractions times the width on
    // every pass.
    void Update(float width) override;
    // Grows to the height and lays out again in the parent's width.
    void StretchHeight(float height) override;
    bool CanStretchHeight() const override;
    // The container's node, named <layout>.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    int GetPassCount() const { return passCount; }
    float GetBorderLeft() const { return borderLeft; }
    float GetBorderRight() const { return borderRight; }
    float GetBorderTop() const { return borderTop; }
    float GetBorderBottom() const { return borderBottom; }
    float GetSpacing() const { return spacing; }

private:
    int halign;
    int valign;
    float borderLeft;
    float borderRight;
    float borderTop;
    float borderBottom;
    float spacing;
    int direction;
    int spread;
    int passCount;
    // The borders as read, fractions of the width the layout is given.
    float borderLeftFraction;
    float borderRightFraction;
    float borderTopFraction;
    float borderBottomFraction;
};

} // namespace Fm3
