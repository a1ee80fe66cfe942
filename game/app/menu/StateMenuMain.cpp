/*
 * Opens the top menu page and turns its commands into state changes, a training race or the end of
 * the game. Entering puts the choices kept in MenuMode back to their defaults, sets the text
 * aliases, opens the page and then applies what depends on it: the TV mark, the cash game button,
 * the server roads and a waiting message. A command writes its choice into MenuMode before it asks
 * for the next state, so that the choice is in place when that state takes over.
 */
#include "game/app/menu/StateMenuMain.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuCredits.h"
#include "game/app/menu/StateMenuExit.h"
#include "game/app/menu/StateMenuHelp.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/race/cash/ExitUrl.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuMain, "StateMenuMain", StateMenuMode)

namespace MainMenuParts
{

// The web site's address as the link gives it: "[gameserver]" in it stands
// for the game server the game plays against ("host:port"), whose site page
// the demo edition links to; without one there is no site.
std::u16string SiteAddress(std::u16string href)
{
    // Only the first token is replaced. With host "alpha" and port 8080, "[gameserver]/site"
    // becomes "alpha:8080/site"; an address without the token comes back unchanged, whether or not
    // there is a client.
    const std::u16string token = u"[gameserver]";
    const std::size_t at = href.find(token);
    if (at == std::u16string::npos)
        return href;
    Fm3::System* system = Fm3::System::Current();
    auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
    // An empty host or a port of 0 or below counts as no server; the empty result then reaches
    // ExitUrl::Quit as the address.
    if (!client || client->GetServerHost().GetLength() == 0 || client->GetServerPort() <= 0)
        return std::u16string();
    const std::string server =
        std::string(client->GetServerHost().GetText()) + ":" + std::to_string(client->GetServerPort());
    return href.replace(at, token.size(), std::u16string(server.begin(), server.end()));
}

// The edition plays only training, started at once from "play".
bool IsTrainingOnly()
{
    Game* game = MenuMode::GetGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    int onlineModes = 0;
    // The value is compared only after GetOnlineModes has succeeded; without a game or a
    // configuration the answer is false and "play" leads to the play menu.
    return config && config->GetOnlineModes(onlineModes) && onlineModes == 2;
}

} // namespace MainMenuParts

void StateMenuMain::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    tvFlag = Fm3::System::IsTvMode();
    MenuMode* menu = GetMenuMode();
    if (menu)
    {
        // Both banners are closed before they are opened, so that entering again does not build on
        // what an earlier state left open.
        menu->CloseTopBanners();
        menu->CloseSkierBanner();
        menu->OpenSkierBanner();
        menu->OpenTopBanners();
        menu->videoFlag = false;
        menu->raceType = MenuMode::RaceTraining;
    }
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return;
    // The aliases are set before OpenPage, so that they are in place when the page is created.
    gui->SetAlias(String("mainmenu_zenit3_website"), String("mainmenu_website"));
    gui->SetAlias(String("mainmenu_zenit3_website_href"), String("mainmenu_website_href"));
    if (MainMenuParts::IsTrainingOnly())
        gui->SetAlias(String("mainmenu_zenit3_play"), String("playmenu_training"));
    Fm3::GuiDialog* dialog = OpenPage("mainmenu");
    if (!dialog)
        return;
    if (tvFlag)
        MarkTvMode();
    Profile* profile = GetActiveProfile();
    if (profile && ProfileConfig::GetUnderaged(profile) != 0)
        dialog->SetElementHidden(String("cashgame"), true, Fm3::GuiButton::ClassType());
    // The cash game plays over the multiplexer, the race video's runs come
    // from the game server.
    ShowOnlineRoads({{"cashgame", ServerWatch::Server::Mux}, {"video", ServerWatch::Server::Game}});
    // What a race that could not start left to say (the box closes itself).
    Game* game = MenuMode::GetGame();
    // The message is taken last so that its box opens over the page. The early returns above leave
    // it with the game for a later entry.
    const String message = game ? game->TakeMenuMessage() : String();
    if (message.GetLength() > 0)
    {
        Fm3::Log::Info("main menu shows the message %s", message.GetText());
        ShowMessageBox(message.GetText());
    }
}

void StateMenuMain::Update(double frameTime)
{
    StateMenuMode::Update(frameTime);
    // tvFlag lets the mark through once per entry: Enter sets it from the mode at that moment, and
    // here it turns true with the first mark. It never goes back to false while the page is open.
    if (!tvFlag && Fm3::System::IsTvMode())
    {
        MarkTvMode();
        tvFlag = true;
    }
}

void StateMenuMain::MarkTvMode()
{
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    auto* label =
        dialog ? dynamic_cast<Fm3::GuiText*>(dialog->FindElement(String("version"), Fm3::GuiText::ClassType()))
               : nullptr;
    // The suffix is added to whatever the label shows, so a second call on the same page would
    // give "tvtv"; the callers guard against that with tvFlag.
    if (label)
        label->SetText(label->GetText() + u"tv", true);
}

bool StateMenuMain::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    MenuMode* menu = GetMenuMode();
    if (!menu)
        return StateMenuMode::OnCommand(command);
    if (name == String("play"))
    {
        Game* game = MenuMode::GetGame();
        // A training-only edition starts the race without passing through StateMenuPlay.
        if (game && MainMenuParts::IsTrainingOnly())
        {
            game->StartTrainingRace(18, 3);
        }
        else
        {
            menu->optionsFlag = false;
            GoTo(StateMenuPlay::ClassType());
        }
    }
    else if (name == String("cashgame"))
    {
        // Enter resets raceType to training, so the cash choice lasts only until the main menu is
        // entered again. The target is the login itself, which is why no verified login is asked
        // for; the update check still comes first.
        menu->raceType = MenuMode::RaceCash;
        GoOnline(StateMenuLogin::ClassType(), false);
    }
    else if (name == String("options"))
    {
        menu->optionsFlag = true;
        GoTo(StateMenuOptions::ClassType());
    }
    else if (name == String("exit"))
    {
        GoTo(StateMenuExit::ClassType());
    }
    else if (name == String("website"))
    {
        auto* link = dynamic_cast<Fm3::GuiAHref*>(command);
        ExitUrl::Quit(link ? MainMenuParts::SiteAddress(link->GetHref()) : std::u16string(), "MenuMode Website");
    }
    else if (name == String("help"))
    {
        GoTo(StateMenuHelp::ClassType());
    }
    else if (name == String("credits"))
    {
        GoTo(StateMenuCredits::ClassType());
    }
    else if (name == String("video"))
    {
        // Set before GoOnline because an unverified profile is sent to the login instead of the
        // track selection, and the flag has to survive that detour.
        menu->videoFlag = true;
        GoOnline(StateMenuTrackSelectionVideo::ClassType());
    }
    else
    {
        return StateMenuMode::OnCommand(command);
    }
    return true;
}
