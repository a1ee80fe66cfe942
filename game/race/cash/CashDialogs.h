#pragma once

#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{
class GuiSystem;
class ModeState;
} // namespace Fm3

// The dialog work of the cash states, kept in the state's own dialog slot
// (ModeState::GetDialog): the cash mode's states and its replay, which has
// another base, call it alike.
//
// The shared boxes: the error box ("networkbox" with the server's message,
// "message_network_error" for an empty one), the connecting box
// ("networkbox" with "message_cash_connecting") and the retry offer
// ("networkbox_retry" with "message_network_retry").
class CashDialogs
{
public:
    // The link animation every cash dialog opens with.
    static constexpr int LinkAnimation = 4;

    // The running GUI system; null without one.
    static Fm3::GuiSystem* Gui();

    // The element's text shows the text id for the next dialog made (a
    // fixed text set before for the element goes).
    static void SetText(const Fm3::String& element, const Fm3::String& textId);
    // The element's text becomes the fixed text.
    static void SetTextDirect(const Fm3::String& element, const std::u16string& text);
    // Closes the state's dialog, then opens name (modal or not) with link
    // animation 4 as its dialog (null when it cannot be made).
    static void ShowDialog(Fm3::ModeState& state, const Fm3::String& name, bool modal);
    // Closes the state's dialog with the default close animation; then it
    // has none.
    static void CloseDialog(Fm3::ModeState& state);

    static void ShowError(Fm3::ModeState& state, const std::u16string& message);
    static void ShowConnecting(Fm3::ModeState& state);
    static void ShowRetryOffer(Fm3::ModeState& state);
};
