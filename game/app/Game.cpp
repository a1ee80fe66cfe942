/*
 * Implements the application object that ties the engine to the game's modes, profiles,
 * configuration and servers. PreStartup reads the configuration and the profiles that later steps
 * need, Startup picks the servers and makes the session and the splash and menu modes, and
 * PostStartup chooses the first mode and the active profile. The calls that start a race or
 * another play mode fill a RaceModeRequest and end in StartRaceMode, which replaces the current
 * race mode. Many getters read the configuration or the active profile and have a fallback when it
 * is absent. OnExit saves settings and profiles, and the destructor frees the modes and documents.
 */
#include "game/app/Game.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlValues.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/ServerErrors.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/platform/launcher/SettingsWindow.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/platform/system/WinSystem.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/runtime/system/DisplayMode.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/runtime/system/XmlLoading.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundRenderer.h"
#include "game/app/GameEndpoints.h"
#include "game/app/GetSceneCommand.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "game/physics/record/RaceData.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/config/ReplacementRule.h"
#include "game/settings/stats/AdStatisticsData.h"
#include "game/settings/profile/GameProfile.h"
#include "game/settings/profile/ProfileConfigStore.h"
#include "game/settings/profile/ProfileStore.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <tinyxml.h>

namespace
{

// The game whose avatar settings the skiers read.
Game* avatarGame = nullptr;

// Converts the Game pointer to its AvatarSettings base. A null pointer stays null, so the result
// is null once the destructor has cleared avatarGame.
AvatarSettings* CurrentAvatarSettings()
{
    return avatarGame;
}

// The same object seen through its RaceHost base; both accessors read avatarGame, so they change
// together.
RaceHost* CurrentRaceHost()
{
    return avatarGame;
}

// OnEvent compares this with the event's key id directly, while the shift key below is first
// turned into a scan code to ask whether it is held.
constexpr int F9KeyId = 8;
constexpr int RightShiftKey = 32;

// The first layout definition: the first element inside the top node.
TiXmlElement* LayoutRoot(TiXmlDocument* document)
{
    // The result is null for a missing document, for one without a top node and for a top node
    // without children; CreateGuiSystem treats that as a layout without screens.
    TiXmlElement* top = document ? document->FirstChildElement() : nullptr;
    return top ? top->FirstChildElement() : nullptr;
}

// The value as the settings offer it: the largest listed value not above it
// (the smallest listed one when all are above it), or the value itself when
// the configuration lists none for the option.
int OfferedValue(Fm3::SystemConfig* config, const char* id, int value)
{
    const Fm3::Array<Fm3::String> listed = config->GetOptionValues(Fm3::String(id));
    bool found = false;
    int below = 0;
    int smallest = 0;
    for (int i = 0; i < listed.GetQuantity(); ++i)
    {
        const int candidate = Fm3::ParseXmlInt(listed[i].GetText());
        if (i == 0 || candidate < smallest)
            smallest = candidate;
        // The found flag lets the first fitting value in whatever its size, so a list with
        // negative numbers works although below starts at 0.
        if (candidate <= value && (!found || candidate > below))
        {
            below = candidate;
            found = true;
        }
    }
    if (listed.GetQuantity() == 0)
        return value;
    // With 500, 1000 and 2000 listed, 1500 becomes 1000, 3000 becomes 2000, and 300, which is
    // below them all, becomes 500.
    return found ? below : smallest;
}

// Rounds each option to an offered value before selecting it, since SetQualitySettings stores what
// it is given without comparing it with the lists. The loaded and extra fields are not written.
void WriteGraphicsOptions(Fm3::SystemConfig* config, const Game::GraphicsOptions& options)
{
    config->SetSelectedOptionInt(Fm3::String("scenery"), OfferedValue(config, "scenery", options.scenery));
    config->SetSelectedOptionInt(Fm3::String("particles"), OfferedValue(config, "particles", options.particles));
    config->SetSelectedOptionInt(Fm3::String("shadow"), OfferedValue(config, "shadow", options.shadow));
    config->SetSelectedOptionInt(Fm3::String("viewdist"), OfferedValue(config, "viewdist", options.viewdist));
}

void FailStart(const char* text)
{
    // The text goes in as an argument and not as the format, because it can hold file names or
    // parse errors with a percent sign in them.
    Fm3::Log::Error("%s", text);
    Fm3::ReportStartupFailure("%s", text);
}

} // namespace

// The game built last becomes the one that the two accessors return.
Game::Game() : mpParts(std::make_unique<GameParts>()), mpServerWatch(std::make_unique<ServerWatch>())
{
    avatarGame = this;
    AvatarSettings::RegisterAccessor(&CurrentAvatarSettings);
    RaceHost::RegisterAccessor(&CurrentRaceHost);
}

Game::~Game()
{
    // A run saves its profiles as it ends (OnExit); a game that never ran
    // saves them here.
    if (mpProfiles && !savedAtExit)
        mpProfiles->Save();
    // Unregisters only when no later Game has taken over, so destroying an older one leaves the
    // accessors of the newer one working.
    if (avatarGame == this)
    {
        avatarGame = nullptr;
        AvatarSettings::RegisterAccessor(nullptr);
        RaceHost::RegisterAccessor(nullptr);
    }
    // The screens are freed during the walk and the map is emptied afterwards, so the walk does
    // not run over entries that are being removed.
    Fm3::String pictureName;
    for (Fm3::LoadingScreen** screen = mLoadingScreens.GetFirst(&pictureName); screen;
         screen = mLoadingScreens.GetNext(&pictureName))
        delete *screen;
    mLoadingScreens.RemoveAll();
    // The modes are the game's: none stays active once they are gone.
    SetMode(nullptr);
    // Members that were not made yet are null, and deleting null does nothing, so a game whose
    // start ended early can take the same path.
    delete mpSplashMode;
    delete mpMenuMode;
    delete mpRaceMode;
    delete mpProfiles;
    delete mpSession;
    delete mpGuiDocument;
    delete mpTextDocument;
    delete mpGetSceneCommand;
}

// An unchecked cast, which relies on mpAppConfig holding the AppConfig that PreStartup makes. It
// is null before that, which is why the callers test the result.
AppConfig* Game::GetGameConfig() const
{
    return static_cast<AppConfig*>(mpAppConfig);
}

bool Game::GetVideoFiles(Fm3::String& intro, Fm3::String& outro, Fm3::String& music)
{
    AppConfig* config = GetGameConfig();
    return config && config->GetVideoFiles(intro, outro, music);
}

// Fills a local Track first, so the caller's one is left untouched on failure. The index is the
// place of the id in the configured list: with ids 4, 18 and 7, track 18 gets index 1.
bool Game::GetTrack(int trackId, Track& track)
{
    AppConfig* config = GetGameConfig();
    Track read;
    if (!config || !config->GetTrack(trackId, read.name, read.qualifyArea, read.tournamentArea,
                                     read.startPosition, read.checkpoints, read.benchmarkPosition))
        return false;
    const Fm3::Array<int> ids = config->GetTrackIds();
    // Relies on a new Track having a negative index. The first match ends the loop, and an id
    // missing from the list leaves the index negative.
    for (int i = 0; i < ids.GetQuantity() && read.index < 0; ++i)
        if (ids[i] == trackId)
            read.index = i;
    track = read;
    return true;
}

// An unknown id gives an empty name, which GetEcoSystems and GetMusicFile take to mean that there
// is no such track.
Fm3::String Game::TrackName(int trackId)
{
    Track track;
    return GetTrack(trackId, track) ? track.name : Fm3::String();
}

// Adds to files without clearing it and without looking for duplicates: two systems that use the
// same model put it in twice.
void Game::GetEcoModelFiles(int trackId, Fm3::Array<Fm3::String>& files)
{
    // The models of exactly the eco systems the scene set-up will build.
    std::vector<EcoSystemSetting> systems;
    GetEcoSystems(trackId, systems);
    for (const EcoSystemSetting& system : systems)
        files.Append(system.modelFile);
}

