/*
 * Gives widgets their shared state and the behaviour a subclass gets when it overrides nothing.
 * Layout code places an element through SetPosition, which carries the position on to the scene
 * node. Events arrive in the parent's coordinates and are shifted by this element's own x and y
 * before they are tested; commands travel the other way, up the parent links. Neither constructor
 * makes the node, so the methods that act on node or frame check for it first and do nothing
 * without it.
 */
#include "engine/gui/element/GuiElement.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/element/GuiElementHost.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/state/MaterialState.h"

#include <algorithm>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiElement, "Fm3.GuiElement", RttiObject)

GuiElement::GuiElement(GuiElementHost* host, const TiXmlElement* xml)
    : parent(nullptr),
      dialog(host ? host->GetLoadingDialog() : nullptr),
      x(0.0f),
      y(0.0f),
      width(1.0f),
      height(0.0f),
      aspect(1.0f)
{
    XmlAttributeReader* reader = host && xml ? host->GetAttributeReader() : nullptr;
    if (!reader)
        return;
    reader->ReadString(&name, "id", false);
    // Accepted for the layouts written with them; the layout places every
    // element.
    float ignored = 0.0f;
    reader->ReadFloat(&ignored, "x", false, 0.0f, 1.0f);
    reader->ReadFloat(&ignored, "y", false, 0.0f, 1.0f);
    reader->ReadFloat(&width, "width", false, 0.0f, 1.0f);
    reader->ReadFloat(&height, "height", false, 0.0f, 1.0f);
}

// The loading dialog is asked for once, at construction. An element made while no dialog is being
// read starts with a null dialog, and nothing in this class sets it later.
GuiElement::GuiElement(GuiElementHost* host, const String& elementName, float elementWidth, float elementHeight)
    : name(elementName),
      parent(nullptr),
      dialog(host ? host->GetLoadingDialog() : nullptr),
      x(0.0f),
      y(0.0f),
      width(elementWidth),
      height(elementHeight),
      aspect(1.0f)
{
}

GuiElement::~GuiElement() = default;

// Replaces the node but carries nothing over from the old one: the translation, cull flag,
// controllers and attached frame stay with the old node unless CreateNode sets them up again.
void GuiElement::RecreateNode(GuiSystem* system)
{
    node = CreateNode(system);
}

void GuiElement::OnLoaded(GuiSystem*) {}

// Needs the node to be made first, since a frame created without one is kept but attached to
// nothing. SetFrameVisible works through the frame member, so that is assigned before the hiding
// call.
void GuiElement::CreateFrame(const ColorRGBA& colour)
{
    auto* corners = static_cast<Vector3f*>(SystemCalls::Allocate(4 * sizeof(Vector3f)));
    corners[0] = Vector3f(0.0f, 0.0f, -1.0f);
    corners[1] = Vector3f(1.0f, 0.0f, -1.0f);
    corners[2] = Vector3f(1.0f, 1.0f, -1.0f);
    corners[3] = Vector3f(0.0f, 1.0f, -1.0f);
    Pointer<Polyline> loop(new Polyline(new Vector3fArray(4, corners), true, true));
    Pointer<MaterialState> material(new MaterialState);
    material->emissive = colour;
    loop->SetGlobalState(material);
    loop->SetName("wireframe");
    // The corners span 0 to 1 both ways; with an aspect of 2 the square is drawn 1 wide and 0.5
    // high.
    loop->local.SetScale(Vector3f(1.0f, 1.0f / aspect, 1.0f));
    if (node)
        node->AttachChild(loop);
    frame = loop;
    SetFrameVisible(false);
}

void GuiElement::StretchHeight(float) {}

bool GuiElement::CanStretchHeight() const
{
    return false;
}

void GuiElement::UpdateLayout() {}

float GuiElement::GetX() const
{
    return x;
}

float GuiElement::GetY() const
{
    return y;
}

float GuiElement::GetWidth() const
{
    return width;
}

float GuiElement::GetHeight() const
{
    return height;
}

// Recursive up to the element without a parent. A child at (0.25, 0.5) in a parent at (0.5, 0.25),
// itself without a parent, gives (0.75, 0.75).
void GuiElement::GetAbsolutePosition(float& absoluteX, float& absoluteY) const
{
    absoluteX = x;
    absoluteY = y;
    if (parent)
    {
        float parentX = 0.0f;
        float parentY = 0.0f;
        parent->GetAbsolutePosition(parentX, parentY);
        absoluteX += parentX;
        absoluteY += parentY;
    }
}

