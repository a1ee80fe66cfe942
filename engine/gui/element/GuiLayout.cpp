/*
 * Places a container's elements one after another along one axis and aligns them on the other.
 * Each pass first measures the elements, then settles spacing and height, and then sets the
 * positions, because the alignment offsets need the final totals. The fractions read at
 * construction stay unchanged while the borders are worked out anew from them, so repeated passes
 * do not compound. StretchHeight runs the same pass again.
 */
#include "engine/gui/element/GuiLayout.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/element/GuiElementHost.h"
#include "engine/gui/element/GuiScreen.h"

#include <algorithm>
#include <cfloat>

namespace Fm3
{

namespace
{

// The order in these tables matters: Update compares the stored values with 1 and 2 for center and
// right or bottom, and with 1 for horizontal and for spread.
const char* const kHorizontalAlignments[] = {"left", "center", "right"};
const char* const kVerticalAlignments[] = {"top", "center", "bottom"};
const char* const kDirections[] = {"vertical", "horizontal"};
const char* const kSpreads[] = {"no", "yes"};

} // namespace

GuiLayout::GuiLayout(GuiElementHost* host, const TiXmlElement* xml)
    : GuiContainer(host, xml, false),
      halign(0),
      valign(0),
      borderLeft(0.0f),
      borderRight(0.0f),
      borderTop(0.0f),
      borderBottom(0.0f),
      spacing(0.0f),
      direction(0),
      spread(0),
      passCount(0),
      borderLeftFraction(0.0f),
      borderRightFraction(0.0f),
      borderTopFraction(0.0f),
      borderBottomFraction(0.0f)
{
    XmlAttributeReader* reader = host && xml ? host->GetAttributeReader() : nullptr;
    if (!reader)
        return;
    reader->ReadEnum(&halign, "halign", kHorizontalAlignments, 3, false);
    reader->ReadEnum(&valign, "valign", kVerticalAlignments, 3, false);
    float border = 0.0f;
    reader->ReadFloat(&border, "border", false, -FLT_MAX, FLT_MAX);
    // The common border is copied to all four sides before the single sides are read, so a side's
    // own attribute wins over it.
    borderLeftFraction = borderRightFraction = borderTopFraction = borderBottomFraction = border;
    reader->ReadFloat(&borderLeftFraction, "borderLeft", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&borderRightFraction, "borderRight", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&borderTopFraction, "borderTop", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&borderBottomFraction, "borderBottom", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&spacing, "spacing", false, -FLT_MAX, FLT_MAX);
    reader->ReadEnum(&direction, "direction", kDirections, 2, false);
    reader->ReadEnum(&spread, "spread", kSpreads, 2, false);
}

void GuiLayout::Update(float givenWidth)
{
    ++passCount;
    width = givenWidth;
    height = parent ? parent->GetHeight() : height;

    // Fractions of the width given, the same on every pass.
    borderLeft = borderLeftFraction * givenWidth;
    borderRight = borderRightFraction * givenWidth;
    borderTop = borderTopFraction * givenWidth;
    borderBottom = borderBottomFraction * givenWidth;

    const bool horizontal = direction == 1;
    const float innerWidth = width - borderLeft - borderRight;
    // Both totals start at one pixel, which leaves a pixel of slack along the line. In a window
    // 1000 pixels wide, two elements 0.2 wide measure 0.401, so aligned right in a width of 1
    // without borders or spacing they end at 0.999.
    float across = GuiPixelWidth();
    float down = GuiPixelHeight();
    const int count = elements.GetQuantity();
    for (int i = 0; i < count; ++i)
    {
        GuiElement* element = elements[i];
        if (passCount == 1)
            element->Update(innerWidth);
        if (horizontal)
        {
            across += element->GetWidth();
            down = std::max(down, element->GetHeight());
        }
        else
        {
            across = std::max(across, element->GetWidth());
            down += element->GetHeight();
        }
    }

    if (spread == 1 && count >= 2)
    {
        float room = horizontal ? width - across - borderLeft - borderRight : height - down - borderTop - borderBottom;
        // Three elements 0.2 wide in a width of 1, with no borders and a pixel size of 0, leave
        // room 0.4 and get a spacing of 0.2: they land at 0, 0.4 and 0.8. Elements that overfill
        // the line get no gap rather than a negative one. The result replaces the spacing that was
        // read.
        spacing = std::max(0.0f, room / static_cast<float>(count - 1));
    }
    if (count >= 2)
    {
        if (horizontal)
            across += static_cast<float>(count - 1) * spacing;
        else
            down += static_cast<float>(count - 1) * spacing;
    }

    // Grows to fit the content and never shrinks below the height the pass started with.
    height = std::max(height, down + borderTop + borderBottom);
    const float innerHeight = height - borderTop - borderBottom;

    float offsetX = halign == 1 ? (innerWidth - across) / 2.0f : halign == 2 ? innerWidth - across : 0.0f;
    float offsetY = valign == 1 ? (innerHeight - down) / 2.0f : valign == 2 ? innerHeight - down : 0.0f;
    float cursorX = borderLeft + offsetX;
    float cursorY = borderTop + offsetY;
    for (int i = 0; i < count; ++i)
    {
        GuiElement* element = elements[i];
        float placeX = cursorX;
        float placeY = cursorY;
        if (horizontal)
        {
            // The offsets above place the block as a whole; this aligns one element within the
            // block's thickness. With centred elements 0.4 and 0.2 high, the second moves down by
            // a further 0.1.
            float free = down - element->GetHeight();
            placeY += valign == 1 ? free / 2.0f : valign == 2 ? free : 0.0f;
        }
        else
        {
            float free = across - element->GetWidth();
            placeX += halign == 1 ? free / 2.0f : halign == 2 ? free : 0.0f;
        }
        // The snapped value goes to the element alone. The cursor keeps its exact value, so
        // rounding does not add up along the line.
        element->SetPosition(GuiSnapX(placeX), GuiSnapY(placeY));
        if (horizontal)
            cursorX += element->GetWidth() + spacing;
        else
            cursorY += element->GetHeight() + spacing;
    }

    if (frame)
    {
        // Stretches the unit square of the frame over the area inside the borders, replacing the
        // scale CreateFrame gave it.
        frame->local.SetTranslate(Vector3f(borderLeft, borderTop, 0.0f));
        frame->local.SetScale(Vector3f(innerWidth, innerHeight, 1.0f));
    }
}

// This is a counted pass like any other: the elements are placed again, but their own Update runs
// again only if no pass came before.
void GuiLayout::StretchHeight(float wanted)
{
    height = std::max(height, wanted);
    Update(parent ? parent->GetWidth() : width);
}

bool GuiLayout::CanStretchHeight() const
{
    return true;
}

Pointer<Node> GuiLayout::CreateNode(GuiSystem* system)
{
    // The returned pointer is ignored because the name is set through the node member, which the
    // container's call must have filled by then.
    GuiContainer::CreateNode(system);
    node->SetName("<layout>");
    return node;
}

} // namespace Fm3