// Appends to systems, so a caller that wants only this track's entries passes an empty vector. An
// element that cannot be read is skipped and the others still count.
void Game::GetEcoSystems(int trackId, std::vector<EcoSystemSetting>& systems)
{
    AppConfig* config = GetGameConfig();
    const Fm3::String trackName = TrackName(trackId);
    if (!config || trackName.GetLength() == 0)
        return;
    const Fm3::Array<TiXmlElement*> elements = config->GetEcoSystems(GetEditionName(), trackName);
    for (int i = 0; i < elements.GetQuantity(); ++i)
    {
        EcoSystemSetting setting;
        // Only receives the value that ReadEcoSystem delivers; it is not passed on in the setting.
        float instanceArea = 0.0f;
        if (!config->ReadEcoSystem(elements[i], &setting.id, &setting.type, &setting.minCount,
                                   &setting.maxCount, &instanceArea, &setting.modelFile, &setting.map,
                                   &setting.mapMesh, &setting.attachGroup))
            continue;
        // A child other than "group" is reported; the groups still count.
        Fm3::Array<TiXmlElement*> groups;
        config->GetEcoGroups(elements[i], groups);
        // The groups are pointers into the configuration's XML tree, not copies, so a setting must
        // not be used after that tree is deleted.
        for (int g = 0; g < groups.GetQuantity(); ++g)
            setting.groups.push_back(groups[g]);
        systems.push_back(setting);
    }
}

// Looks for an entry under the track's own name and then for the shared entry "race"; the result
// is empty when neither is found.
Fm3::String Game::GetMusicFile(int trackId)
{
    AppConfig* config = GetGameConfig();
    if (!config)
        return Fm3::String();
    const Fm3::String trackName = TrackName(trackId);
    Fm3::String file;
    if (trackName.GetLength() > 0 && config->GetMusicFile(file, trackName))
        return file;
    // Clears anything the failed lookup may have written before the fallback is tried.
    file = Fm3::String();
    return config->GetMusicFile(file, Fm3::String("race")) ? file : Fm3::String();
}

// Returns a pointer to the stored member, not a copy, so its text can change when a later call
// asks for another edition. Null means that there is no configuration or that the read failed.
const Fm3::String* Game::GetFlagSource(const Fm3::String& edition)
{
    AppConfig* config = GetGameConfig();
    if (!config)
        return nullptr;
    // Only a picture that was read is kept: a failed read is tried (and
    // logged) again.
    if (config != mFlagSourceOf || edition != mFlagEdition)
    {
        // Read into a local string, so that a failure leaves the stored picture and the edition it
        // belongs to matching each other.
        Fm3::String source;
        if (!config->GetFlagSource(edition, source))
            return nullptr;
        mFlagSourceOf = config;
        mFlagEdition = edition;
        mFlagSource = std::move(source);
    }
    return &mFlagSource;
}

Fm3::String Game::GetSoundFile()
{
    AppConfig* config = GetGameConfig();
    Fm3::String file;
    return config && config->GetSoundFile(file) ? file : Fm3::String();
}

Fm3::String Game::GetEditionName()
{
    AppConfig* config = GetGameConfig();
    Fm3::String name;
    bool online = false;
    Fm3::String menuBackground;
    Fm3::String flagSource;
    // An attribute problem of the edition is logged; its id stays usable.
    if (config)
        config->GetEdition(name, online, menuBackground, flagSource);
    return name;
}

// The snowfall flag picks the configuration's entry by its name, "snowy" or "sunny". The colour is
// meaningful only when the result is true.
bool Game::GetSkierShadowColor(int trackId, bool snowfall, Fm3::ColorRGBA& color)
{
    AppConfig* config = GetGameConfig();
    return config && config->GetSkierShadowColor(trackId, Fm3::String(snowfall ? "snowy" : "sunny"), color);
}

// The texture rules work on the renderer's texture manager and not on the scene, so the textures
// to change must already be there. The uv rules search for meshes below the given node.
void Game::ApplySceneReplacements(Fm3::Node* scene, int weather, const Fm3::String& trackName)
{
    const Fm3::String edition = GetEditionName();
    ApplyTextureReplacements(weather, edition, trackName);
    ApplyUvReplacements(weather, edition, trackName, scene);
}

// Zero or a negative distance counts as not set, and the RaceHost default is used instead.
float Game::GetViewDistanceMetres()
{
    if (mGraphicsOptions.viewdist <= 0)
        return RaceHost::GetViewDistanceMetres();
    return static_cast<float>(mGraphicsOptions.viewdist);
}

// This and the similar getters below ask for the active profile's name on each call, so after a
// switch of profile the next call gives the new profile's value. Without a profile store they use
// the RaceHost default.
float Game::GetMusicVolume()
{
    return mpProfiles ? mpProfiles->GetMusicVolume(mpProfiles->GetActiveProfileName())
                      : RaceHost::GetMusicVolume();
}

float Game::GetAvatarVolume()
{
    return mpProfiles ? mpProfiles->GetAvatarVolume(mpProfiles->GetActiveProfileName())
                      : RaceHost::GetAvatarVolume();
}

int Game::GetHint()
{
    return mpProfiles ? mpProfiles->GetHint(mpProfiles->GetActiveProfileName()) : RaceHost::GetHint();
}

// Hands the value to the store without asking it to save; without a store the value is dropped.
void Game::SetHint(int hint)
{
    if (mpProfiles)
        mpProfiles->SetHint(mpProfiles->GetActiveProfileName(), hint);
}

int Game::GetKeyCamera()
{
    return mpProfiles ? mpProfiles->GetKey(mpProfiles->GetActiveProfileName(), ProfileStore::KeyCamera)
                      : RaceHost::GetKeyCamera();
}

int Game::GetVideoFocus()
{
    return mpProfiles ? mpProfiles->GetVideoFocus(mpProfiles->GetActiveProfileName())
                      : RaceHost::GetVideoFocus();
}

void Game::SetVideoFocus(int focus)
{
    if (mpProfiles)
        mpProfiles->SetVideoFocus(mpProfiles->GetActiveProfileName(), focus);
}

int Game::GetVideoCamera()
{
    return mpProfiles ? mpProfiles->GetVideoCamera(mpProfiles->GetActiveProfileName())
                      : RaceHost::GetVideoCamera();
}

bool Game::GetShowGhosts()
{
    return mpProfiles ? mpProfiles->GetShowGhosts(mpProfiles->GetActiveProfileName())
                      : RaceHost::GetShowGhosts();
}

// Null also when the store is not a ProfileConfigStore. A null mpProfiles passes through the cast
// as null.
ProfileConfig* Game::GetProfileConfig()
{
    auto* store = dynamic_cast<ProfileConfigStore*>(mpProfiles);
    return store ? &store->GetProfiles() : nullptr;
}

// Null without a profile list, so the callers test the result before they touch statistics.
Profile* Game::GetActiveProfile()
{
    ProfileConfig* profiles = GetProfileConfig();
    return profiles ? profiles->Find(profiles->GetActiveProfileName()) : nullptr;
}

Fm3::NetworkSession* Game::GetSession()
{
    return mpSession;
}

