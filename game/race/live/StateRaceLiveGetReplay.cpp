/*
 * Requests one ghost run from the server and hands it to the replay state. Enter builds the
 * command from the active profile's ghost settings and the mode's race. OnEvent lets the mode
 * recognise the reply and passes it to AcceptAnswer, which decodes the run, checks it and only
 * then replaces the queued ghosts. When a box is shown instead, the state stays current and
 * OnCommand waits for the box's buttons.
 */
#include "game/race/live/StateRaceLiveGetReplay.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/RaceData.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveGetReplay, "StateRaceLiveGetReplay", Fm3::ModeState)

namespace LiveGetReplayParts
{

// The box of the state in place of its dialog, saying message.
void ShowBox(RaceLiveMode& mode, Fm3::ModeState* state, const char* message)
{
    // The box takes its text through this alias, so the alias is set before the box is opened.
    if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        gui->SetAlias(String("networkbox_message"), String(message));
    mode.ShowReplyBox(state, String("networkbox"));
}

} // namespace LiveGetReplayParts

void StateRaceLiveGetReplay::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    // Without a host there is no active profile, and the settings are then asked for with a null
    // profile.
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const int ghostMode = ProfileConfig::GetGhostMode(profile);
    const std::u16string ghostParameter = ProfileConfig::GetGhostParameter(profile);
    Fm3::NetworkCommand command;
    // A tournament ghost is requested by tournament id, any other by track and weather.
    if (mode->raceType == RaceLiveMode::Tournament)
        Fm3::BuildGetGhostCommandForTournament(command, ghostMode, ghostParameter, mode->tournamentId);
    else
        Fm3::BuildGetGhostCommand(command, ghostMode, ghostParameter, mode->trackId, mode->weather);
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->AddCommand(command);
    // True means the request is on its way and OnEvent will take the reply; otherwise the box
    // below is the only way on.
    if (mode->SendRequest(this, std::move(request), String("message_newgame")))
        return;
    LiveGetReplayParts::ShowBox(*mode, this, "message_network_error");
}

void StateRaceLiveGetReplay::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (mode && mode->HandleReply(this, event,
                                  [this, mode](Fm3::NetworkRequest& request) { return AcceptAnswer(*mode, request); }))
        return;
    ModeState::OnEvent(event);
}

bool StateRaceLiveGetReplay::OnCommand(Fm3::GuiElement* command)
{
    Fm3::Mode* mode = GetMode();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("cancel"))
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        // Setting the state's own class enters it again, so Enter reads the ghost settings anew
        // and sends a new request.
        mode->SetState(&StateRaceLiveGetReplay::ClassType());
        return true;
    }
    return ModeState::OnCommand(command);
}

bool StateRaceLiveGetReplay::AcceptAnswer(RaceLiveMode& mode, Fm3::NetworkRequest& request)
{
    std::u16string raceData;
    std::u16string ghostName;
    Fm3::Array<Fm3::GhostListEntry> rows;
    // Leaves before anything in the mode has been touched.
    if (!Fm3::ParseGetGhostResponse(raceData, request.FindCommand(String("getghost")), ghostName, rows))
        return false;
    String text;
    Fm3::Pointer<RaceData> ghost;
    // Decode works on narrow text, so the received wide text must convert first. Empty data or a
    // failed conversion leaves the ghost null, which the next check treats like a run that does
    // not decode.
    if (!raceData.empty() && Fm3::WideToAsciiString(text, raceData))
        ghost = RaceDataText::Decode(text);
    // The null test must stand first, since the race type is read through the pointer.
    if (!ghost || ghost->mRaceType != mode.raceType)
    {
        LiveGetReplayParts::ShowBox(mode, this, "message_noghost");
        return true;
    }
    // The old ghosts are dropped only now that a usable run is at hand, so an answer ending in
    // "message_noghost" leaves the queue and the rows as they were.
    mode.ClearGhosts();
    mode.AddGhost(ghost, false);
    mode.ghostRows = rows;
    mode.SetState(&StateRaceLiveReplay::ClassType());
    return true;
}
