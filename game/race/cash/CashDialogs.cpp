#include "game/race/cash/CashDialogs.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/system/System.h"

#include <vector>

using Fm3::String;

Fm3::GuiSystem* CashDialogs::Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

void CashDialogs::SetText(const String& element, const String& textId)
{
    // A fixed text set earlier would hide the alias.
    if (Fm3::GuiSystem* gui = Gui())
    {
        gui->RemoveTextOverride(element);
        gui->SetAlias(element, textId);
    }
}

namespace CashDialogsParts
{

// The fixed texts set for the next dialog: its elements take them when it
// is made, and then they go, so that they do not outlive it in the texts
// of later dialogs (of any mode) that show the same elements.
std::vector<String>& PendingTexts()
{
    static std::vector<String> pending;
    return pending;
}

} // namespace CashDialogsParts

void CashDialogs::SetTextDirect(const String& element, const std::u16string& text)
{
    if (Fm3::GuiSystem* gui = Gui())
    {
        gui->SetTextOverride(element, text);
        CashDialogsParts::PendingTexts().push_back(element);
    }
}

void CashDialogs::ShowDialog(Fm3::ModeState& state, const String& name, bool modal)
{
    CloseDialog(state);
    Fm3::GuiSystem* gui = Gui();
    state.SetDialog(gui ? gui->CreateDialog(name, modal, String(), LinkAnimation) : nullptr);
    std::vector<String>& pending = CashDialogsParts::PendingTexts();
    if (gui)
    {
        for (const String& element : pending)
            gui->RemoveTextOverride(element);
    }
    pending.clear();
}

void CashDialogs::CloseDialog(Fm3::ModeState& state)
{
    // A null dialog would close the top-most one, which is not the state's.
    Fm3::GuiElement* dialog = state.GetDialog();
    Fm3::GuiSystem* gui = Gui();
    if (dialog && gui)
        gui->CloseDialog(dialog, -1);
    state.SetDialog(nullptr);
}

void CashDialogs::ShowError(Fm3::ModeState& state, const std::u16string& message)
{
    if (message.empty())
        SetText(String("networkbox_message"), String("message_network_error"));
    else
        SetTextDirect(String("networkbox_message"), message);
    ShowDialog(state, String("networkbox"), true);
}

void CashDialogs::ShowConnecting(Fm3::ModeState& state)
{
    SetText(String("networkbox_message"), String("message_cash_connecting"));
    ShowDialog(state, String("networkbox"), true);
}

void CashDialogs::ShowRetryOffer(Fm3::ModeState& state)
{
    SetText(String("networkbox_retry_message"), String("message_network_retry"));
    ShowDialog(state, String("networkbox_retry"), true);
}