// Adds one command per stored race record and one for the ad data, and returns the number of
// commands: 3 records plus ad data give 4, and 0 means that nothing was added. The copies put into
// uploaded tell ClearUploadedStatistics later which records went out.
int Game::AddOfflineStatistics(Fm3::NetworkRequest* request, Fm3::Array<Fm3::OfflineStatRecord>& uploaded)
{
    // A request that already carries either command is left alone, so a second call for the same
    // request does not send the figures twice. The uploaded list is not touched either, as it may
    // still describe that request.
    if (!request || !request->FindCommand(Fm3::String("stats_player")).IsSame(Fm3::NetworkCommand::GetEmpty()) ||
        !request->FindCommand(Fm3::String("stats_ads")).IsSame(Fm3::NetworkCommand::GetEmpty()))
        return 0;
    auto* profile = dynamic_cast<GameProfile*>(GetActiveProfile());
    if (!profile)
        return 0;
    // The list describes the request in flight: an earlier one that was
    // given up or replaced never cleared its copies.
    uploaded.RemoveAll();
    Fm3::System* system = Fm3::System::Current();
    const Fm3::String installation = system ? system->GetInstallationId() : Fm3::String();
    const Fm3::String edition = mpParameters ? mpParameters->GetValue(Fm3::String("edition")) : Fm3::String();
    int added = 0;
    const Fm3::Array<Fm3::OfflineStatRecord>& records = profile->GetPlayStatistics();
    for (int i = 0; i < records.GetQuantity(); ++i)
    {
        const Fm3::OfflineStatRecord& record = records[i];
        uploaded.Append(record);
        // The AddParameter calls name no command, so they have to follow the NewCommand they
        // belong to.
        request->NewCommand(Fm3::String("stats_player"));
        // A negative tournament id means no tournament, and the parameter is left out; an id of 0
        // is sent.
        if (record.tournamentId >= 0)
            request->AddParameterInt(Fm3::String("tournamentid"), record.tournamentId);
        request->AddParameterInt(Fm3::String("track"), record.trackId);
        request->AddParameterInt(Fm3::String("weather"), record.weatherId);
        request->AddParameterInt(Fm3::String("overalltime_ms"), record.time);
        request->AddParameterInt(Fm3::String("cnt_m"), record.meters);
        request->AddParameterInt(Fm3::String("cnt_race_starts"), record.starts);
        request->AddParameterInt(Fm3::String("cnt_race_finished"), record.finishes);
        request->AddParameterInt(Fm3::String("cnt_rounds"), record.laps);
        request->AddParameterInt(Fm3::String("mode"), record.mode);
        request->AddParameterString(Fm3::String("id_installation"), installation);
        request->AddParameterString(Fm3::String("edition"), edition);
        ++added;
    }
    // Done before the ad data is encoded. ClearUploadedStatistics makes the matching call,
    // ClearSentAdStatistics.
    profile->MarkAdStatisticsSent();
    if (profile->GetAdStatistics().GetQuantity() > 0)
    {
        request->NewCommand(Fm3::String("stats_ads"));
        request->AddParameterString(Fm3::String("data"), AdStatisticsData::Encode(profile->GetAdStatistics()));
        request->AddParameterString(Fm3::String("edition"), edition);
        ++added;
    }
    return added;
}

// To be called once the request that AddOfflineStatistics filled has gone through, since it drops
// the records from the active profile. The store is saved at once, so that the next start does not
// load and send them again. The list is emptied even when the active profile is no GameProfile.
void Game::ClearUploadedStatistics(Fm3::Array<Fm3::OfflineStatRecord>& uploaded)
{
    if (auto* profile = dynamic_cast<GameProfile*>(GetActiveProfile()))
    {
        profile->RemoveUploadedPlayStatistics(uploaded);
        profile->ClearSentAdStatistics();
    }
    uploaded.RemoveAll();
    if (mpProfiles)
        mpProfiles->Save();
}

void Game::AddPlayStatistics(const Fm3::OfflineStatRecord& record)
{
    auto* profile = dynamic_cast<GameProfile*>(GetActiveProfile());
    if (!profile)
        return;
    profile->AddPlayStatistics(record);
    // No test of mpProfiles is needed: GetActiveProfile finds a profile only by way of the store.
    mpProfiles->Save();
}

// Unlike AddPlayStatistics, this does not save the store itself.
void Game::StoreAdStatistics(AdStatistics* statistics, int trackId, bool replay)
{
    if (Profile* profile = GetActiveProfile())
        profile->StoreAdStatistics(statistics, trackId, replay);
}

// The base step comes first because mpParameters is used without a test right after it. Then
// follow the configuration, the profiles and the optional pilot file. After the base step, the
// failures that end the start report their reason through FailStart.
bool Game::PreStartup(Fm3::CommandLine& commandLine)
{
    if (!Application::PreStartup(commandLine))
        return false;
    const Fm3::String edition = mpParameters->GetValue(Fm3::String("edition"));

    // Before the system runs, through a file access of the same search paths.
    Fm3::System* system = Fm3::System::Current();
    // Takes the file access of the current system when it has one, and otherwise makes one from
    // the command line.
    Fm3::Pointer<Fm3::FileIO> fileIO = system && system->GetFileIO()
                                           ? Fm3::Pointer<Fm3::FileIO>(system->GetFileIO())
                                           : Fm3::WinSystem::CreateFileIO(commandLine);
    // The loader's reason names the file that was refused (an include past
    // the document's budget, a parse error, a request to end).
    std::string problem;
    TiXmlDocument* document = Fm3::LoadXmlDocument(Fm3::String("AppConfig.xml"), fileIO.Get(), this, &problem);
    if (!document)
    {
        const std::string reason =
            "could not load application configuration" + (problem.empty() ? std::string() : ": " + problem);
        FailStart(reason.c_str());
        return false;
    }
    delete mpAppConfig;
    auto* config = new AppConfig(document);
    mpAppConfig = config;
    if (!config->SetAppContext(mpParameters))
        Fm3::Log::Error("Game::PreStartup() mpAppConfig->SetAppContext() failed");

    if (edition.GetLength() == 0)
    {
        FailStart("invalid edition");
        return false;
    }

    Fm3::String module;
    // Walks through repeated module options: each call continues from the position the last one
    // returned, and a result of 0 or less ends the search. The first VIDEO stops it early.
    for (int position = commandLine.GetString("module", module); position > 0;
         position = commandLine.GetString("module", module, position))
    {
        if (module == Fm3::String("VIDEO"))
        {
            mpParameters->Set(Fm3::String("videomodus"), Fm3::String("VIDEO"));
            break;
        }
    }

    // A damaged file is moved aside by the loader before anything is saved
    // over it; the list then starts empty.
    const Fm3::String profileFile("ProfileConfig.xml");
    TiXmlDocument* profiles = Fm3::LoadPlainXmlDocument(profileFile);
    // An empty document will do here, because Startup adds a first profile when the store holds
    // none.
    if (!profiles)
        profiles = Fm3::CreateXmlDocument(profileFile);
    if (!profiles)
    {
        FailStart("could not load profile configuration");
        return false;
    }
    delete mpProfiles;
    mpProfiles = mpParts->CreateProfileStore();
    if (!mpProfiles || !mpProfiles->Load(profiles))
    {
        // Without a store nothing has taken the document over, so it is freed here; after a failed
        // Load it is left to the store.
        if (!mpProfiles)
            delete profiles;
        FailStart("could not load profile configuration");
        return false;
    }

    // Set to false before the lookup, so that without the option the value is false and not left
    // from an earlier call. The same holds for mWindowless.
    mHqVideo = false;
    commandLine.GetFlag("hqvideo", mHqVideo);
    mWindowless = false;
    commandLine.GetFlag("null", mWindowless);
    // The pilot's runs are read and decoded here, once: a race start only
    // looks its run up.
    Fm3::String pilotFile;
    commandLine.GetString("pilot", pilotFile);
    mPilotFile = Fm3::String();
    mPilotRuns.reset();
    if (pilotFile.GetLength() > 0)
    {
        // Read into a local object, so mPilotRuns and mPilotFile are set only after the whole read
        // has succeeded. A pilot file that cannot be read ends the start.
        auto runs = std::make_unique<PilotRuns>();
        std::string reason;
        if (!runs->Read(pilotFile.GetText(), reason))
        {
            FailStart(reason.c_str());
            return false;
        }
        Fm3::Log::Info("pilot: runs read from %s: %d", pilotFile.GetText(), runs->GetCount());
        mPilotFile = pilotFile;
        mPilotRuns = std::move(runs);
    }
    return true;
}

// Null when no pilot file was given and also when the file holds no matching run; only the second
// case is logged.
Fm3::Pointer<RaceData> Game::GetPilotRun(int trackId, int weather, int credit)
{
    if (!mPilotRuns)
        return nullptr;
    Fm3::Pointer<RaceData> run = mPilotRuns->Find(trackId, weather, credit);
    if (!run)
        Fm3::Log::Info("pilot: no run of track %d, weather %d and credit %d in %s", trackId, weather, credit,
                       mPilotFile.GetText());
    return run;
}

