/*
 * Lays out a tree of nested cells and rows and passes events and searches down through it. A cell
 * stacks its child containers downwards and a row sets them side by side; plain elements lie over
 * each other at the container's origin. Update hands widths down and gathers heights on the way
 * back, then StretchHeight lets flexible parts fill what is left. AddChild sorts children into two
 * lists, elements and containers, on which the walks and their casts rely. Child positions are
 * relative to the parent, so pointer positions and navigation points are converted at each level.
 */
#include "engine/gui/element/GuiContainer.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/element/GuiElementHost.h"
#include "engine/gui/element/GuiScreen.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiRadio.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/scene/state/MaterialState.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiContainer, "Fm3.GuiContainer", GuiElement)

namespace
{

constexpr ColorRGBA kCellFrameColour(1.0f, 0.0f, 0.0f, 1.0f);
constexpr ColorRGBA kRowFrameColour(0.0f, 1.0f, 0.0f, 1.0f);
constexpr ColorRGBA kHitFrameColour(1.0f, 1.0f, 1.0f, 1.0f);

// Missing XML or a missing tag name counts as a cell.
bool IsRowTag(const TiXmlElement* xml)
{
    return xml && xml->Value() && std::strcmp(xml->Value(), "tr") == 0;
}

// The cast is unchecked: it holds for the entries of containers, which AddChild fills by type, or
// after an IsKindOf test.
GuiContainer* AsContainer(GuiElement* element)
{
    return static_cast<GuiContainer*>(element);
}

} // namespace

GuiContainer::GuiContainer(GuiElementHost* host, const TiXmlElement* xml) : GuiContainer(host, xml, !IsRowTag(xml)) {}

GuiContainer::GuiContainer(GuiElementHost* host, const TiXmlElement* xml, bool cell)
    : GuiElement(host, xml), size(0.0f), kind(cell)
{
    // For a row, size is a height, taken from what the base constructor left in height; for a cell
    // it is a share of the given width, and 0 leaves the cell open.
    if (!kind)
    {
        size = height;
        return;
    }
    XmlAttributeReader* reader = host && xml ? host->GetAttributeReader() : nullptr;
    if (reader)
        reader->ReadFloat(&size, "width", false, 0.0f, 1.0f);
}

GuiContainer::~GuiContainer()
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
        delete elements[i];
    for (int i = 0; i < containers.GetQuantity(); ++i)
        delete containers[i];
}

// Works in a fixed order: own size, children with their shares, stretching, positions. Positions
// come last because stretching can still change child heights.
void GuiContainer::Update(float givenWidth)
{
    const float pixelHeight = GuiPixelHeight();
    if (kind)
    {
        width = givenWidth * size;
        height = pixelHeight;
    }
    else
    {
        width = givenWidth;
        height = size;
    }
    height = std::max(height, pixelHeight);
    width = GuiSnapX(width);
    const float contentWidthGiven = width;

    // A row shares what its sized cells leave evenly among the open ones.
    int open = 0;
    float taken = 0.0f;
    if (!kind)
    {
        for (int i = 0; i < containers.GetQuantity(); ++i)
        {
            // Snapped widths are added up, because the child's Update snaps its width in the same
            // way.
            float share = AsContainer(containers[i])->GetSize();
            if (share <= 0.0f)
                ++open;
            else if (contentWidthGiven > 0.0f)
                taken += GuiSnapX(contentWidthGiven * share) / contentWidthGiven;
        }
    }

    float contentWidth = 0.0f;
    float contentHeight = 0.0f;
    for (int i = 0; i < containers.GetQuantity(); ++i)
    {
        GuiContainer* child = AsContainer(containers[i]);
        // In a row 1.0 wide with sizes 0.5, 0 and 0, taken is 0.5 and open is 2: before snapping,
        // the first open cell gets 0.5 / 2 = 0.25 and the second 0.25 / 1. SetSize keeps the
        // share, so a later Update sees a sized cell.
        if (!kind && child->GetSize() <= 0.0f && open > 0 && contentWidthGiven > 0.0f)
        {
            // The rounding rest goes on to the next open cell.
            float share = GuiSnapX(contentWidthGiven * (1.0f - taken) / static_cast<float>(open));
            child->SetSize(share / contentWidthGiven);
            --open;
            taken += share / contentWidthGiven;
        }
        child->Update(contentWidthGiven);
        if (kind)
        {
            contentWidth = std::max(contentWidth, child->GetWidth());
            contentHeight += child->GetHeight();
        }
        else
        {
            contentWidth += child->GetWidth();
            contentHeight = std::max(contentHeight, child->GetHeight());
        }
    }
    height = std::max(height, contentHeight);

    float tallest = 0.0f;
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        elements[i]->Update(contentWidthGiven);
        tallest = std::max(tallest, elements[i]->GetHeight());
    }
    if (tallest > height)
        StretchHeight(tallest);

    float offset = 0.0f;
    for (int i = 0; i < containers.GetQuantity(); ++i)
    {
        GuiElement* child = containers[i];
        if (kind)
        {
            child->SetPosition(0.0f, offset);
            offset += child->GetHeight();
        }
        else
        {
            child->SetPosition(offset, 0.0f);
            offset += child->GetWidth();
        }
    }
    for (int i = 0; i < elements.GetQuantity(); ++i)
        elements[i]->SetPosition(0.0f, 0.0f);

    if (frame)
        frame->local.SetScale(Vector3f(width, height, 1.0f));
}

