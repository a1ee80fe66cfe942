/*
 * Turns the messages collected by StateCashFinishedRace into a series of dialogs. Enter notes the
 * state it came from and how many messages it holds, then waits on page 0 with nothing shown; the
 * first Update that takes pageTimer below zero calls NextPage, which moves page on and lets
 * ShowPage build the dialog. Commands lead back to NextPage until page has reached messageCount,
 * and then the lobby follows. The messages stay in the source state and are read through mpSource
 * for each page, so they must not change while the pages run.
 */
#include "game/race/cash/StateCashFinished.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/system/System.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashStartMenu.h"

#include <utility>

using Fm3::Avatar;
using Fm3::String;

namespace CashFinishedParts
{

// Link animation 4 flips a dialog in.
constexpr int FlipIn = 4;

Fm3::GuiSystem* FinishedGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

} // namespace CashFinishedParts

using namespace CashFinishedParts;

FM3_IMPLEMENT_TYPE(StateCashFinished, "StateCashFinished", CashModeState)

StateCashFinished::StateCashFinished() : pageTimer(0.0), page(0), messageCount(0), mpSource(nullptr)
{
}

CashMode* StateCashFinished::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashFinished::Enter(Fm3::ModeState* previous)
{
    CashModeState::Enter(previous);
    CloseDialog();
    pageTimer = 0.0;
    // Entered from another state, mpSource is null and messageCount 0, so no page appears and the
    // first turn goes straight to the lobby.
    mpSource = dynamic_cast<StateCashFinishedRace*>(previous);
    messageCount = mpSource ? mpSource->messages.GetQuantity() : 0;
    page = 0;
    ShowPage(page);
}

void StateCashFinished::Leave(Fm3::ModeState* next)
{
    ClosePages();
    if (CashMode* mode = Cash(); mode && mode->GetFinishLineAd())
        mode->CloseFinishLineAd(-1);
    CloseDialog();
    CashModeState::Leave(next);
}

// The list is emptied even without a GUI system, so that no dialog pointer is kept past its page.
// ShowPage relies on this before it builds the next page.
void StateCashFinished::ClosePages()
{
    Fm3::GuiSystem* gui = FinishedGui();
    for (int i = 0; i < pageDialogs.GetQuantity(); ++i)
    {
        if (gui && pageDialogs[i])
            gui->CloseDialog(pageDialogs[i], -1);
    }
    pageDialogs.RemoveAll();
}

// With three messages, pages 1 and 2 are message boxes with messages[0] and messages[1], and page
// 3 is the result dialog with messages[2]. With one message, page 1 is already the result dialog.
void StateCashFinished::ShowPage(int k)
{
    ClosePages();
    CashMode* mode = Cash();
    Fm3::GuiSystem* gui = FinishedGui();
    if (k <= 0 || !mode || !gui)
        return;
    mode->CreateHudLayout(0, false);
    const Fm3::Array<std::u16string>* messages = mpSource ? &mpSource->messages : nullptr;
    // Here k is at least 1, so the test needs two or more messages; that implies a source state,
    // and messages cannot be null inside.
    if (k < messageCount)
    {
        gui->SetTextOverride(String("messagebox_message"), (*messages)[k - 1]);
        if (Fm3::GuiDialog* dialog = gui->CreateDialog(String("messagebox"), false, String(), FlipIn))
            pageDialogs.Append(dialog);
        return;
    }
    if (messageCount > 0 && messages && messages->GetQuantity() >= messageCount)
        gui->SetTextOverride(String("cash_result_message"), (*messages)[messageCount - 1]);
    else
    {
        gui->RemoveTextOverride(String("cash_result_message"));
        gui->SetAlias(String("cash_result_message"), String("race_result_title"));
    }
    Fm3::GuiDialog* dialog = gui->CreateDialog(String("cash_result"), false, String(), FlipIn);
    if (!dialog)
        return;
    pageDialogs.Append(dialog);
    FillResult(*mode, *dialog);
}