// False both when the option is absent and when its text cannot be split; the callers then use a
// built-in server. The host is written only on success, while port is handed to Split directly.
bool Game::EndpointOption(Fm3::CommandLine& commandLine, const char* option, Fm3::String& host, int& port)
{
    Fm3::String text;
    if (!commandLine.GetString(option, text))
        return false;
    std::string name;
    if (!GameEndpoints::Split(text.GetText(), name, port))
    {
        Fm3::Log::Error("option -%s: '%s' is no host:port", option, text.GetText());
        return false;
    }
    host = Fm3::String(name.c_str());
    Fm3::Log::Info("option -%s: %s:%d", option, name.c_str(), port);
    return true;
}

// Needs the profiles from PreStartup and comes after CreateGuiSystem, whose failure it reads from
// mGuiFailed. The splash and menu modes are only made here; PostStartup makes a mode active.
bool Game::Startup(Fm3::CommandLine& commandLine)
{
    Fm3::System* system = Fm3::System::Current();
    // The cash server's pushes become the cash modes' events.
    Fm3::GameConnection::SetPushEventMakers(&CashPushEventUpdate::Create, &CashPushEventGameAvailable::Create);
    // The GUI's start failed and said why.
    if (!mpProfiles || mGuiFailed)
        return false;

    mpProfiles->GetActiveProfileName();
    // An empty list gets one profile, named with the GUI's text for a player, or else the word
    // Player, and a 1 at the end, such as Player1.
    if (mpProfiles->GetCount() == 0)
    {
        Fm3::String name("Player");
        std::u16string text;
        Fm3::GuiSystemInterface* gui = system ? system->GetGuiSystem() : nullptr;
        Fm3::String converted;
        // Both steps have to work: a text that is missing or cannot be converted leaves the name
        // Player.
        if (gui && gui->GetText(text, Fm3::String("dialog_player")) &&
            Fm3::WideToAsciiString(converted, text))
            name = converted;
        name = name + Fm3::String("1");
        mpProfiles->SetActiveProfileName(name);
        mpProfiles->Add(name);
    }

    Fm3::SystemConfig* config = GetSystemConfig();
    if (system && config)
    {
        // 640 by 480 stays in force when the resolution does not split into exactly two parts. The
        // text 1024x768 gives 1024 and 768.
        Fm3::DisplayMode mode;
        mode.width = 640;
        mode.height = 480;
        Fm3::Array<Fm3::String> parts;
        Fm3::SplitString(parts, config->GetSelectedOptionString(Fm3::String("resolution")), 'x', true, '"');
        if (parts.GetQuantity() == 2)
        {
            mode.width = std::atoi(parts[0].GetText());
            mode.height = std::atoi(parts[1].GetText());
        }
        const int depth = config->GetSelectedOptionInt(Fm3::String("colordepth"));
        // A negative number is taken as no selection: the depth becomes 16 here, and the refresh
        // rate becomes 60 below.
        mode.colorDepth = depth < 0 ? 16 : depth;
        mode.fullscreen =
            config->GetSelectedOptionString(Fm3::String("fullscreen")) == Fm3::String("on") ? 1 : 0;
        const int refresh = config->GetSelectedOptionInt(Fm3::String("refresh"));
        mode.refreshRate = refresh < 0 ? 60 : refresh;
        Fm3::RendererSettings settings;
        settings.value[1] = 3;
        settings.value[2] = 1;
        settings.value[3] = 1;
        system->SetDisplaySettings(mode, settings);
    }

    delete mpGetSceneCommand;
    mpGetSceneCommand = new GetSceneCommand();

    auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
    Fm3::String host;
    int port = 0;
    // A valid option on the command line wins over the test and live servers. The client is null
    // when the request channel is absent or of another type, and then no server is set.
    if (client && EndpointOption(commandLine, GameEndpoints::GameServerOption, host, port))
        client->SetServer(host, port, Fm3::String(GameEndpoints::ServerPath));
    else if (client)
    {
        if (Fm3::System::IsTestServer())
            client->SetServer(Fm3::String(GameEndpoints::TestServerHost()), GameEndpoints::TestServerPort,
                              Fm3::String(GameEndpoints::ServerPath));
        else
            client->SetServer(Fm3::String(GameEndpoints::LiveServerHost()), GameEndpoints::LiveServerPort,
                              Fm3::String(GameEndpoints::ServerPath));
    }
    // Cleared first, because an empty host is how SetMuxServer and WatchServers know that no
    // usable option was given.
    mMuxHost = Fm3::String();
    mMuxPort = 0;
    EndpointOption(commandLine, GameEndpoints::MuxServerOption, mMuxHost, mMuxPort);
    SetMuxServer();
    mMuxAlternation = 0;
    // Comes after the calls of SetServer, since it reads the host and port to watch back from the
    // client.
    WatchServers();

    delete mpSession;
    mpSession = new Fm3::GameSession(client, this);
    delete mpSplashMode;
    mpSplashMode = mpParts->CreateSplashMode();
    delete mpMenuMode;
    mpMenuMode = mpParts->CreateMenuMode();
    return true;
}

// The first mode is set before the avatar settings, the version hash and the graphics options are
// read, so code that runs as the mode becomes active must not depend on them. Failures in the
// later steps still end the start.
bool Game::PostStartup(Fm3::CommandLine& commandLine)
{
    if (!Application::PostStartup(commandLine))
    {
        Fm3::Log::Error("Game::PostStartup() Application::PostStartup failed");
        return false;
    }
    LoadLoadingScreen(Fm3::String());

    Fm3::String initialMode;
    commandLine.GetString("initialmode", initialMode);
    if (initialMode == Fm3::String("menumode"))
    {
        SetMode(mpMenuMode);
    }
    else if (initialMode == Fm3::String("splashmode"))
    {
        SetMode(mpSplashMode);
    }
    else if (initialMode == Fm3::String("validationmode"))
    {
        int track = 0;
        int weather = 0;
        // A value of -1 stands for no tournament, which StartValidationMode turns into race type
        // 1.
        int tournament = -1;
        int armed = 1;
        if (!commandLine.GetInteger("trackid", track) || !commandLine.GetInteger("weatherid", weather))
        {
            FailStart("can not open validation mode, missing parameter trackid/weatherid");
            return false;
        }
        commandLine.GetInteger("tournamentid", tournament);
        commandLine.GetInteger("armed", armed);
        // Armed is the default and holds only for the number 1; both 0 and 2 switch it off.
        StartValidationMode(track, weather, tournament, armed == 1);
    }
    else if (initialMode == Fm3::String("tvmode"))
    {
        int track = 0;
        int tournament = -1;
        if (!commandLine.GetInteger("trackid", track))
        {
            FailStart("can not open tvmode, missing parameter trackid");
            return false;
        }
        commandLine.GetInteger("tournamentid", tournament);
        StartTvMode(track, tournament);
    }
    else if (initialMode == Fm3::String("racemode"))
    {
        // Both options have defaults here, so unlike the validation mode this one does not fail
        // without them.
        int track = 18;
        int weather = 3;
        commandLine.GetInteger("trackid", track);
        commandLine.GetInteger("weatherid", weather);
        StartTrainingRace(track, weather);
    }
    else if (initialMode == Fm3::String("cashmode"))
    {
        StartCashMode();
    }
    else if (initialMode == Fm3::String("cashvalidationmode"))
    {
        StartCashValidationMode();
    }
    else if (initialMode == Fm3::String("benchmarkmode"))
    {
        int fps = 30;
        commandLine.GetInteger("fps", fps);
        StartBenchmarkMode(fps);
    }
    else if (initialMode.GetLength() > 0)
    {
        Fm3::Log::Info("unknown initial mode '%s', starting the splash", initialMode.GetText());
    }
    // Catches three cases: no mode was named, the name is unknown, or StartRaceMode could not make
    // or initialise the race mode.
    if (!GetMode())
        SetMode(mpSplashMode);

    AppConfig* config = GetGameConfig();
    if (!config || !config->GetAvatar(mDressCount, mDressName, mSkiCount, mSkiName, mShirtName, mHelmetName))
    {
        FailStart("missing or incomplete <avatar> in <edition>");
        return false;
    }

    // A file whose active profile is gone (removed by hand, or written by
    // an older game) starts on its first profile rather than not at all.
    const Fm3::String active = mpProfiles->GetActiveProfileName();
    // Called even for the profile that is already active, because SetActiveProfile also sets the
    // master volume to the profile's own.
    if (!SetActiveProfile(active))
    {
        const Fm3::String first = mpProfiles->GetFirstProfileName();
        Fm3::Log::Error("the active profile '%s' does not exist, starting on the first profile '%s'",
                        active.GetText(), first.GetText());
        if (!SetActiveProfile(first))
        {
            FailStart("ProfileConfig.xml names no profile to start on");
            return false;
        }
    }

    Fm3::System* system = Fm3::System::Current();
    Fm3::Watchdog* watchdog = system ? system->GetWatchdog() : nullptr;
    mVersionHash = watchdog ? watchdog->GetParameter(Fm3::String("versionhash")) : Fm3::String();
    if (mVersionHash.GetLength() > 0)
        Fm3::Log::Info("got versionhash: %s", mVersionHash.GetText());
    else
        Fm3::Log::Info("got no versionhash");

    // A start that ends before this point leaves the options unread, and SaveGraphicsOptions then
    // keeps the stored ones.
    LoadGraphicsOptions();
    return true;
}