// Grows the container to the wanted height and never shrinks it; wanted is a total, not an
// increment. A row with a size of its own refuses to grow here.
void GuiContainer::StretchHeight(float wanted)
{
    height = std::max(height, GuiPixelHeight());
    if (height >= wanted)
        return;
    if (!kind && size > 0.0f)
        return;
    height = wanted;
    if (frame)
        frame->local.SetScale(Vector3f(width - GuiPixelWidth(), height - GuiPixelHeight(), 1.0f));

    if (kind)
    {
        // The missing height goes in equal parts to the containers of size
        // 0, each taking its share of what is still missing.
        float total = 0.0f;
        for (int i = 0; i < containers.GetQuantity(); ++i)
            total += containers[i]->GetHeight();
        const int count = containers.GetQuantity();
        float top = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            GuiContainer* child = AsContainer(containers[i]);
            // Placed again, since the containers above it may have grown.
            child->SetPosition(child->GetX(), top);
            // Three open rows of 0.1 with 0.6 wanted lack 0.3: the first gets 0.3 / 3, the next
            // 0.2 / 2, the last 0.1 / 1. The child's height leaves total and returns after the
            // call, so the later ones share what is really still missing.
            if (child->GetSize() == 0.0f)
            {
                float before = total;
                total -= child->GetHeight();
                child->StretchHeight(child->GetHeight() + (wanted - before) / static_cast<float>(count - i));
                total += child->GetHeight();
            }
            top += child->GetHeight();
        }
    }
    else
    {
        for (int i = 0; i < containers.GetQuantity(); ++i)
            containers[i]->StretchHeight(wanted);
    }

    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->CanStretchHeight())
            elements[i]->StretchHeight(wanted);
}

void GuiContainer::UpdateLayout()
{
    for (int i = 0; i < containers.GetQuantity(); ++i)
        containers[i]->UpdateLayout();
    for (int i = 0; i < elements.GetQuantity(); ++i)
        elements[i]->UpdateLayout();
}

