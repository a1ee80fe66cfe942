#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/RttiObject.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/graph/Node.h"

class TiXmlElement;

namespace Fm3
{

class Controller;
class Event;
class GuiDialog;
class GuiElementHost;
class GuiSystem;

// The base of every widget: a rectangle in GUI units (0..1 across and down
// the window, y downward) with a name, a parent, an owning dialog, a scene
// node, a hidden wire frame and a label. Elements are plain objects owned by
// their container.
class GuiElement : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    // Reads "id", "x", "y" (accepted, no effect), "width" (default 1) and
    // "height" (default 0) through the host's attribute reader (nothing when
    // the host has none: the defaults stand); the dialog is the host's
    // loading dialog.
    GuiElement(GuiElementHost* host, const TiXmlElement* xml);
    // The same element without XML.
    GuiElement(GuiElementHost* host, const String& name, float width, float height);
    ~GuiElement() override;

    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;

    // node = CreateNode(system).
    virtual void RecreateNode(GuiSystem* system);
    // Called after a top-level element and its subtree were made.
    virtual void OnLoaded(GuiSystem* system);
    // A closed unit square at depth -1 drawn in the colour, scaled by
    // (1, 1 / aspect), attached to the node and hidden.
    virtual void CreateFrame(const ColorRGBA& colour);
    // The layout pass, given the width of the parent's content.
    virtual void Update(float width) = 0;
    virtual void StretchHeight(float height);
    // Whether a container may stretch this element to its own height.
    virtual bool CanStretchHeight() const;
    virtual void UpdateLayout();
    virtual float GetX() const;
    virtual float GetY() const;
    virtual float GetWidth() const;
    virtual float GetHeight() const;
    // The parents' positions added up with this one's.
    virtual void GetAbsolutePosition(float& absoluteX, float& absoluteY) const;
    // Also moves the node to (x, y) at its current depth.
    virtual void SetPosition(float newX, float newY);
    virtual void SetParent(GuiElement* newParent);
    virtual bool HandleEvent(Event* event);
    // Raises a command: passes source up to the parent.
    virtual void SendCommand(GuiElement* source);
    // A mouse event, or a key event of the mouse (device 1).
    virtual bool IsPointerEvent(Event* event) const;
    // The event's pointer position relative to this element; false for an
    // event without position.
    virtual bool GetEventPosition(Event* event, float& px, float& py) const;
    // True for an event without position, else whether it lies inside.
    virtual bool HitTest(Event* event) const;
    virtual GuiDialog* GetDialog() const;
    // query equals the name, or is "*", or has a '#' that stands for a run of
    // decimal digits (possibly empty) in the name.
    virtual bool MatchesName(const String& query) const;
    virtual String GetName() const;
    virtual Node* GetNode() const;
    virtual void SetFrameVisible(bool visible);
    virtual void AttachController(Controller* controller);
    virtual void DetachController(Controller* controller);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const;
    virtual void SetLabel(const String& newLabel);
    virtual String GetLabel() const;
    // A new node named <element id="name">.
    virtual Pointer<Node> CreateNode(GuiSystem* system);

    GuiElement* GetParent() const { return parent; }
    float GetAspect() const { return aspect; }
    Polyline* GetFrame() const { return frame; }

protected:
    String name;
    GuiElement* parent;
    GuiDialog* dialog;
    float x;
    float y;
    float width;
    float height;
    Pointer<Node> node;
    float aspect;
    Pointer<Polyline> frame;
    String label;
};

} // namespace Fm3