Fm3::Launcher* Game::CreateLauncher(Fm3::CommandLine& commandLine)
{
    return new Fm3::SettingsWindow(&commandLine);
}

// A null result does not by itself end the start; Startup goes by mGuiFailed. That flag is set for
// a layout that cannot be used, unless the game runs without a window.
Fm3::GuiSystemInterface* Game::CreateGuiSystem(Fm3::FileIO* fileIO)
{
    // Without a GUI system to make, the layout is not read.
    Fm3::GuiSystemInterface* gui = mpParts->CreateGuiSystem(fileIO);
    if (!gui)
        return nullptr;
    // Without its screens the window would stay blank: the start ends,
    // naming the file.
    std::string problem;
    TiXmlDocument* document = Fm3::LoadXmlDocument(Fm3::String("gui/gui.xml"), fileIO, this, &problem);
    if (!document || !LayoutRoot(document))
    {
        // Needed when the loader left no reason, as for a document that loads but holds no
        // screens.
        if (problem.empty())
            problem = "could not load 'gui/gui.xml'" + std::string(document ? ": it holds no screens" : "");
        // A run without a window shows no screens: it goes on without them.
        if (mWindowless)
            Fm3::Log::Error("running without screens: %s", problem.c_str());
        else
            FailStart(("cannot start the screens: " + problem).c_str());
        mGuiFailed = !mWindowless;
        delete document;
        delete gui;
        return nullptr;
    }
    // The GUI system is handed elements inside the document, so the document has to outlive it: on
    // failure the GUI system is deleted first, and on success the document is kept in
    // mpGuiDocument.
    if (!gui->Initialize(LayoutRoot(document), mpAppConfig))
    {
        Fm3::Log::Error("could not init GuiSystem");
        delete gui;
        delete document;
        return nullptr;
    }
    // The former document is freed only at this point, so a failed attempt leaves it in place.
    delete mpGuiDocument;
    mpGuiDocument = document;
    return gui;
}

// The text table is made from an element inside the document, which is therefore kept as a member
// after the call. A failed load returns null and keeps the former document.
Fm3::TextTableInterface* Game::LoadTexts(Fm3::FileIO* fileIO)
{
    TiXmlDocument* document = Fm3::LoadXmlDocument(Fm3::String("strings.xml"), fileIO, this);
    if (!document)
        return nullptr;
    delete mpTextDocument;
    mpTextDocument = document;
    return mpParts->CreateTextTable(document->FirstChildElement(),
                                    mpParameters->GetValue(Fm3::String("edition")),
                                    mpParameters->GetValue(Fm3::String("language")));
}

Fm3::MmxConnectionInterface* Game::CreateConnection()
{
    return new Fm3::GameConnection();
}

// Does nothing when the system's connection is missing or is no MmxConnection. A host from the
// command line wins over the built-in endpoint. Both Startup and ResetMuxServer come through here,
// so they agree on the choice.
void Game::SetMuxServer()
{
    Fm3::System* system = Fm3::System::Current();
    auto* connection = system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
    if (connection && mMuxHost.GetLength() > 0)
        connection->SetServer(mMuxHost, mMuxPort, GameEndpoints::MuxServerIndex);
    else if (connection)
        connection->SetServer(Fm3::String(GameEndpoints::MuxServerHost()), GameEndpoints::MuxServerPort,
                              GameEndpoints::MuxServerIndex);
}

// Gives the game server and the mux server an endpoint each, or an empty host with port 0 where
// there is nothing to watch. The choice of the mux endpoint follows the same rule as SetMuxServer.
void Game::WatchServers()
{
    Fm3::System* system = Fm3::System::Current();
    auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr;
    // An edition without online modes asks no server.
    AppConfig* config = GetGameConfig();
    int onlineModes = -1;
    // Offline takes a setting that was read and is 0; one that cannot be read counts as online.
    const bool offline = config && config->GetOnlineModes(onlineModes) && onlineModes == 0;
    if (client && !offline)
        mpServerWatch->SetEndpoint(ServerWatch::Server::Game, client->GetServerHost().GetText(),
                                   client->GetServerPort());
    else
        mpServerWatch->SetEndpoint(ServerWatch::Server::Game, std::string(), 0);
    if (mMuxHost.GetLength() > 0 && !offline)
        mpServerWatch->SetEndpoint(ServerWatch::Server::Mux, mMuxHost.GetText(), mMuxPort);
    else if (!offline)
        mpServerWatch->SetEndpoint(ServerWatch::Server::Mux, GameEndpoints::MuxServerHost(),
                                   GameEndpoints::MuxServerPort);
    else
        mpServerWatch->SetEndpoint(ServerWatch::Server::Mux, std::string(), 0);
}

void Game::ResetMuxServer()
{
    // The counter runs 0, 1, 0, 1: from 1 it steps to 2, which is above 1, and goes back to 0.
    if (++mMuxAlternation > 1)
        mMuxAlternation = 0;
    // The same endpoint whatever the counter.
    SetMuxServer();
}

// Returning by value copies the text before the local string goes away; GetVersionHash returns a
// reference to that very string.
Fm3::String Game::GetLoginVersionHash()
{
    Fm3::String hash;
    return GetVersionHash(hash);
}

// The order of preference is the fixed hash in developer or TV mode, then the hash from the
// watchdog, then the start parameter. The result refers to the caller's own string, so it lives
// only as long as that does.
const Fm3::String& Game::GetVersionHash(Fm3::String& hash)
{
    if (Fm3::System::IsDeveloperMode() || Fm3::System::IsTvMode())
        hash = Fm3::String(Fm3::DeveloperVersionHash);
    else if (mVersionHash.GetLength() > 0)
        hash = mVersionHash;
    else
        hash = mpParameters->GetValue(Fm3::String("versionhash"));
    return hash;
}

// Builds the screen, has its texture loaded and waits until the task manager is idle before
// storing it, so GetLoadingScreen does not hand out a screen that is still being prepared. The
// caller is blocked meanwhile.
void Game::LoadLoadingScreen(const Fm3::String& pictureName)
{
    // The empty name is the menu background's: a screen loaded again
    // replaces the one it had.
    const Fm3::String picture = pictureName.GetLength() > 0 ? pictureName : MenuBackground(true);
    if (Fm3::LoadingScreen** loaded = mLoadingScreens.Find(picture))
    {
        // A pointer obtained from GetLoadingScreen for this picture is invalid from here on, so
        // callers must not keep one across a reload.
        delete *loaded;
        mLoadingScreens.Remove(picture);
    }

    Fm3::System* system = Fm3::System::Current();
    auto* background = new Fm3::SlicedFileImageDefinition(
        picture, Fm3::String(), system ? system->GetWidth() : 0, system ? system->GetHeight() : 0);
    auto* screen = new Fm3::LoadingScreen(background, Fm3::String("loading"), Fm3::String("gui"), 1.0f);
    Fm3::Renderer* renderer = system ? system->GetRenderer() : nullptr;
    screen->Prepare(renderer);
    if (renderer && renderer->GetTextureManager())
        renderer->GetTextureManager()->LoadTexture();
    if (system && system->GetTaskManager())
        system->GetTaskManager()->WaitUntilIdle();
    mLoadingScreens.Insert(picture, screen);
}