// Recolours the frame, then offers the event to the children; true means one of them took it.
// Kinds other than key and mouse events stop here.
bool GuiContainer::HandleEvent(Event* event)
{
    if (!event)
        return false;
    if (frame && IsPointerEvent(event))
    {
        auto* material = static_cast<MaterialState*>(frame->GetGlobalState(GlobalState::Material));
        if (material)
            material->emissive = HitTest(event) ? kHitFrameColour : (kind ? kCellFrameColour : kRowFrameColour);
    }

    // The children see positions relative to this container.
    if (event->IsKindOf(KeyEvent::ClassType()))
    {
        // A copy is shifted, so the caller's event keeps its coordinates for the next sibling:
        // with x = 0.2 a pointer at 0.5 becomes 0.3. The pointer is moved only for device 1.
        KeyEvent local(*static_cast<KeyEvent*>(event));
        if (local.device == 1)
        {
            local.pointer.x -= x;
            local.pointer.y -= y;
        }
        return HandleInChildren(&local);
    }
    if (event->IsKindOf(MouseEvent::ClassType()))
    {
        auto* mouse = static_cast<MouseEvent*>(event);
        MouseEvent local(mouse->x - x, mouse->y - y);
        return HandleInChildren(&local);
    }
    return false;
}

// Own elements come before nested containers, and the first to return true ends the walk.
bool GuiContainer::HandleInChildren(Event* local)
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->HandleEvent(local))
            return true;
    for (int i = 0; i < containers.GetQuantity(); ++i)
        if (containers[i]->HandleEvent(local))
            return true;
    return false;
}

void GuiContainer::SetFrameVisible(bool visible)
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
        elements[i]->SetFrameVisible(visible);
    for (int i = 0; i < containers.GetQuantity(); ++i)
        containers[i]->SetFrameVisible(visible);
    GuiElement::SetFrameVisible(visible);
}

Pointer<Node> GuiContainer::CreateNode(GuiSystem* system)
{
    node = GuiElement::CreateNode(system);
    char text[64];
    std::snprintf(text, sizeof(text), kind ? "<td width=\"%.3f\">" : "<tr height=\"%.3f\">", static_cast<double>(size));
    node->SetName(text);
    CreateFrame(kind ? kCellFrameColour : kRowFrameColour);
    return node;
}

void GuiContainer::ResolveNavigation()
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->IsKindOf(GuiButton::ClassType()))
            static_cast<GuiButton*>(elements[i])->ResolveNeighbours();
    for (int i = 0; i < containers.GetQuantity(); ++i)
        AsContainer(containers[i])->ResolveNavigation();
}

// The child must not be null. Its node is attached only if both nodes exist by now.
bool GuiContainer::AddChild(GuiElement* child)
{
    if (child->IsKindOf(GuiContainer::ClassType()))
        containers.Append(child);
    else
        elements.Append(child);
    child->SetParent(this);
    if (node && child->GetNode())
        node->AttachChild(child->GetNode());
    return true;
}

// Climbs to the outermost container, adding each position on the way so that the point stays the
// same place in the parent's coordinates, and searches down from there. Thus a button in another
// branch can be found.
void GuiContainer::FindNeighbourFromRoot(GuiButton*& best, int direction, GuiButton* from, float fromX, float fromY,
                                         float& bestScore)
{
    if (parent && parent->IsKindOf(GuiContainer::ClassType()))
    {
        AsContainer(parent)->FindNeighbourFromRoot(best, direction, from, fromX + x, fromY + y, bestScore);
        return;
    }
    FindNearestButton(best, direction, from, fromX, fromY, bestScore);
}

// Searches this subtree for a point given relative to this container. bestScore is both limit and
// result: a button must score below it, so the caller has to start it above any score it would
// accept.
void GuiContainer::FindNearestButton(GuiButton*& best, int direction, GuiButton* from, float fromX, float fromY,
                                     float& bestScore)
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        GuiElement* element = elements[i];
        if (!element->IsKindOf(GuiButton::ClassType()) || element == from)
            continue;
        auto* button = static_cast<GuiButton*>(element);
        if (button->IsDisabled() || !button->IsVisible())
            continue;
        float dx = button->GetX() + button->GetWidth() / 2.0f - fromX;
        float dy = button->GetY() + button->GetHeight() / 2.0f - fromY;
        float score = 0.0f;
        bool candidate = false;
        // Directions are 0 right, 1 up, 2 left, 3 down. Sideways offset counts three times: going
        // right, a button at dx 0.2, dy 0.1 scores 0.5 and loses to one at dx 0.4, dy 0, which
        // scores 0.4.
        switch (direction)
        {
        case 0:
            candidate = dx > 0.0f;
            score = dx + 3.0f * std::fabs(dy);
            break;
        case 1:
            candidate = dy < 0.0f;
            score = 3.0f * std::fabs(dx) - dy;
            break;
        case 2:
            candidate = dx < 0.0f;
            score = 3.0f * std::fabs(dy) - dx;
            break;
        case 3:
            candidate = dy > 0.0f;
            score = dy + 3.0f * std::fabs(dx);
            break;
        default:
            break;
        }
        if (candidate && score > 0.0f && score < bestScore)
        {
            best = button;
            bestScore = score;
        }
    }
    for (int i = 0; i < containers.GetQuantity(); ++i)
    {
        GuiElement* child = containers[i];
        if (child == from)
            continue;
        AsContainer(child)->FindNearestButton(best, direction, from, fromX - child->GetX(), fromY - child->GetY(),
                                              bestScore);
    }
}

