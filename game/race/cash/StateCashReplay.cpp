#include "game/race/cash/StateCashReplay.h"

#include "game/race/cash/CashDialogs.h"

FM3_IMPLEMENT_TYPE(StateCashReplay, "StateCashReplay", StateRaceReplay)

void StateCashReplay::SetText(const Fm3::String& element, const Fm3::String& textId)
{
    CashDialogs::SetText(element, textId);
}

void StateCashReplay::SetTextDirect(const Fm3::String& element, const std::u16string& text)
{
    CashDialogs::SetTextDirect(element, text);
}

void StateCashReplay::ShowDialog(const Fm3::String& name, bool modal)
{
    CashDialogs::ShowDialog(*this, name, modal);
}

void StateCashReplay::CloseDialog()
{
    CashDialogs::CloseDialog(*this);
}
