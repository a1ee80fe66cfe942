/*
 * Shows the help texts page by page. Enter opens the dialog at page 0, and OnCommand turns a page
 * button's name into a number for ShowPage, which rebuilds the message and moves the button
 * selection. The member page remembers which button to deselect at the next change.
 */
#include "game/app/menu/StateMenuHelp.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "game/app/menu/StateMenuMain.h"

#include <cstring>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuHelp, "StateMenuHelp", StateMenuMode)

namespace HelpMenuParts
{

String PageButton(int p)
{
    return String(("page" + std::to_string(p)).c_str());
}

} // namespace HelpMenuParts

void StateMenuHelp::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    OpenPage("help");
    ShowPage(0);
}

void StateMenuHelp::ShowPage(int p)
{
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    Fm3::GuiSystem* gui = GetGui();
    if (!dialog || !gui)
        return;
    // Here page still holds the old number; it must be deselected before the assignment below.
    dialog->SelectButton(HelpMenuParts::PageButton(page), false);
    page = p;
    std::u16string message;
    for (int i = 0; i < TextsPerPage; ++i)
    {
        const std::string id = "help_page" + std::to_string(p) + "_msg" + std::to_string(i);
        std::u16string text;
        // Texts that are not found are skipped, so a page may have fewer than five.
        if (gui->GetText(text, String(id.c_str())))
            message += text + u"<br/><br/>";
    }
    dialog->SetElementText(String("message"), message, Fm3::GuiText::ClassType());
    dialog->SelectButton(HelpMenuParts::PageButton(p), true);
    dialog->FocusButton(p > 2 ? String("back") : HelpMenuParts::PageButton(p + 1));
}

bool StateMenuHelp::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    const char* text = name.GetText();
    if (name == String("back"))
    {
        GoTo(StateMenuMain::ClassType());
        return true;
    }
    // The length is tested before the fifth character is read. "page3" gives 3, while "page4"
    // falls through to the base class.
    if (name.GetLength() == 5 && std::strncmp(text, "page", 4) == 0 && text[4] >= '0' &&
        text[4] < '0' + PageCount)
    {
        ShowPage(text[4] - '0');
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