// Checks this container, then its own elements, then the nested containers depth first. A name
// match of the wrong type does not end the search; null means nothing matched.
GuiElement* GuiContainer::FindElement(const String& id, const Rtti& type)
{
    if (MatchesName(id) && IsKindOf(type))
        return this;
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->MatchesName(id) && elements[i]->IsKindOf(type))
            return elements[i];
    for (int i = 0; i < containers.GetQuantity(); ++i)
        if (GuiElement* found = AsContainer(containers[i])->FindElement(id, type))
            return found;
    return nullptr;
}

// Same order as FindElement, but the first match by name wins whatever its type.
GuiElement* GuiContainer::FindElementByName(const String& id)
{
    if (MatchesName(id))
        return this;
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->MatchesName(id))
            return elements[i];
    for (int i = 0; i < containers.GetQuantity(); ++i)
        if (GuiElement* found = AsContainer(containers[i])->FindElementByName(id))
            return found;
    return nullptr;
}

// Appends to out without clearing it and returns how many were added here and below. Containers
// themselves are not collected, even if the type fits them.
int GuiContainer::CollectElements(const Rtti& type, Array<GuiElement*>& out)
{
    int added = 0;
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        if (elements[i]->IsKindOf(type))
        {
            out.Append(elements[i]);
            ++added;
        }
    }
    for (int i = 0; i < containers.GetQuantity(); ++i)
        added += AsContainer(containers[i])->CollectElements(type, out);
    return added;
}

void GuiContainer::ReleaseAllFocus()
{
    for (int i = 0; i < containers.GetQuantity(); ++i)
        AsContainer(containers[i])->ReleaseAllFocus();
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->IsKindOf(GuiButton::ClassType()))
            static_cast<GuiButton*>(elements[i])->BroadcastReleaseFokus();
}

// Reaches the radios of this subtree alone, so a group spread over several cells needs the call on
// a container that encloses them all.
void GuiContainer::ClearRadioGroup(const String& group)
{
    for (int i = 0; i < containers.GetQuantity(); ++i)
        AsContainer(containers[i])->ClearRadioGroup(group);
    for (int i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->IsKindOf(GuiRadio::ClassType()))
            static_cast<GuiRadio*>(elements[i])->ReleaseInGroup(group);
}

// Returns the first selected radio, own elements before nested containers, or null if the group
// has none here.
GuiRadio* GuiContainer::FindSelectedRadio(const String& group)
{
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        if (!elements[i]->IsKindOf(GuiRadio::ClassType()))
            continue;
        auto* radio = static_cast<GuiRadio*>(elements[i]);
        if (radio->IsSelectedInGroup(group))
            return radio;
    }
    for (int i = 0; i < containers.GetQuantity(); ++i)
        if (GuiRadio* found = AsContainer(containers[i])->FindSelectedRadio(group))
            return found;
    return nullptr;
}

float GuiContainer::GetSize() const
{
    return size;
}

// Changes no width or height by itself; the next Update applies it.
void GuiContainer::SetSize(float newSize)
{
    size = newSize;
}

} // namespace Fm3
