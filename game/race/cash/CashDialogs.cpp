/*
 * Fills in the texts of the cash dialogs and opens and closes them through the running GUI system.
 * A state holds at most one such dialog in its slot, as opening one closes the one before. The
 * message boxes set their text first and open the dialog afterwards. Without a GUI system the text
 * calls do nothing and the slot ends up null.
 */
#include "game/race/cash/CashDialogs.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/system/System.h"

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

void CashDialogs::SetTextDirect(const String& element, const std::u16string& text)
{
    if (Fm3::GuiSystem* gui = Gui())
        gui->SetTextOverride(element, text);
}

void CashDialogs::ShowDialog(Fm3::ModeState& state, const String& name, bool modal)
{
    CloseDialog(state);
    Fm3::GuiSystem* gui = Gui();
    state.SetDialog(gui ? gui->CreateDialog(name, modal, String(), LinkAnimation) : nullptr);
}

void CashDialogs::CloseDialog(Fm3::ModeState& state)
{
    // A null dialog would close the top-most one, which is not the state's.
    Fm3::GuiElement* dialog = state.GetDialog();
    Fm3::GuiSystem* gui = Gui();
    if (dialog && gui)
        gui->CloseDialog(dialog, -1);
    // The slot is emptied even without a GUI system, so the state keeps no pointer to a dialog it
    // has given up.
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
    // The error box uses this same element, so a server message shown earlier has to give way;
    // SetText removes it.
    SetText(String("networkbox_message"), String("message_cash_connecting"));
    ShowDialog(state, String("networkbox"), true);
}

void CashDialogs::ShowRetryOffer(Fm3::ModeState& state)
{
    SetText(String("networkbox_retry_message"), String("message_network_retry"));
    ShowDialog(state, String("networkbox_retry"), true);
}
