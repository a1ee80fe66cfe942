#pragma once

#include "engine/foundation/core/String.h"
#include "engine/runtime/mode/ModeState.h"

#include <string>

class CashCommand;
class CashMode;

namespace Fm3
{
class Event;
class MmxConnection;
class Rtti;
} // namespace Fm3

// The base of the cash mode's own states: the dialog they opened last is
// the state's dialog (ModeState's), which every state opens and closes
// through these operations and closes when it is left.
class CashModeState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The element's text shows the text id in the next dialog made.
    virtual void SetText(const Fm3::String& element, const Fm3::String& textId);
    // The element's text becomes the fixed text.
    virtual void SetTextDirect(const Fm3::String& element, const std::u16string& text);
    // Closes the state's dialog, then opens name (modal when asked) with
    // link animation 4 as the state's dialog.
    virtual void ShowDialog(const Fm3::String& name, bool modal);
    // Closes the state's dialog; then the state has none.
    virtual void CloseDialog();

    // The shared boxes: the server's error message ("message_network_error"
    // when it is empty), connecting and the retry offer.
    void ShowError(const std::u16string& message);
    void ShowConnecting();
    void ShowRetryOffer();

    // The cash mode the state is registered in; null outside one.
    CashMode* GetCashMode() const;
    // The system's connection to the cash-game server; null without one.
    static Fm3::MmxConnection* GetConnection();
    // The command goes into the connection's batch and the batch is sent
    // (deleted when there is no connection).
    static void Send(CashCommand* command);
    // The mode's state of that type replaces this one.
    void GoTo(const Fm3::Rtti& type);
    // The application's menu mode becomes the active mode.
    static void BackToMenu();
    // The connection is destroyed, which sends no closed event, and the
    // menu mode comes back.
    static void DropToMenu();
    // The command of a reply event whose request is of that type; null for
    // any other event.
    static CashCommand* ReplyOf(Fm3::Event* event, const Fm3::Rtti& type);
    // A message the cash-game server pushed.
    static bool IsPush(Fm3::Event* event);
    // The end of a waiting state's event handling: a bad connection offers
    // the retry, a push is dropped, anything else goes to the mode state.
    void OnOtherEvent(Fm3::Event* event);
};
