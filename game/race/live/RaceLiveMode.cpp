/*
 * Drives a live race from start menu to result: it sets up the race, its ads and the player's
 * skier, feeds the polled keys to that skier and books each run afterwards. Init resets the online
 * values and reads the profile's keys, InitScene fetches the ad statistics, EnterFirstState picks
 * the menu, and PushOff later turns the standing skier into a racing one. The states registered in
 * the constructor share mpOwnSkier, the credit, the online deadline and the HUD pointers kept
 * here. Most overrides add their part around the RaceMode method of the same name, and the order
 * of the two matters.
 */
#include "game/race/live/RaceLiveMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceKeys.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/StateRaceLiveDisqualified.h"
#include "game/race/live/StateRaceLiveFinished.h"
#include "game/race/live/StateRaceLiveFriend.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLivePaused.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveSendGame.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/race/live/StateRaceVideoStartMenu.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <limits>

using Fm3::Avatar;
using Fm3::Log;
using Fm3::String;

namespace LiveModeParts
{

Fm3::GuiSystem* LiveGui()
{
    // Null when there is no GUI system or it is of another type, so callers test the result before
    // they use it.
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

Fm3::Application* CurrentApplication()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? system->GetApplication() : nullptr;
}

// The clock the online deadline is measured against. It reads 0 without an application.
double ApplicationTime()
{
    Fm3::Application* application = CurrentApplication();
    return application ? application->GetTime() : 0.0;
}

// Key ids of the function keys and the modifier.
constexpr int KeyF1 = 0;
constexpr int KeyF2 = 1;
constexpr int KeyF3 = 2;
constexpr int KeyF4 = 3;
constexpr int KeyF5 = 4;
constexpr int KeyF6 = 5;
constexpr int KeyF7 = 6;
constexpr int KeyF8 = 7;
// Goes through GetScanCode in ModifierDown to ask for the held key, while the ids above are
// compared with the keyId of an event.
constexpr int KeyRightShift = 32;

// The easter egg's length.
constexpr int EasterEggLength = 6;

} // namespace LiveModeParts

using namespace LiveModeParts;

