/*
 * Runs the front end between races, combining banners, menu music, the menu states and the upload
 * of offline statistics. Activation opens the banners and enters the loading state; deactivation
 * closes the banners before the base mode is deactivated. An upload is remembered in
 * pendingStatistics, and each event is first compared with that request before the base mode
 * passes it on. The game, GUI, session and network client are looked up anew at each use and may
 * be null, in which case that step is skipped.
 */
#include "game/app/menu/MenuMode.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/services/sound/Channel2d.h"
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
#include "game/settings/profile/GameProfile.h"
#include "game/settings/profile/ProfileConfig.h"

using Fm3::String;

namespace MenuModeParts
{

// Yields null when there is no GUI system or when it is of another class, so callers test the
// result before using it.
Fm3::GuiSystem* MenuGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// Dialog placement: 0 at the left or top, 1 centred, 2 at the right or
// bottom.
constexpr int PlaceStart = 0;
constexpr int PlaceCentre = 1;
constexpr int PlaceEnd = 2;
// Banners open without a link animation and close without one.
constexpr int NoAnimation = 0;

// Takes the field itself by reference, because the open methods decide by that field whether a
// banner has to be created.
void CloseBanner(Fm3::GuiHUD*& banner)
{
    if (!banner)
        return;
    // The pointer is cleared even when no GUI is left to close the dialog, so the mode does not
    // keep a handle to a banner it has given up.
    Fm3::GuiSystem* gui = MenuGui();
    if (gui)
        gui->CloseDialog(banner, NoAnimation);
    banner = nullptr;
}

// Whether the profile holds play or advertising statistics to upload.
bool HasStoredStatistics(Profile* profile)
{
    // A null profile counts as having nothing stored. SendOfflineStatistics relies on this and
    // makes no separate test for a missing game, profile list or profile.
    if (!profile)
        return false;
    // Play statistics exist on GameProfile alone, while advertising statistics belong to the base
    // Profile. A profile of another kind can therefore still cause an upload through its
    // advertising records.
    auto* game = dynamic_cast<GameProfile*>(profile);
    return (game && game->GetPlayStatistics().GetQuantity() > 0) ||
           profile->GetAdStatistics().GetQuantity() > 0;
}

} // namespace MenuModeParts

using namespace MenuModeParts;

