#include "game/app/menu/MenuMode.h"

#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/StateMenuCredits.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuExit.h"
#include "game/app/menu/StateMenuHelp.h"
#include "game/app/menu/StateMenuLoading.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuOptionsControl.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuOptionsSound.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuProfileLogin.h"
#include "game/app/menu/StateMenuRegistration.h"
#include "game/app/menu/StateMenuStartCash.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/app/menu/StateMenuUpdater.h"

MenuMode::MenuMode()
    : raceType(RaceTraining), videoFlag(false), optionsFlag(false), mpTopBanner(nullptr), mpBottomBanner(nullptr),
      mpSkierBanner(nullptr), activationCount(0), uploadedRecords(1, 1)
{
    RegisterState(new StateMenuLoading);
    RegisterState(new StateMenuMain);
    RegisterState(new StateMenuCredits);
    RegisterState(new StateMenuHelp);
    RegisterState(new StateMenuOptions);
    RegisterState(new StateMenuOptionsProfiles);
    RegisterState(new StateMenuOptionsSound);
    RegisterState(new StateMenuOptionsControl);
    RegisterState(new StateMenuOptionsPlayer);
    RegisterState(new StateMenuPlay);
    RegisterState(new StateMenuTrackSelection);
    RegisterState(new StateMenuStartQualifying);
    RegisterState(new StateMenuStartTournament);
    RegisterState(new StateMenuStartCash);
    RegisterState(new StateMenuRegistration);
    RegisterState(new StateMenuEditData);
    RegisterState(new StateMenuUpdater);
    RegisterState(new StateMenuLogin);
    RegisterState(new StateMenuProfileLogin);
    RegisterState(new StateMenuTrackSelectionVideo);
    RegisterState(new StateMenuExit);
}

MenuMode::~MenuMode() = default;

Game* MenuMode::GetGame()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
}

MenuMode* MenuMode::Get()
{
    Game* game = GetGame();
    return game ? dynamic_cast<MenuMode*>(game->GetMenuMode()) : nullptr;
}

void MenuMode::Update(double frameTime)
{
    Mode::Update(frameTime);
}

void MenuMode::Draw()
{
}

void MenuMode::OnEvent(Fm3::Event* event)
{
    if (OnStatisticsReply(event))
        return;
    Mode::OnEvent(event);
}

void MenuMode::OnCommand(Fm3::GuiElement* command)
{
    Mode::OnCommand(command);
}

void MenuMode::Activate()
{
    ++activationCount;
    SetState(&StateMenuLoading::ClassType());
}

void MenuMode::Deactivate()
{
    Mode::Deactivate();
}

void MenuMode::OpenTopBanners()
{
}

void MenuMode::OpenSkierBanner()
{
}

void MenuMode::CloseTopBanners()
{
}

void MenuMode::CloseSkierBanner()
{
}

void MenuMode::SendOfflineStatistics()
{
}

bool MenuMode::OnStatisticsReply(Fm3::Event*)
{
    return false;
}
