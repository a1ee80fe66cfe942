/*
 * Offers training, qualifying and tournament and sends the player on to the matching state. The
 * choice is stored in the menu mode before the state changes, as other states, such as the
 * registration, look there to see which race was wanted.
 */
#include "game/app/menu/StateMenuPlay.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "game/settings/config/AppConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuPlay, "StateMenuPlay", StateMenuMode)

void StateMenuPlay::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    Fm3::GuiDialog* dialog = OpenPage("playmenu");
    Game* game = MenuMode::GetGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    int onlineModes = -1;
    // Only a configuration that really holds the value 0 makes this an offline edition; a missing
    // configuration or entry leaves the online modes on offer.
    const bool offlineEdition = config && config->GetOnlineModes(onlineModes) && onlineModes == 0;
    if (dialog)
        ShowOnlineRoads({{"qualify", ServerWatch::Server::Game, offlineEdition},
                         {"challenge", ServerWatch::Server::Game, offlineEdition}});
}

bool StateMenuPlay::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    MenuMode* menu = GetMenuMode();
    bool handled = true;
    if (menu && name == String("back"))
    {
        GoTo(StateMenuMain::ClassType());
    }
    else if (menu && name == String("training"))
    {
        menu->raceType = MenuMode::RaceTraining;
        GoTo(StateMenuTrackSelection::ClassType());
    }
    else if (menu && (name == String("qualify") || name == String("challenge")))
    {
        menu->raceType = name == String("qualify") ? MenuMode::RaceQualifying : MenuMode::RaceTournament;
        // Reads back the race type stored just above, so qualifying and tournament share one road
        // through GoOnline.
        GoOnline(menu->raceType == MenuMode::RaceQualifying ? StateMenuStartQualifying::ClassType()
                                                            : StateMenuStartTournament::ClassType());
    }
    else
    {
        handled = false;
    }
    // The base is called first on purpose: with the operands swapped, a handled command would cut
    // the expression short and never reach it.
    return StateMenuMode::OnCommand(command) || handled;
}