MenuMode::MenuMode()
    : raceType(RaceTraining), videoFlag(false), optionsFlag(false), mpTopBanner(nullptr),
      mpBottomBanner(nullptr), mpSkierBanner(nullptr), activationCount(0), uploadedRecords(1, 1)
{
    // States are later selected by their class type, as Activate does with StateMenuLoading, so a
    // new menu page has to be registered here before SetState can be expected to reach it.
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

// Null also when the game's menu mode is of another class, or when no Game is running.
MenuMode* MenuMode::Get()
{
    Game* game = GetGame();
    return game ? dynamic_cast<MenuMode*>(game->GetMenuMode()) : nullptr;
}

void MenuMode::Update(double frameTime)
{
    // The menus are where the online roads are chosen: the servers' watch
    // steps while they are shown.
    Game* game = GetGame();
    if (ServerWatch* watch = game ? game->GetServerWatch() : nullptr)
        watch->Update(frameTime);
    Mode::Update(frameTime);
}

void MenuMode::Draw()
{
    // The background has to be drawn first, since the GUI is painted over it; in the opposite
    // order it would cover the dialogs.
    Game* game = GetGame();
    Fm3::LoadingScreen* background = game ? game->GetLoadingScreen(String()) : nullptr;
    if (background)
        background->Draw();
    Fm3::GuiSystem* gui = MenuGui();
    if (gui)
        gui->Draw();
}

void MenuMode::OnEvent(Fm3::Event* event)
{
    // A reply taken here ends the handling, so the active state never sees the answer to an upload
    // it did not start.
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
    // Counted before the test below: the first activation makes it 1 and sends nothing, the second
    // makes it 2 and uploads.
    ++activationCount;
    // The first activation follows the start-up, which has nothing stored
    // from this run yet.
    if (activationCount > 1)
        SendOfflineStatistics();
    OpenTopBanners();
    OpenSkierBanner();
    SetState(&StateMenuLoading::ClassType());
    Game* game = GetGame();
    // Without a game the banners have been requested and the state is set already; just the music
    // is left out.
    if (!game)
        return;
    game->StartMenuMusic();
    if (Fm3::Channel2d* music = game->GetMenuMusic())
        music->request = Fm3::Channel::RequestPlay;
}

void MenuMode::Deactivate()
{
    // The banners belong to the mode and not to a state, so leaving the states would not close
    // them.
    CloseTopBanners();
    CloseSkierBanner();
    Mode::Deactivate();
    Game* game = GetGame();
    if (Fm3::Channel2d* music = game ? game->GetMenuMusic() : nullptr)
        music->request = Fm3::Channel::RequestStop;
}

void MenuMode::OpenTopBanners()
{
    Fm3::GuiSystem* gui = MenuGui();
    if (!gui)
        return;
    // The two banners are tested separately: if one is open and the other is not, just the missing
    // one is created.
    if (!mpTopBanner)
        mpTopBanner = gui->CreateHud(String("ad_menuback_top"), NoAnimation, PlaceCentre, PlaceCentre, 0.0f);
    if (!mpBottomBanner)
        mpBottomBanner =
            gui->CreateHud(String("ad_menuback_bottom"), NoAnimation, PlaceCentre, PlaceCentre, 0.0f);
}

void MenuMode::OpenSkierBanner()
{
    Fm3::GuiSystem* gui = MenuGui();
    if (gui && !mpSkierBanner)
        mpSkierBanner = gui->CreateHud(String("ad_menuback_skier"), NoAnimation, PlaceStart, PlaceEnd, 0.0f);
}

void MenuMode::CloseTopBanners()
{
    CloseBanner(mpTopBanner);
    CloseBanner(mpBottomBanner);
}

void MenuMode::CloseSkierBanner()
{
    CloseBanner(mpSkierBanner);
}

Fm3::GameSession* MenuMode::SetSessionLogin(Profile* profile, const String& legacyDigest)
{
    Game* game = GetGame();
    Fm3::GameSession* session = game ? game->GetGameSession() : nullptr;
    if (!session)
        return nullptr;
    String digest;
    String storedLegacy;
    // Both stored digests are read, but the legacy one is dropped here: the session gets the
    // legacyDigest argument, so the caller decides which one is sent.
    ProfileConfig::GetPasswords(profile, digest, storedLegacy);
    String hash;
    game->GetVersionHash(hash);
    Fm3::ParameterList* options = game->GetParameters();
    // Without a parameter list the edition and language are passed as empty strings and the login
    // is still set.
    session->SetLogin(options ? options->GetValue(String("edition")) : String(),
                      options ? options->GetValue(String("language")) : String(),
                      ProfileConfig::GetNickname(profile), digest, legacyDigest, hash);
    return session;
}

void MenuMode::SendOfflineStatistics()
{
    Game* game = GetGame();
    ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    Profile* profile = profiles ? profiles->Find(profiles->GetActiveProfileName()) : nullptr;
    // Past this test the profile is not null, and so neither are the game and the profile list it
    // was found through. The code below uses them unchecked for that reason.
    if (!HasStoredStatistics(profile))
        return;
    auto request = std::make_shared<Fm3::NetworkRequest>();
    // A registered profile sends through the logged-in session, any other one directly through the
    // network client. The two ways also differ in who clears the stored records after success.
    if (ProfileConfig::GetRegistered(profile) != 0)
    {
        // The session adds the stored statistics to the batch and clears
        // them once the server has read them.
        String digest;
        String legacyDigest;
        ProfileConfig::GetPasswords(profile, digest, legacyDigest);
        Fm3::GameSession* session = SetSessionLogin(profile, legacyDigest);
        if (!session)
            return;
        session->Send(request, this, nullptr);
    }
    else
    {
        Fm3::System* system = Fm3::System::Current();
        auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
        if (!client)
            return;
        // The list filled here is kept until the reply, because ClearUploadedStatistics needs it
        // to know which records went out with this request.
        game->AddOfflineStatistics(request.get(), uploadedRecords);
        client->Send(request.get(), this, nullptr);
    }
    // Reached only after a send; the early returns leave the previous value in place. A newer
    // upload replaces an older one, whose reply then no longer matches and goes to the states.
    pendingStatistics = std::move(request);
}

bool MenuMode::OnStatisticsReply(Fm3::Event* event)
{
    if (!pendingStatistics || !event || !event->IsKindOf(Fm3::NetworkEvent::ClassType()))
        return false;
    const auto& reply = static_cast<const Fm3::NetworkEvent&>(*event);
    // Replies are matched by the request's address, so network events for requests started
    // elsewhere pass through untouched.
    if (reply.mpRequest != pendingStatistics.get())
        return false;
    // The session reply is a special network event with its own result code. A plain network reply
    // has none and counts as 0, leaving its request status to decide.
    const bool session = event->IsKindOf(Fm3::SessionEvent::ClassType());
    const int code = session ? static_cast<const Fm3::SessionEvent&>(*event).result : 0;
    const int status = pendingStatistics->GetStatus();
    // The session's code is examined before the request status, so a refused session is logged
    // with its own message even if the transfer itself succeeded. A code other than 0 also proves
    // that the event is a SessionEvent, which makes the cast below valid.
    if (code != 0)
    {
        std::string message;
        Fm3::WideToUtf8(message, static_cast<const Fm3::SessionEvent&>(*event).message);
        Fm3::Log::CategoryError(Fm3::NetworkLogCategory,
                                "sending offline stats failed: session error (%d) %s", code, message.c_str());
    }
    else if (status != Fm3::NetworkRequest::StatusOk)
        Fm3::Log::CategoryError(Fm3::NetworkLogCategory, "sending offline stats failed: request error %d.",
                                status);
    else if (!session)
    {
        // Clearing happens after a successful plain request. For a session reply nothing is
        // cleared here, since the session does that itself.
        if (Game* game = GetGame())
            game->ClearUploadedStatistics(uploadedRecords);
    }
    // Every record is reset as it goes.
    uploadedRecords.RemoveAll();
    // Success and failure both end the pending upload. After a failure the profile's records are
    // not cleared here, and a later activation looks for stored statistics again.
    pendingStatistics.reset();
    return true;
}

void MenuMode::SetState(const Fm3::Rtti* type)
{
    // A null type is not logged but is still handed to the base.
    if (type)
        Fm3::Log::Debug("menu state %s", type->GetName());
    Fm3::Mode::SetState(type);
}
