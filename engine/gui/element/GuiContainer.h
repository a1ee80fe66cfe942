#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/gui/element/GuiElement.h"

namespace Fm3
{

class GuiButton;
class GuiRadio;
class Rtti;

// The table layout: a row ("tr") lays its containers out side by side, a cell
// ("td", and every dialog) from top to bottom; every other child sits on top
// of its container at the container's origin. Owns its children. Routes
// events down in local coordinates and finds a button's neighbour for
// keyboard navigation.
class GuiContainer : public GuiElement
{
    FM3_DECLARE_TYPE

public:
    // Reads the element's attributes; the tag "tr" makes a row, any other a
    // cell. A cell's size is its "width" (default 0: a share of the rest of
    // the row), a row's its height.
    GuiContainer(GuiElementHost* host, const TiXmlElement* xml);
    ~GuiContainer() override;

    // The table layout of the children in the given width.
    void Update(float width) override;
    void StretchHeight(float height) override;
    void UpdateLayout() override;
    // Routes a copy of the event in this container's coordinates to the
    // elements, then to the containers; true when one took it.
    bool HandleEvent(Event* event) override;
    void SetFrameVisible(bool visible) override;
    // The element's node named <td width="size"> or <tr height="size">, with
    // a red (cell) or green (row) frame.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // Every button among the elements finds its neighbours, then every
    // container's, recursively.
    virtual void ResolveNavigation();
    // Files the child with the containers or the elements, becomes its
    // parent and attaches its node; true.
    virtual bool AddChild(GuiElement* child);
    // Climbs to the top container, moving (x, y) into each parent's
    // coordinates, and searches from there.
    virtual void FindNeighbourFromRoot(GuiButton*& best, int direction, GuiButton* from, float fromX, float fromY,
                                       float& bestScore);
    // Direction 0 right, 1 up, 2 left, 3 down; (fromX, fromY) is the centre
    // of from in this container's coordinates. The off-axis distance weighs
    // three times the on-axis distance; the lowest positive score below
    // bestScore wins, ties keep the first found.
    virtual void FindNearestButton(GuiButton*& best, int direction, GuiButton* from, float fromX, float fromY,
                                   float& bestScore);
    // This container, else the first element, else the first container
    // result that matches id and is of the type (or derived from it).
    virtual GuiElement* FindElement(const String& id, const Rtti& type);
    virtual GuiElement* FindElementByName(const String& id);
    // Appends every element (containers themselves never) of the type in
    // this subtree; the count added.
    virtual int CollectElements(const Rtti& type, Array<GuiElement*>& out);
    virtual void ReleaseAllFocus();
    // Deselects every radio button of the group in this subtree.
    virtual void ClearRadioGroup(const String& group);
    virtual GuiRadio* FindSelectedRadio(const String& group);
    virtual float GetSize() const;
    virtual void SetSize(float newSize);

    bool IsCell() const { return kind; }
    const Array<GuiElement*>& GetContainers() const { return containers; }
    const Array<GuiElement*>& GetElements() const { return elements; }

protected:
    // cell: true for a cell, false for a row.
    GuiContainer(GuiElementHost* host, const TiXmlElement* xml, bool cell);

    // The elements, then the containers, until one takes the event (already
    // in this container's coordinates).
    bool HandleInChildren(Event* local);

    float size;
    bool kind;
    Array<GuiElement*> containers;
    Array<GuiElement*> elements;
};

} // namespace Fm3