// Reads the name when asked to, or when the configuration object differs from the one last read,
// and otherwise returns the stored text. LoadLoadingScreen forces the read and GetLoadingScreen
// does not.
const Fm3::String& Game::MenuBackground(bool readAgain)
{
    AppConfig* config = GetGameConfig();
    if (!config)
    {
        mMenuBackgroundOf = nullptr;
        mMenuBackground = Fm3::String();
    }
    else if (readAgain || config != mMenuBackgroundOf)
    {
        mMenuBackgroundOf = config;
        mMenuBackground = config->GetMenuBackground();
    }
    return mMenuBackground;
}

// Only looks the screen up: the result is null for a picture that LoadLoadingScreen has not
// loaded.
Fm3::LoadingScreen* Game::GetLoadingScreen(const Fm3::String& pictureName)
{
    // Asked for every frame while a race loads: the menu background's name
    // is read from the configuration once, not copied per call.
    const Fm3::String& picture = pictureName.GetLength() > 0 ? pictureName : MenuBackground(false);
    Fm3::LoadingScreen** screen = mLoadingScreens.Find(picture);
    return screen ? *screen : nullptr;
}

Fm3::LoadingScreen* Game::GetLoadingScreen()
{
    return GetLoadingScreen(Fm3::String());
}

void Game::DrawGui()
{
    if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        gui->Draw();
}

// The centred flag chooses between a dialog and a HUD element; for the HUD the modal flag has no
// effect.
Fm3::GuiElement* Game::CreateDialog(const Fm3::String& name, bool modal, int linkAnimation, bool centred)
{
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!gui)
        return nullptr;
    if (centred)
        return gui->CreateDialog(name, modal, Fm3::String(), linkAnimation);
    return gui->CreateHud(name, linkAnimation, 0, 0, 0.0f);
}

void Game::ShowMessageBox(const Fm3::String& textId)
{
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!gui)
        return;
    // Points the box's message at the wanted text before the box is created.
    gui->SetAlias(Fm3::String("messagebox_message"), textId);
    gui->CreateDialog(Fm3::String("messagebox"), true, Fm3::String(), 4);
}

Fm3::String Game::GetCommandName(Fm3::GuiElement* command)
{
    return command ? command->GetName() : Fm3::String();
}

void Game::CloseElement(Fm3::GuiElement* element)
{
    Fm3::GuiSystemInterface* gui = Fm3::System::CurrentGuiSystem();
    if (gui && element)
        gui->CloseDialog(element, -1);
}

// Only leaves a request in the channel. Before StartMenuMusic has made the channel, the call has
// no effect and is not remembered.
void Game::PlayMenuMusic(bool play)
{
    if (mpMenuMusic)
        mpMenuMusic->request = play ? Fm3::Channel::RequestPlay : Fm3::Channel::RequestStop;
}

// Makes the channel once; later calls return at the first test. A configuration without a menu
// entry leaves the channel unmade, so the next call tries again. The request to play comes from
// PlayMenuMusic.
void Game::StartMenuMusic()
{
    if (mpMenuMusic)
        return;
    AppConfig* config = GetGameConfig();
    Fm3::String file;
    if (!config || !config->GetMusicFile(file, Fm3::String("menu")) || file.GetLength() == 0)
        return;
    Fm3::SoundRenderer* renderer = Fm3::System::CurrentSoundRenderer();
    const Fm3::Pointer<Fm3::Sample> sample(Fm3::CreateSoundSample(renderer, file));
    mpMenuMusic = Fm3::CreateSoundChannel2d(sample.Get(), renderer);
    mpMenuMusic->loop = true;
    mpMenuMusic->timeout = -1.0;
    const float volume = mpProfiles ? mpProfiles->GetMusicVolume(mpProfiles->GetActiveProfileName()) : 1.0f;
    mpMenuMusic->SlideVolume(volume, 0.0);
}

// Goes through the slots of the texture manager for each rule. Several textures can carry the same
// name, and all of them get the new files, so the search does not stop at a match. Letter case is
// ignored on both sides.
void Game::ApplyTextureReplacements(int weather, const Fm3::String& edition, const Fm3::String& track)
{
    AppConfig* config = GetGameConfig();
    Fm3::Renderer* renderer = Fm3::System::CurrentRenderer();
    Fm3::TextureManager* textures = renderer ? renderer->GetTextureManager() : nullptr;
    if (!config || !textures)
        return;
    const Fm3::Array<ReplacementRule> rules = config->GetTextureReplacements(edition, track, weather);
    for (int r = 0; r < rules.GetQuantity(); ++r)
    {
        const Fm3::String textureName = rules[r].id.ToLower();
        for (int i = 0; i < textures->GetEntrySlotCount(); ++i)
        {
            Fm3::Texture* texture = textures->GetTexture(i);
            Fm3::SceneObject* image = texture ? texture->GetImage().Get() : nullptr;
            // The class test makes the cast below valid. Empty slots and images that are no
            // FileImageDefinition are passed over.
            if (!image || !image->IsKindOf(Fm3::FileImageDefinition::ClassType()) ||
                !(image->GetName().ToLower() == textureName))
                continue;
            auto* definition = static_cast<Fm3::FileImageDefinition*>(image);
            definition->SetImageFile(rules[r].first);
            definition->SetAlphaFile(rules[r].second);
        }
    }
}

void Game::ApplyUvReplacements(int weather, const Fm3::String& edition, const Fm3::String& track,
                               Fm3::Node* root)
{
    AppConfig* config = GetGameConfig();
    if (!config || !root)
        return;
    const Fm3::Array<ReplacementRule> rules = config->GetUvReplacements(edition, track, weather);
    // The rules run one after another on the same meshes, so a later rule works with the
    // coordinate sets as the earlier ones left them.
    for (int r = 0; r < rules.GetQuantity(); ++r)
        ReplaceUvSet(root, rules[r]);
}

namespace
{

// The index of the effect's coordinate set of that name (letter case
// aside; the last of several); -1 for none.
int FindUvSet(const Fm3::Effect& effect, const Fm3::String& name)
{
    const Fm3::String wanted = name.ToLower();
    int found = -1;
    for (int i = 0; i < effect.GetTextureCoordinateCount(); ++i)
    {
        Fm3::Vector2fArray* set = effect.GetTextureCoordinates(i);
        // The loop goes on after a match, so the last one counts: among base, Decal and decal,
        // asking for DECAL gives 2.
        if (set && set->GetName().ToLower() == wanted)
            found = i;
    }
    return found;
}

} // namespace

// Puts the coordinates of set rule.first in the place of set rule.second, in the first mesh named
// rule.id that has both. With a at index 0 and b at index 1, a rule with first b and second a puts
// the coordinates of b at index 0.
void Game::ReplaceUvSet(Fm3::Node* root, const ReplacementRule& rule)
{
    if (!root)
        return;
    const Fm3::String& meshName = rule.id;
    Fm3::Array<Fm3::Object*> named;
    root->CollectObjectsNamed(meshName, named);
    bool done = false;
    for (int i = 0; i < named.GetQuantity(); ++i)
    {
        if (!named[i] || !named[i]->IsKindOf(Fm3::TriMesh::ClassType()))
            continue;
        // Reached only after a replacement has succeeded; a further mesh of that name is reported
        // and stays unchanged. Meshes that were skipped do not set done, so the search goes on
        // past them.
        if (done)
        {
            Fm3::Log::Error("found more than one TriMeshes named '%s'", meshName.GetText());
            return;
        }
        auto* mesh = static_cast<Fm3::TriMesh*>(named[i]);
        // Only the effect at index 0 is looked at; other effects of the mesh stay unchanged.
        Fm3::Effect* effect = mesh->GetEffect(0);
        if (!effect)
        {
            Fm3::Log::Info("mesh '%s' without effect", mesh->GetName().GetText());
            continue;
        }
        if (effect->GetTextureCoordinateCount() == 0)
        {
            Fm3::Log::Error("cannot perform uv replacement, uvset '%s' not found in mesh '%s'",
                            rule.first.GetText(), meshName.GetText());
            continue;
        }
        const int source = FindUvSet(*effect, rule.first);
        const int target = FindUvSet(*effect, rule.second);
        if (source < 0 || target < 0)
        {
            // Names the set that is missing, and the source one when both are.
            Fm3::Log::Error("cannot perform uv replacement, uvset '%s' not found in mesh '%s'",
                            (source < 0 ? rule.first : rule.second).GetText(), meshName.GetText());
            continue;
        }
        effect->SetTextureCoordinates(target, effect->GetTextureCoordinates(source));
        done = true;
    }
}

