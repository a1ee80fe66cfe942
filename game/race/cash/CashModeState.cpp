#include "game/race/cash/CashModeState.h"

#include "game/race/cash/CashDialogs.h"

FM3_IMPLEMENT_TYPE(CashModeState, "CashModeState", Fm3::ModeState)

void CashModeState::SetText(const Fm3::String& element, const Fm3::String& textId)
{
    CashDialogs::SetText(element, textId);
}

void CashModeState::SetTextDirect(const Fm3::String& element, const std::u16string& text)
{
    CashDialogs::SetTextDirect(element, text);
}

void CashModeState::ShowDialog(const Fm3::String& name, bool modal)
{
    CashDialogs::ShowDialog(*this, name, modal);
}

void CashModeState::CloseDialog()
{
    CashDialogs::CloseDialog(*this);
}

void CashModeState::ShowError(const std::u16string& message)
{
    CashDialogs::ShowError(*this, message);
}

void CashModeState::ShowConnecting()
{
    CashDialogs::ShowConnecting(*this);
}

void CashModeState::ShowRetryOffer()
{
    CashDialogs::ShowRetryOffer(*this);
}