// The deadline starts at the lowest double, so HasOnlineTimeLeft says no until SetOnlineDeadline
// is called. mpAdStatistics stays null until InitScene, and mpOwnSkier until CreateOwnSkier.
RaceLiveMode::RaceLiveMode()
    : credit(0), onlineDeadline(std::numeric_limits<double>::lowest()), easterEggPosition(0),
      mpEasterEggHud(nullptr), mpOnlineTimeHud(nullptr), tournamentId(-1), mpAdStatistics(nullptr), keyCodes{},
      keyStates{}, mpOwnSkier(nullptr), easterEgg(DefaultEasterEgg)
{
    // SetState finds a state by its class type among those registered, so a new live state needs
    // its line here before anything can switch to it.
    RegisterState(new StateRaceLiveStartMenu);
    RegisterState(new StateRaceLiveFriend);
    RegisterState(new StateRaceLiveNewGame);
    RegisterState(new StateRaceLiveStarting);
    RegisterState(new StateRaceLivePaused);
    RegisterState(new StateRaceLiveRacing);
    RegisterState(new StateRaceLiveSendGame);
    RegisterState(new StateRaceLiveFinished);
    RegisterState(new StateRaceLiveDisqualified);
    RegisterState(new StateRaceLiveReplay);
    RegisterState(new StateRaceLiveGetReplay);
    RegisterState(new StateRaceVideoStartMenu);

    // The easter egg's letters may be set for the edition: six letters, kept
    // in lower case.
    Fm3::Application* application = CurrentApplication();
    Fm3::ParameterList* parameters = application ? application->GetParameters() : nullptr;
    if (parameters)
    {
        const String letters = parameters->GetValue(String("easteregg"));
        // A setting of another length or with anything but ASCII letters is ignored as a whole and
        // the default stays: "Snowy" is too short, "snow12" has digits.
        bool valid = letters.GetLength() == EasterEggLength;
        for (int i = 0; valid && i < letters.GetLength(); ++i)
        {
            const char c = letters.GetText()[i];
            valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }
        if (valid)
        {
            // One char more than the letters and zeroed, so the text is terminated. Lower case is
            // needed because CheckEasterEgg lowers each typed letter before it compares.
            char lowered[EasterEggLength + 1] = {};
            for (int i = 0; i < EasterEggLength; ++i)
            {
                const char c = letters.GetText()[i];
                lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            easterEgg = String(lowered);
        }
    }
}

RaceLiveMode::~RaceLiveMode()
{
    CloseEasterEggHud();
}

// May be called repeatedly: Deactivate, SetState and the destructor all come here, and the pointer
// is cleared even without a GUI so that no later call uses an old dialog.
void RaceLiveMode::CloseEasterEggHud()
{
    if (!mpEasterEggHud)
        return;
    if (Fm3::GuiSystem* gui = LiveGui())
        gui->CloseDialog(mpEasterEggHud, 5);
    mpEasterEggHud = nullptr;
}

void RaceLiveMode::Deactivate()
{
    CloseEasterEggHud();
    RaceMode::Deactivate();
}

bool RaceLiveMode::Init(int tournament, bool video, int track, int weatherId, int newRaceType)
{
    tournamentId = tournament;
    // A mode set up again must not inherit the online time or credit of the game before, so both
    // wait for a new SetOnlineDeadline.
    onlineDeadline = std::numeric_limits<double>::lowest();
    credit = 0;
    videoMode = video ? 1 : 0;
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    RaceKeys::ReadProfile(profile, keyCodes);
    // Clears the key states after the codes are read, since a state recorded under an old code
    // says nothing about the new one.
    ResetKeys();
    return RaceMode::Init(track, weatherId, newRaceType);
}

void RaceLiveMode::Update(double frameTime)
{
    // A long frame, such as one of 0.5 s after a stall, advances the race by 0.1 s only; the rest
    // is dropped, not caught up later.
    RaceMode::Update(std::min(frameTime, MaxFrameTime));
    Fm3::Vector3f viewPosition;
    Fm3::Pointer<Fm3::Camera> camera = GetActiveCamera(viewPosition);
    // Without an active camera there is no view to measure the ads through, and before InitScene
    // there are no ad statistics.
    if (!camera || !mpAdStatistics)
        return;
    Fm3::StatisticsSectionTimer* statistics = GetStatistics();
    if (statistics)
        statistics->BeginSection("RaceLiveMode::Update adsystem");
    mpAdStatistics->Update(camera, raceClock);
    if (statistics)
        statistics->EndSection();
}

void RaceLiveMode::InitScene()
{
    RaceMode::InitScene();
    Log::Debug("Initializing adstatistics");
    Fm3::Application* application = CurrentApplication();
    // Borrowed from the application: this class resets and refills the object but does not delete
    // it.
    mpAdStatistics = application ? application->GetAdStatistics() : nullptr;
    if (mpAdStatistics)
    {
        mpAdStatistics->SetScene(sceneRoot, Fm3::System::CurrentRenderer());
        auto* config = dynamic_cast<AppConfig*>(application->GetAppConfig());
        // Both arrays stay empty when the configuration is missing or of another type. The loops
        // below then do not run, which is why they can use config without a test.
        Fm3::Array<int> adIds;
        Fm3::Array<int> groupIds;
        if (config)
        {
            adIds = config->GetEditionAdIds();
            groupIds = config->GetAdGroupIds();
        }
        Log::Info("Found %d ad definitions in appconfig\n", adIds.GetQuantity());
        // The ads registered for an earlier race go first, or the loop would add this race's ads
        // on top of them.
        mpAdStatistics->RemoveRaceAds();
        for (int i = 0; i < adIds.GetQuantity(); ++i)
        {
            int group = 0;
            config->GetEditionAdGroup(adIds[i], group);
            float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            String texture;
            config->GetAdRect(rect, adIds[i], texture);
            mpAdStatistics->AddRaceAd(group, adIds[i], texture, rect);
        }
        for (int i = 0; i < groupIds.GetQuantity(); ++i)
        {
            String name;
            config->GetAdName(groupIds[i], name);
            mpAdStatistics->SetGroupName(groupIds[i], name);
        }
        if (Fm3::System::IsDeveloperMode())
            mpAdStatistics->CreateDebugGeometry();
    }
    // Comes last, after the debug geometry may have been made, and brings the scene's transforms
    // and bounds up to the race clock before the first frame.
    if (sceneRoot)
        sceneRoot->UpdateTransformsAndBounds(raceClock, true);
}

void RaceLiveMode::EnterFirstState()
{
    FreeAdBanners();
    if (videoMode)
        SetState(&StateRaceVideoStartMenu::ClassType());
    else
        SetState(&StateRaceLiveStartMenu::ClassType());
}

// Each change of state passes here, so an easter egg started in one state cannot run on in the
// next. The skier is touched before the base class switches, and RemoveAllAvatars keeps the
// pointer from outliving him.
void RaceLiveMode::SetState(const Fm3::Rtti* type)
{
    if (auto* skier = dynamic_cast<Fm3::Skier*>(mpOwnSkier))
    {
        skier->SetEasterEggAnimation(false);
        if (Fm3::SkierController* controller = skier->GetController())
            controller->SetAnimationBlend(0.0f);
    }
    CloseEasterEggHud();
    RaceMode::SetState(type);
}

Avatar* RaceLiveMode::CreateOwnSkier(PlayerData* playerData, int bestTime)
{
    // The credit and race type are read here, so an online game's SetOnlineDeadline has to come
    // before its skier is made.
    mpOwnSkier = CreatePlayerSkier(playerData, raceType, credit, bestTime);
    // A recorded run of this race given with the start option "pilot"
    // drives the skier in place of the keyboard.
    RaceHost* host = RaceHost::Get();
    auto* skier = dynamic_cast<Fm3::Skier*>(mpOwnSkier);
    // Asked for only when the own racer really is an Fm3::Skier, as only that type takes pilot
    // input. The run is looked up by track, weather and credit.
    const Fm3::Pointer<RaceData> pilot = host && skier ? host->GetPilotRun(trackId, weather, credit) : nullptr;
    if (pilot)
    {
        skier->SetPilotInput(pilot->mpKeyEvents);
        Fm3::Log::Info("pilot: the own skier takes the input of the recorded run of credit %d", credit);
    }
    return mpOwnSkier;
}

// The order counts: with every key reset to up, the poll right after sees a key still held from
// the start as a fresh change and hands it to the skier. A piloted skier gets nothing from that
// poll, and the state changes last, when the run is already set up.
void RaceLiveMode::PushOff()
{
    StartPhysics();
    ResetKeys();
    PollKeys();
    SetFocusAvatar(GetOwnSkier());
    cameraMode = 1;
    SetState(&StateRaceLiveRacing::ClassType());
}

bool RaceLiveMode::IsPiloted() const
{
    const auto* skier = dynamic_cast<const Fm3::Skier*>(mpOwnSkier);
    return skier && skier->IsPiloted();
}

void RaceLiveMode::StartPhysics()
{
    RaceMode::StartPhysics();
}

void RaceLiveMode::RemoveAllAvatars()
{
    // Cleared before the base class removes the racers, so nothing called on the way finds a
    // pointer to a skier already gone.
    mpOwnSkier = nullptr;
    RaceMode::RemoveAllAvatars();
}

bool RaceLiveMode::CreateHudLayout(int layout, bool withGhost)
{
    // The base layout is built first, and its answer is returned whatever happens to the online
    // time.
    const bool adsShown = RaceMode::CreateHudLayout(layout, withGhost);
    Fm3::GuiSystem* gui = LiveGui();
    if (!gui)
        return adsShown;
    // A replay shows no online time: the run it shows is not being raced.
    if (layout == 0 || layout == 1 || layout == 4 || replaying)
    {
        if (mpOnlineTimeHud && !mpOnlineTimeHud->IsHidden())
            gui->HideDialog(mpOnlineTimeHud);
    }
    else if (IsOnline() && mpOwnSkier)
    {
        // Shown only while little of the online time is left, as the racing
        // state keeps it: a new layout must not flash it up for a frame.
        ShowOnlineTimeHud(!HasOnlineTimeLeft(OnlineTimeShownBelow));
    }
    return adsShown;
}

void RaceLiveMode::ShowOnlineTimeHud(bool shown)
{
    Fm3::GuiSystem* gui = LiveGui();
    if (!gui)
        return;
    // Made only once it is to be seen: a dialog just made shows with the
    // next frame, whatever hides it before.
    if (!mpOnlineTimeHud)
    {
        if (shown)
            mpOnlineTimeHud = gui->CreateHud(String("onlinetime"), 0, 1, 0, 0.02f);
        return;
    }
    // The hidden flag is tested both ways, so calls repeated with the same value do not show or
    // hide the dialog again.
    if (shown && mpOnlineTimeHud->IsHidden())
        gui->ShowDialog(mpOnlineTimeHud);
    else if (!shown && !mpOnlineTimeHud->IsHidden())
        gui->HideDialog(mpOnlineTimeHud);
}

void RaceLiveMode::CloseHudElements()
{
    RaceMode::CloseHudElements();
    if (mpOnlineTimeHud)
    {
        if (Fm3::GuiSystem* gui = LiveGui())
            gui->CloseDialog(mpOnlineTimeHud, 0);
        // Forgotten even without a GUI; the next ShowOnlineTimeHud(true) then makes a new element.
        mpOnlineTimeHud = nullptr;
    }
}

bool RaceLiveMode::PollKeys()
{
    // Returns before the poll, so keyboard input cannot mix with the recorded run and the key
    // states stay as they were.
    if (IsPiloted())
        return false;
    return RaceKeys::Poll(*this, mpOwnSkier, keyCodes, keyStates);
}

void RaceLiveMode::ResetKeys()
{
    std::fill(std::begin(keyStates), std::end(keyStates), std::uint8_t{0});
}

// Stores a point in time, not a remainder: 900 s given at application time 50 makes the deadline
// 950, and no countdown has to be kept each frame.
void RaceLiveMode::SetOnlineDeadline(double seconds, int newCredit)
{
    credit = newCredit;
    onlineDeadline = ApplicationTime() + seconds;
}

bool RaceLiveMode::HasOnlineTimeLeft(double seconds) const
{
    // Strictly more is asked for. With a deadline of 950, a question for 660 s is answered yes at
    // time 200 (750 left) and no at 290 (exactly 660 left).
    return onlineDeadline - ApplicationTime() > seconds;
}

bool RaceLiveMode::ModifierDown()
{
    Fm3::System* system = Fm3::System::Current();
    return system && system->IsDeviceKeyDown(0, system->GetScanCode(0, KeyRightShift));
}

// Every event, a null one included, ends at RaceMode::OnEvent; the easter egg and developer keys
// only look at it on the way.
void RaceLiveMode::OnEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        // Letters count only while the skier has no physics, so keys used for steering in a run
        // cannot spell the word.
        if (mpOwnSkier && !mpOwnSkier->HasPhysics())
            CheckEasterEgg(key);
        const bool developer = Fm3::System::IsDeveloperMode();
        if (developer || Fm3::System::IsTvMode())
        {
            // TV mode alone never has the modifier: there F1 just toggles the pause and F6 just
            // slows down, without the single step or the ad display.
            const bool modifier = developer && ModifierDown();
            if (developer)
            {
                // Outside the state test below, so the skier gets the key's events in every state.
                if (mpOwnSkier)
                    mpOwnSkier->OnKeyEvent(key);
                if (key.state == 0)
                {
                    if (key.keyId == KeyF4 && !modifier && mpAdStatistics)
                        mpAdStatistics->PrintDebugOutput();
                    else if (key.keyId == KeyF4 && modifier && sceneRoot)
                        Log::Info("%s", sceneRoot->DumpTree('+', 0).GetText());
                    else if (key.keyId == KeyF5 && mpOwnSkier)
                        mpOwnSkier->BeamTo();
                    else if (key.keyId == KeyF6 && modifier && mpAdStatistics)
                        mpAdStatistics->ToggleDebugDisplay();
                }
            }
            if (key.state == 0)
                OnDeveloperKey(key, modifier);
        }
    }
    RaceMode::OnEvent(event);
}