// True needs both a configured track and its scene file: a track named abc is looked for as
// scene/abc/abc.fmof. Without a system or its file access the answer is false.
bool Game::HasTrackScene(int trackId)
{
    AppConfig* config = GetGameConfig();
    Fm3::String name;
    Fm3::String qualifyArea;
    Fm3::String tournamentArea;
    int startPosition = 0;
    int benchmarkPosition = 0;
    Fm3::Array<int> checkpoints;
    if (!config || !config->GetTrack(trackId, name, qualifyArea, tournamentArea, startPosition, checkpoints,
                                     benchmarkPosition))
        return false;
    Fm3::System* system = Fm3::System::Current();
    Fm3::FileIO* files = system ? system->GetFileIO() : nullptr;
    return files &&
           files->Exists(Fm3::String("scene/") + name + Fm3::String("/") + name + Fm3::String(".fmof"));
}

void Game::OnExit()
{
    // The final saves, before the run's exit code is settled: one that
    // fails (a full disk) ends the run with an error, so that whoever
    // started it does not take the session's changes for kept.
    const bool settingsSaved = SaveGraphicsOptions();
    // Both saves run before either result is tested, so a failure with the settings does not keep
    // the profiles from being written.
    const bool profilesSaved = !mpProfiles || mpProfiles->Save();
    // Set even after a failed save, so the destructor does not try again.
    savedAtExit = true;
    if (!settingsSaved || !profilesSaved)
        Fm3::System::FailAtExit(Fm3::System::SaveAtExitFailed);
}

void Game::Update(double frameTime)
{
    // The base update runs first, so a mode change made during it is already seen by the test
    // below.
    Application::Update(frameTime);
    // A race mode that handed control back is freed a frame later, never
    // while its own code runs.
    if (mpRaceMode && mpRaceMode != GetMode())
    {
        delete mpRaceMode;
        mpRaceMode = nullptr;
        Fm3::Log::Debug("race mode freed");
    }
}

// The session sees network events first and can consume them. The key that reloads the layout
// comes next and works for developers only. What remains goes to the base class.
void Game::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    if (mpSession && event->IsKindOf(Fm3::NetworkEvent::ClassType()) && mpSession->OnNetworkEvent(event))
        return;
    if (IsDeveloper() && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto* key = static_cast<const Fm3::KeyEvent*>(event);
        Fm3::System* system = Fm3::System::Current();
        const bool rightShiftHeld =
            system && system->IsDeviceKeyDown(0, system->GetScanCode(0, RightShiftKey));
        // With right shift held the event is not used here and goes on to the base class.
        if (key->device == 0 && key->state == 0 && key->keyId == F9KeyId && !rightShiftHeld)
        {
            ReloadGuiLayout();
            return;
        }
    }
    Application::OnEvent(event);
}

void Game::SwitchToMenu()
{
    SetMode(mpMenuMode);
}

void Game::SwitchToMenuWithMessage(const Fm3::String& textId)
{
    // Stored before the switch, so that the message is there should the menu mode ask for it while
    // becoming active.
    mMenuMessage = textId;
    SwitchToMenu();
}

// Hands the message out once: a second call gives an empty string until another message is set.
Fm3::String Game::TakeMenuMessage()
{
    const Fm3::String message = mMenuMessage;
    mMenuMessage = Fm3::String();
    return message;
}

void Game::ReloadGuiLayout()
{
    // The new document is loaded before the old one goes: a broken file
    // leaves the layout the GUI system uses as it was.
    TiXmlDocument* document = Fm3::LoadXmlDocument(Fm3::String("gui/gui.xml"), nullptr, this);
    if (!document)
    {
        Fm3::Log::Error("could not load gui xml");
        return;
    }
    Fm3::GuiSystemInterface* gui = Fm3::System::CurrentGuiSystem();
    if (gui)
    {
        // The GUI system is moved to the new tree before the old document is deleted, because
        // deleting a document also frees the elements inside it.
        gui->SetXmlRoot(LayoutRoot(document));
        gui->SetWireframesVisible(true);
    }
    delete mpGuiDocument;
    mpGuiDocument = document;
}

// The key must be a ProfileStore::Key value, as it is cast without a test. It stands for an
// action, and the result names the key that the active profile assigns to it; the name is empty
// without a system or a profile store.
std::u16string Game::KeyName(int key)
{
    Fm3::System* system = Fm3::System::Current();
    if (!system || !mpProfiles)
        return std::u16string();
    return system->GetKeyName(
        mpProfiles->GetKey(mpProfiles->GetActiveProfileName(), static_cast<ProfileStore::Key>(key)));
}

// Works in passes: the tokens of the base class, then the keys, the nickname, the GUI texts and
// the code. A value put in by one pass is searched again by the later ones, so the order of the
// passes affects the result.
void Game::ReplaceTokensWide(std::u16string& text)
{
    Application::ReplaceTokensWide(text);
    // The tokens below start with a bracket, so a text without one cannot hold any of them. While
    // the game is not started, only the base class's tokens are replaced.
    if (!IsStarted() || text.find(u'[') == std::u16string::npos)
        return;

    struct KeyToken
    {
        const char* token;
        ProfileStore::Key key;
    };
    // Two tokens can stand for one key: [up] and [accel] both give KeyAccel, and [down] and
    // [break] both give KeyBreak.
    static const KeyToken keyTokens[] = {
        {"[left]", ProfileStore::KeyLeft},      {"[right]", ProfileStore::KeyRight},
        {"[up]", ProfileStore::KeyAccel},       {"[down]", ProfileStore::KeyBreak},
        {"[accel]", ProfileStore::KeyAccel},    {"[break]", ProfileStore::KeyBreak},
        {"[jump]", ProfileStore::KeyJump},      {"[camera]", ProfileStore::KeyCamera},
        {"[carve]", ProfileStore::KeyCarve},    {"[nexttrack]", ProfileStore::KeyNext},
        {"[prevtrack]", ProfileStore::KeyPrev},
    };
    for (const KeyToken& entry : keyTokens)
    {
        std::u16string token;
        Fm3::NarrowToWide(token, entry.token);
        // Tested first, so that a key's name is looked up only for a token that occurs.
        if (text.find(token) != std::u16string::npos)
            Fm3::ReplaceAllWide(text, token, KeyName(entry.key));
    }

    if (mpProfiles)
    {
        std::u16string token;
        Fm3::NarrowToWide(token, "[nickname]");
        if (text.find(token) != std::u16string::npos)
            Fm3::ReplaceAllWide(text, token, mpProfiles->GetNickname(mpProfiles->GetActiveProfileName()));
    }

    struct ElementToken
    {
        const char* token;
        const char* dialog;
        const char* id;
    };
    static const ElementToken elementTokens[] = {
        {"[track_start]", "track", "start"},
        {"[track_goal]", "track", "goal"},
        {"[track_length]", "track", "length"},
        {"[track_incline]", "track", "incline"},
        {"[track_lastyear]", "track", "lastyear"},
        {"[track_winner]", "dialog", "winner"},
        {"[track_weather]", "track", "weather"},
        {"[track_sun]", "track", "sun"},
        {"[track_snow]", "track", "snow"},
        {"[track_ice]", "track", "ice"},
        {"[windowtitle]", nullptr, "windowtitle"},
        {"[cash_race]", "startmenu_cash", "race"},
        {"[cash_challenge]", "startmenu_cash", "challenge"},
    };
    Fm3::GuiSystemInterface* gui = Fm3::System::CurrentGuiSystem();
    for (const ElementToken& entry : elementTokens)
    {
        std::u16string token;
        Fm3::NarrowToWide(token, entry.token);
        // Without a GUI system these tokens stay in the text as they are.
        if (!gui || text.find(token) == std::u16string::npos)
            continue;
        std::u16string value;
        // An entry with a dialog takes the text from an element of that dialog; one without takes
        // a plain text by its id. If that plain text is missing, the value is cleared and the
        // token is replaced by nothing.
        if (entry.dialog)
            gui->GetElementText(value, Fm3::String(entry.id), Fm3::String(entry.dialog));
        else if (!gui->GetText(value, Fm3::String(entry.id)))
            value.clear();
        Fm3::ReplaceAllWide(text, token, value);
    }

    // Replaced without a GUI system or a profile store. While mCodeText is empty, the token
    // disappears from the text.
    std::u16string codeToken;
    Fm3::NarrowToWide(codeToken, "[velkcode]");
    Fm3::ReplaceAllWide(text, codeToken, mCodeText);
}

