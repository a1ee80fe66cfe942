#pragma once

#include "engine/gui/widget/GuiButton.h"

namespace Fm3
{

// A button that stays down once pressed until another radio of its group is
// pressed; radios with an empty group name form one group. So far only what
// the containers' radio queries use.
class GuiRadio : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    GuiRadio(GuiElementHost* host, const String& name, const String& group, float width, float height);

    // Releases the radio (without notifying) when it is down in the group.
    virtual void ReleaseInGroup(const String& releasedGroup);
    // Down and of that group.
    virtual bool IsSelectedInGroup(const String& selectedGroup) const;

    const String& GetGroup() const { return group; }

private:
    String group;
};

} // namespace Fm3