void RaceLiveMode::OnDeveloperKey(const Fm3::KeyEvent& key, bool modifier)
{
    switch (key.keyId)
    {
    case KeyF1:
        // With the modifier the race is held and one step is requested, also when it was running
        // before.
        if (modifier)
        {
            paused = 1;
            singleStepRequest = 1;
        }
        else
        {
            paused = paused ? 0 : 1;
        }
        return;
    case KeyF2:
        guiDraw = guiDraw ? 0 : 1;
        return;
    case KeyF3:
        guiDrawHud = guiDrawHud ? 0 : 1;
        return;
    case KeyF6:
        // Together with the modifier this key has already toggled the ad display in OnEvent and
        // must not change the speed as well.
        if (modifier)
            return;
        // The index stays within -3 to 3, with 0 as normal speed; further presses at either end
        // change nothing.
        timeScaleIndex = std::max(timeScaleIndex - 1, -3);
        Log::Info("speed -");
        return;
    case KeyF7:
        timeScaleIndex = 0;
        Log::Info("speed normal");
        return;
    case KeyF8:
        timeScaleIndex = std::min(timeScaleIndex + 1, 3);
        Log::Info("speed +");
        return;
    default:
        break;
    }
    // Reached by keys without a case above, which may select a camera by their character.
    RaceKeys::SelectCamera(*this, key.character);
}