// Has is tested first, so an unknown name changes neither the active profile nor the volume. A
// missing sound renderer does not count as a failure.
bool Game::SetActiveProfile(const Fm3::String& name)
{
    if (!mpProfiles || !mpProfiles->Has(name) || !mpProfiles->SetActiveProfileName(name))
        return false;
    Fm3::SoundRenderer* sound = Fm3::System::CurrentSoundRenderer();
    if (sound)
        sound->SetMasterVolume(mpProfiles->GetGlobalVolume(name));
    return true;
}

// Chooses the text for the network box: the given message if there is one, else the name of the
// error, else a line such as "Error 42". False says that only the number was available. The dialog
// name is set in each of these cases, also without a GUI system.
bool Game::ShowNetworkError(int code, Fm3::String& dialogName, const std::u16string& message)
{
    dialogName = Fm3::String("networkbox");
    // After this code the stored hash is dropped. Outside developer and TV mode, GetVersionHash
    // then uses the start parameter.
    if (code == ERROR_INVALIDVERSION)
        mVersionHash = Fm3::String();
    Fm3::GuiSystemInterface* gui = Fm3::System::CurrentGuiSystem();
    const Fm3::String element("networkbox_message");
    if (!message.empty())
    {
        if (gui)
            gui->SetTextOverride(element, message);
        return true;
    }
    std::u16string text;
    const char* name = ServerErrorName(code);
    if (name)
    {
        Fm3::NarrowToWide(text, name);
        if (gui)
            gui->SetTextOverride(element, text);
        return true;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Error %d", code);
    Fm3::NarrowToWide(text, line);
    if (gui)
        gui->SetTextOverride(element, text);
    return false;
}

// The old race mode is deleted before the new one is made, so the two do not exist together. If
// making or initialising the new one fails, there is no race mode left, and no active mode either
// if the old one was active.
void Game::StartRaceMode(const RaceModeRequest& request, bool initialise)
{
    if (mpRaceMode)
    {
        // The active mode has to be taken off before it is deleted, or the application would go on
        // using a freed object.
        if (mpRaceMode == GetMode())
            SetMode(nullptr);
        delete mpRaceMode;
        mpRaceMode = nullptr;
    }
    Fm3::Mode* mode = mpParts->CreateRaceMode(request);
    if (!mode)
    {
        Fm3::Log::Error("could not create race mode %d", static_cast<int>(request.kind));
        return;
    }
    // Initialised before it becomes active, so a mode that fails here can be deleted without
    // SetMode having seen it. StartBenchmarkMode passes false and skips this step.
    if (initialise && !mpParts->InitRaceMode(mode, request))
    {
        delete mode;
        return;
    }
    mpRaceMode = mode;
    SetMode(mode);
}

namespace
{

// The callers below pass race type 0 for training, 1 for qualifying and 2 for a tournament race.
RaceModeRequest LiveRace(int tournament, bool video, int track, int weather, int raceType)
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::Live;
    request.tournament = tournament;
    request.video = video;
    request.track = track;
    request.weather = weather;
    request.raceType = raceType;
    return request;
}

} // namespace

void Game::StartTrainingRace(int track, int weather)
{
    StartRaceMode(LiveRace(0, false, track, weather, 0), true);
}

void Game::StartQualifyingRace(int track, int weather)
{
    StartRaceMode(LiveRace(0, false, track, weather, 1), true);
}

void Game::StartTournamentRace(int track, int weather, int tournament)
{
    StartRaceMode(LiveRace(tournament, false, track, weather, 2), true);
}

// A tournament above 0 gives race type 2, while 0 or less gives 1.
void Game::StartVideoRace(int tournament, int track, int weather)
{
    StartRaceMode(LiveRace(tournament, true, track, weather, tournament > 0 ? 2 : 1), true);
}

// Sets only the kind; the other fields keep the defaults of RaceModeRequest.
void Game::StartCashMode()
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::Cash;
    StartRaceMode(request, true);
}

// The weather is fixed at 3 and the race type at 1, whether or not a tournament is given.
void Game::StartTvMode(int track, int tournament)
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::Tv;
    request.tournament = tournament;
    request.track = track;
    request.weather = 3;
    request.raceType = 1;
    StartRaceMode(request, true);
}

void Game::StartValidationMode(int track, int weather, int tournament, bool armed)
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::Validation;
    request.tournament = tournament;
    request.armed = armed;
    request.track = track;
    request.weather = weather;
    // Here tournament 0 counts as a tournament and gives race type 2, and only a negative number
    // gives 1. StartVideoRace, in contrast, takes 0 as no tournament.
    request.raceType = tournament >= 0 ? 2 : 1;
    StartRaceMode(request, true);
}

void Game::StartCashValidationMode()
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::CashValidation;
    StartRaceMode(request, true);
}

void Game::StartBenchmarkMode(int fps)
{
    RaceModeRequest request;
    request.kind = RaceModeRequest::Benchmark;
    request.fps = fps;
    StartRaceMode(request, false);
}

// Setting loaded is what later lets SaveGraphicsOptions write the options. Without a configuration
// nothing changes, and loaded stays as it was.
void Game::LoadGraphicsOptions()
{
    Fm3::SystemConfig* config = GetSystemConfig();
    if (!config)
        return;
    mGraphicsOptions.scenery = config->GetSelectedOptionInt(Fm3::String("scenery"));
    mGraphicsOptions.particles = config->GetSelectedOptionInt(Fm3::String("particles"));
    mGraphicsOptions.shadow = config->GetSelectedOptionInt(Fm3::String("shadow"));
    mGraphicsOptions.viewdist = config->GetSelectedOptionInt(Fm3::String("viewdist"));
    mGraphicsOptions.loaded = 1;
    mGraphicsOptions.extra = 0;
}

// Copies by position: the values 1500, 1, 2, 0, 3, 0 give view distance 1500, shadow 2, scenery 0,
// particles 3 and extra 0. Only memory changes here: GetViewDistanceMetres uses the new distance
// at its next call, while the configuration gets the options from SaveGraphicsOptions.
void Game::SetQualitySettings(const int values[6])
{
    mGraphicsOptions.viewdist = values[0];
    // The second value is a switch of its own, which is not stored; the
    // options count as read from now on.
    mGraphicsOptions.loaded = 1;
    mGraphicsOptions.shadow = values[2];
    mGraphicsOptions.scenery = values[3];
    mGraphicsOptions.particles = values[4];
    mGraphicsOptions.extra = values[5];
}

// True without a configuration, so OnExit does not report an error when there was nothing to save.
bool Game::SaveGraphicsOptions()
{
    Fm3::SystemConfig* config = GetSystemConfig();
    if (!config)
        return true;
    // Options never read (a start that ended early) keep what the file holds.
    if (mGraphicsOptions.loaded)
        WriteGraphicsOptions(config, mGraphicsOptions);
    // Called even when the graphics options were not read, since the configuration holds other
    // settings too.
    return config->Save();
}
