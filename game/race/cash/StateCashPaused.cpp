/*
 * Shows the pause dialog, keeps the run time and the online time up to date and leads back into
 * play or on to the result. fromRacing, set on entry, decides whether Resume returns to
 * StateCashRacing or StateCashStarting. Enter and Leave both skip their work when the other state
 * is StateCashBadConnection, so the dialog and fromRacing last through a lost connection.
 */
#include "game/race/cash/StateCashPaused.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/widget/GuiText.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashOnlineTime.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashStarting.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashPaused, "StateCashPaused", CashModeState)

StateCashPaused::StateCashPaused() : fromRacing(0)
{
}

CashMode* StateCashPaused::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashPaused::Enter(Fm3::ModeState* previous)
{
    // Must come before fromRacing is set: the previous state is now the bad-connection one, so a
    // pause taken during the run would turn from 1 to 0 and "resume" would lead to the start.
    if (dynamic_cast<StateCashBadConnection*>(previous))
        return;
    CashModeState::Enter(previous);
    CloseDialog();
    ShowDialog(String("cash_paused"), false);
    fromRacing = dynamic_cast<StateCashRacing*>(previous) ? 1 : 0;
}

void StateCashPaused::Leave(Fm3::ModeState* next)
{
    if (dynamic_cast<StateCashBadConnection*>(next))
        return;
    CloseDialog();
    CashModeState::Leave(next);
}

void StateCashPaused::Update(double)
{
    CashMode* mode = Cash();
    if (!mode)
        return;
    Fm3::Avatar* own = mode->GetOwnSkier();
    Fm3::GuiDialog* line = mode->GetNameLine();
    if (line && own)
    {
        const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
        line->SetElementText(String("time"), mode->FormatTime(own->GetFinalTime(), 3), textType);
        line->SetElementText(String("name"), CashRaceRules::PlayerName(own), textType);
    }
    // The race itself ends only when play resumes.
    CashOnlineTime::Show(*mode, CashOnlineTime::Remaining(*mode), 1);
}

void StateCashPaused::Resume(CashMode& mode)
{
    // The pause is lifted here, before the switch, for Escape and "resume" alike.
    mode.ResumeRace();
    if (fromRacing)
        mode.SetState(&StateCashRacing::ClassType());
    else
        mode.SetState(&StateCashStarting::ClassType());
}

void StateCashPaused::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (CashRaceRules::TakeServerEvent(mode, event))
        return;
    if (mode && CashRaceRules::IsEscape(event))
    {
        Resume(*mode);
        return;
    }
    CashModeState::OnEvent(event);
}

bool StateCashPaused::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("resume"))
    {
        Resume(*mode);
        return true;
    }
    if (mode && name == String("giveup"))
    {
        // The race is not resumed first; StateCashFinishedRace reads the record as it stands.
        mode->CreateHudLayout(0, false);
        mode->SetState(&StateCashFinishedRace::ClassType());
        return true;
    }
    return CashModeState::OnCommand(command);
}