void RaceLiveMode::CheckEasterEgg(const Fm3::KeyEvent& key)
{
    if (key.state != 0 || !mpOwnSkier)
        return;
    char16_t c = key.character;
    if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c - u'A' + u'a');
    // Anything but a letter resets the count. This is also what arms the word again after it has
    // fired, because the position then stays at the full length.
    if (c < u'a' || c > u'z')
    {
        easterEggPosition = 0;
        return;
    }
    if (easterEggPosition >= easterEgg.GetLength())
        return; // fired already; only another character starts over
    // The letter that breaks the word is not tried as a new first letter: after "pl", a typed "p"
    // leaves the position at 0, and the word has to begin with the next key.
    if (static_cast<char16_t>(easterEgg.GetText()[easterEggPosition]) != c)
    {
        easterEggPosition = 0;
        return;
    }
    ++easterEggPosition;
    if (easterEggPosition < easterEgg.GetLength())
        return;
    Log::Info("******* TRIGGER EASTEREGG *************");
    if (auto* skier = dynamic_cast<Fm3::Skier*>(mpOwnSkier))
        skier->SetEasterEggAnimation(true);
    Fm3::GuiSystem* gui = LiveGui();
    std::u16string text;
    // The animation is already running here; without a GUI or a text for the message only the
    // monologue is left out.
    if (!gui || !gui->GetText(text, String("message_easteregg")) || text.empty())
        return;
    // Set before the HUD is made, so the monologue opens with this text.
    gui->SetTextOverride(String("easteregg_monolog_message"), text);
    // The word can be typed again while the last monologue is still up; that one is closed so its
    // pointer is not lost.
    if (mpEasterEggHud)
        gui->CloseDialog(mpEasterEggHud, -1);
    mpEasterEggHud = gui->CreateHud(String("easteregg_monolog"), 4, 1, 2, 0.18f);
}

