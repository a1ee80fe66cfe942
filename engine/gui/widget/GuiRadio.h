#pragma once

#include "engine/gui/widget/GuiButton.h"

namespace Fm3
{

// A button (tag "radio") that stays down once pressed until another radio of
// its group is pressed; radios with an empty group name form one group.
// Every release while it has the focus notifies its parent, also when it was
// down already.
class GuiRadio : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    // The button's attributes and "group" (default empty).
    GuiRadio(GuiSystem* gui, const TiXmlElement* xml);

    // The factory of the tag "radio".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // A press releases the other radios of the group first; a release
    // changes nothing and reports a change.
    bool SetSelected(bool newDown) override;
    // The look of down and over, whatever it was before.
    void SetMouseOver(bool over) override;

    // Releases the radio (without notifying) when it is down in the group.
    virtual void ReleaseInGroup(const String& releasedGroup);
    // Down and of that group.
    virtual bool IsSelectedInGroup(const String& selectedGroup) const;

    const String& GetGroup() const { return group; }

protected:
    String group;
};

} // namespace Fm3
