#pragma once

#include <string>
#include <vector>

namespace DemoData
{

// How the game opens a layout definition by its id.
enum class ScreenKind
{
    Dialog, // GuiSystem::CreateDialog with the definition's tag
    Hud,    // GuiSystem::CreateHud
    Element // looked up and created as one element inside a dialog (a list item)
};

// A layout definition that the game opens by its id.
struct ScreenDefinition
{
    std::string id;
    std::string tag; // "dialog", "hud", a dialog kind of the game, or the element's tag
    ScreenKind kind = ScreenKind::Dialog;
};

// A text in the edition's two languages. An empty German text means the
// text is the same in every language: it goes to the neutral section.
// Markup is written as it stands ("<br/>" breaks a line); '&' and a '<'
// that starts no markup are written escaped.
struct ScreenText
{
    std::string id;
    std::string en;
    std::string de;
};

// One include file of "gui/gui.xml": its top-level layout definitions (the
// XML of the elements, without a root), the definitions the game opens by id
// among them, and the texts that they and the game's states of that area
// show.
struct ScreenFile
{
    std::string name; // below the data folder, e.g. "gui/race.xml"
    std::string elements;
    std::vector<ScreenDefinition> definitions;
    std::vector<ScreenText> texts;
};

} // namespace DemoData