void GuiElement::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
    if (node)
        node->local.SetTranslate(Vector3f(x, y, node->local.GetTranslate().z));
}

void GuiElement::SetParent(GuiElement* newParent)
{
    parent = newParent;
}

bool GuiElement::HandleEvent(Event*)
{
    return false;
}

// The source is passed on unchanged, so whichever ancestor overrides this still learns which
// element raised the command. Without such an ancestor the command ends at the top and is dropped.
void GuiElement::SendCommand(GuiElement* source)
{
    if (parent)
        parent->SendCommand(source);
}

bool GuiElement::IsPointerEvent(Event* event) const
{
    if (!event)
        return false;
    if (event->IsKindOf(MouseEvent::ClassType()))
        return true;
    return event->IsKindOf(KeyEvent::ClassType()) && static_cast<KeyEvent*>(event)->device == 1;
}

// Subtracts one level of offset, so the event must already be in the parent's coordinates. With x
// at 0.25, a pointer at 0.75 gives px 0.5. The outputs stay untouched when the result is false.
bool GuiElement::GetEventPosition(Event* event, float& px, float& py) const
{
    if (!event)
        return false;
    if (event->IsKindOf(MouseEvent::ClassType()))
    {
        auto* mouse = static_cast<MouseEvent*>(event);
        px = mouse->x - x;
        py = mouse->y - y;
        return true;
    }
    if (event->IsKindOf(KeyEvent::ClassType()) && static_cast<KeyEvent*>(event)->device == 1)
    {
        auto* key = static_cast<KeyEvent*>(event);
        px = key->pointer.x - x;
        py = key->pointer.y - y;
        return true;
    }
    return false;
}

// The left and top edges count as inside, the right and bottom ones do not, so two elements that
// share an edge never both claim a point on it.
bool GuiElement::HitTest(Event* event) const
{
    float px = 0.0f;
    float py = 0.0f;
    if (!GetEventPosition(event, px, py))
        return true;
    return px >= 0.0f && px < width && py >= 0.0f && py < height;
}

GuiDialog* GuiElement::GetDialog() const
{
    return dialog;
}

bool GuiElement::MatchesName(const String& query) const
{
    const char* text = name.GetText();
    const char* pattern = query.GetText();
    int hash = query.FindChar('#');
    // The text before the '#' must agree exactly, and the length check keeps that comparison
    // inside the name. For query "slot#_a" and name "slot12_a", hash is 4, rest stops at 6 after
    // the digits, and the remaining "_a" is compared with the query's tail.
    if (hash >= 0 && hash <= name.GetLength() && std::equal(text, text + hash, pattern))
    {
        int rest = hash;
        while (rest < name.GetLength() && text[rest] >= '0' && text[rest] <= '9')
            ++rest;
        // The rest of the name against the query after the '#', over the
        // length of the name's rest (the query's end counts as a character).
        const char* tail = pattern + hash + 1;
        int tailLength = query.GetLength() - hash - 1;
        int count = name.GetLength() - rest;
        for (int i = 0; i < count; ++i)
        {
            char wanted = i < tailLength ? tail[i] : '\0';
            if (text[rest + i] != wanted)
                return false;
        }
        return true;
    }
    // "*" matches every name; compared in place, as the HUD looks up its
    // texts by name every frame.
    return name == query || (query.GetLength() == 1 && pattern[0] == '*');
}

String GuiElement::GetName() const
{
    return name;
}

Node* GuiElement::GetNode() const
{
    return node;
}

void GuiElement::SetFrameVisible(bool visible)
{
    if (frame)
        frame->forceCull = !visible;
}

void GuiElement::AttachController(Controller* controller)
{
    if (node)
        node->AttachController(controller);
}

void GuiElement::DetachController(Controller* controller)
{
    if (node)
        node->DetachController(controller);
}

void GuiElement::SetVisible(bool visible)
{
    if (node)
        node->forceCull = !visible;
}

// An element without a node counts as hidden. This looks at the element's own flag and not at its
// ancestors'.
bool GuiElement::IsVisible() const
{
    return node && !node->forceCull;
}

void GuiElement::SetLabel(const String& newLabel)
{
    label = newLabel;
}

String GuiElement::GetLabel() const
{
    return label;
}

Pointer<Node> GuiElement::CreateNode(GuiSystem*)
{
    Pointer<Node> made(new Node);
    made->SetName(String("<element id=\"") + name + String("\">"));
    return made;
}

} // namespace Fm3