// Equal times put the opponent first: 61200 against 61200 gives true. An own time of 0 loses to an
// opponent time other than 0, while 0 against 0 gives false and leaves the own run on top.
bool StateCashFinished::OpponentFirst(int ownTime, int opponentTime)
{
    return opponentTime != 0 && (ownTime == 0 || ownTime >= opponentTime);
}

void StateCashFinished::FillResult(CashMode& mode, Fm3::GuiDialog& dialog)
{
    const int n = mode.checkpointDistances.GetQuantity();
    Avatar* own = mode.GetOwnSkier();
    Avatar* opponent = mode.mpOpponentAvatar;
    // The time at the last checkpoint is the finish time, and it counts only when the run has all
    // n of them: with 5 checkpoints, a run that passed 4 gets 0. The quantity test also keeps
    // index n - 1 in range.
    const int ownTime = own && n > 0 && own->GetCheckpointQuantity() >= n ? own->GetCheckpointTime(n - 1) : 0;
    const int opponentTime = opponent && n > 0 && opponent->GetRecordedCheckpointQuantity() >= n
                                 ? opponent->GetRecordedCheckpointTime(n - 1)
                                 : 0;
    std::pair<Avatar*, int> rows[2] = {{own, ownTime}, {opponent, opponentTime}};
    // Without an own skier the opponent moves up to row 0, so the blank row is the lower one.
    if (own && opponent && OpponentFirst(ownTime, opponentTime))
        std::swap(rows[0], rows[1]);
    else if (!own)
        std::swap(rows[0], rows[1]);

    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    for (int i = 0; i < 2; ++i)
    {
        // Element names end in the row index, while the rank shown is one higher: row 0 fills
        // rank0, name0 and time0 and shows 1.
        const std::string digit = std::to_string(i);
        const String rank(("rank" + digit).c_str());
        const String name(("name" + digit).c_str());
        const String time(("time" + digit).c_str());
        Avatar* racer = rows[i].first;
        if (racer)
        {
            dialog.SetElementText(rank, i == 0 ? u"1" : u"2", textType);
            dialog.SetElementText(name, CashRaceRules::PlayerName(racer), textType);
            dialog.SetElementText(time, mode.FormatTime(rows[i].second, 3), textType);
        }
        else
        {
            dialog.SetElementText(rank, std::u16string(), textType);
            dialog.SetElementText(name, std::u16string(), textType);
            dialog.SetElementText(time, std::u16string(), textType);
        }
    }
}

void StateCashFinished::NextPage()
{
    CashMode* mode = Cash();
    if (!mode)
        return;
    if (page < messageCount)
    {
        // Reached only when a further page follows page 1, so a result with a single message
        // leaves the focus avatar as it is.
        if (page == 1)
            mode->SetFocusAvatar(nullptr);
        ++page;
        ShowPage(page);
        return;
    }
    mode->SetState(&StateCashStartMenu::ClassType());
}

void StateCashFinished::Update(double frameTime)
{
    if (page != 0)
        return;
    pageTimer -= frameTime;
    if (pageTimer < 0.0)
        NextPage();
}

void StateCashFinished::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (CashRaceRules::TakeServerEvent(mode, event))
        return;
    // Escape only cuts short the wait on page 0; once a page is up, it goes on to the base class.
    if (mode && page == 0 && CashRaceRules::IsEscape(event))
    {
        NextPage();
        return;
    }
    CashModeState::OnEvent(event);
}

bool StateCashFinished::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    const String name = command ? command->GetName() : String();
    if (mode && (name == String("okay") || name == String("next")))
    {
        NextPage();
        return true;
    }
    // Unlike "okay" and "next", this skips the pages that are left.
    if (mode && name == String("game"))
    {
        mode->SetState(&StateCashStartMenu::ClassType());
        return true;
    }
    return CashModeState::OnCommand(command);
}