void RaceLiveMode::StoreTrainingBest()
{
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    RaceData* run = mpOwnSkier ? mpOwnSkier->GetRecord() : nullptr;
    if (!profile || !run)
        return;
    String stored;
    int storedCount = 0;
    int storedLast = 0;
    if (ProfileConfig::GetTrainingRace(profile, trackId, weather, stored))
    {
        Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(stored);
        // A stored run that cannot be decoded or has no checkpoints counts as none, so the new run
        // replaces it.
        if (decoded && decoded->mCheckpointTimes.GetQuantity() > 0)
        {
            storedCount = decoded->mCheckpointTimes.GetQuantity();
            storedLast = decoded->mCheckpointTimes[storedCount - 1];
        }
    }
    const int count = run->mCheckpointTimes.GetQuantity();
    const int last = count > 0 ? run->mCheckpointTimes[count - 1] : 0;
    // With 5 checkpoints and a last time of 61000 stored, a run with 6 wins at any time, one with
    // 5 wins at 60500 but not at 61000, and one with 4 loses.
    if (!(count > storedCount || storedCount < 1 || (count == storedCount && last < storedLast)))
        return;
    String text;
    // A failed encoding returns before the profile is touched, so the old best stays.
    if (!RaceDataText::Encode(text, run))
        return;
    ProfileConfig::SetTrainingRace(profile, trackId, weather, text);
    if (ProfileConfig* profiles = host->GetProfileConfig())
        profiles->Save();
}

