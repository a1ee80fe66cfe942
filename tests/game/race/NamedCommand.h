#pragma once

#include "engine/gui/element/GuiElement.h"
#include "engine/foundation/core/String.h"

// An element that only carries a command's name, as a box's button does.
class NamedCommand : public Fm3::GuiElement
{
public:
    NamedCommand(Fm3::GuiElementHost* host, const char* name) : GuiElement(host, Fm3::String(name), 0.1f, 0.1f) {}
    void Update(float) override {}
};