void RaceLiveMode::LoadTrainingGhost()
{
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    if (!profile)
        return;
    // When the player's own ghost is switched off, the profile named in his settings takes over
    // for the lookup below. If no profile has that name, no ghost is added.
    if (!ProfileConfig::GetShowOwnGhost(profile))
    {
        ProfileConfig* profiles = host->GetProfileConfig();
        profile = profiles ? profiles->Find(ProfileConfig::GetGhostProfileName(profile)) : nullptr;
        if (!profile)
            return;
    }
    String stored;
    if (!ProfileConfig::GetTrainingRace(profile, trackId, weather, stored))
        return;
    Fm3::Pointer<RaceData> ghost = RaceDataText::Decode(stored);
    if (!ghost)
    {
        Log::Error("invalid training racedata, trackId=%i", trackId);
        return;
    }
    AddGhost(ghost, false);
}

void RaceLiveMode::AddPlayStatistics(RaceData* raceData)
{
    RaceHost* host = RaceHost::Get();
    if (!raceData || !host)
        return;
    Fm3::OfflineStatRecord record;
    record.trackId = trackId;
    // Tournament runs alone carry the tournament's id; training and qualification runs are
    // recorded with -1.
    record.tournamentId = raceType == Tournament ? tournamentId : -1;
    record.weatherId = raceData->mWeatherId;
    record.mode = raceType == Training ? 1 : 0;
    record.time = raceData->mFinalTime;
    record.meters = raceData->mDistance;
    record.starts = 1;
    // Each run adds one start, but only a finished one adds a finish, so a disqualified run shows
    // as the difference between the two.
    record.finishes = raceData->mStatus == RaceData::Finished ? 1 : 0;
    record.laps = 1;
    host->AddPlayStatistics(record);
}

void RaceLiveMode::StoreAdStatistics(int key)
{
    const auto milliseconds = static_cast<long long>(ApplicationTime() * 1000.0);
    RaceHost* host = RaceHost::Get();
    // The millisecond clock serves as the draw: 12340 is kept, 12345 is not.
    if (milliseconds % 10 == 0 && IsOnline() && host && mpAdStatistics)
        host->StoreAdStatistics(mpAdStatistics, trackId, key != 0);
    // Outside the condition above, so the counters start afresh after offline runs and after those
    // not drawn too.
    if (mpAdStatistics)
        mpAdStatistics->Reset();
}

// For example 60, 50, 30 with carve changed is 40 too many: grip, the larger of the others, drops
// to 10 and the sum is 100.
void RaceLiveMode::BalanceSkiValues(int& carve, int& grip, int& speed, int changedIndex)
{
    int* values[3] = {&carve, &grip, &speed};
    for (int* value : values)
        *value = std::clamp(*value, 0, 100);
    const int excess = carve + grip + speed - 100;
    if (excess <= 0)
        return;
    // Brings any index into 0..2, negative ones too: -1 becomes 2 and 3 becomes 0.
    const int changed = ((changedIndex % 3) + 3) % 3;
    int* next = values[(changed + 1) % 3];
    int* after = values[(changed + 2) % 3];
    int* larger = *after > *next ? after : next;
    int* other = larger == next ? after : next;
    if (*larger >= excess)
    {
        *larger -= excess;
        return;
    }
    // For 100, 20, 10 with carve changed the excess is 30: grip gives its 20 and speed the
    // remaining 10. As the changed value is at most 100, the third can always cover the rest.
    const int remainder = excess - *larger;
    *larger = 0;
    *other = std::max(*other - remainder, 0);
}
