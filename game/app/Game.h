#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/app/Application.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/services/sound/Channel2d.h"
#include "game/app/GameParts.h"
#include "game/app/PilotRuns.h"
#include "game/app/online/ServerWatch.h"
#include "game/physics/avatar/AvatarSettings.h"
#include "game/race/app/RaceHost.h"

#include <memory>
#include <string>
#include <vector>

class AppConfig;
class GetSceneCommand;
struct ReplacementRule;
class ProfileStore;
class TiXmlDocument;

namespace Fm3
{
class GameSession;
class LoadingScreen;
class StateLoadingLegacy;
} // namespace Fm3

// The game's application object: it reads the edition's configuration
// ("AppConfig.xml") and the player profiles ("ProfileConfig.xml"), owns the
// splash and menu modes, the one race-type mode in use and the network
// session, starts the mode the command line asks for, switches between the
// menu and the race modes, replaces the game's tokens in the GUI's texts and
// fills the network error box. The objects whose classes live elsewhere
// come from its parts (GameParts), which tests replace.
//
// It holds the shared skier scene, its animations and the avatar images,
// loaded once through a loading state, and offers them to the skiers as
// their avatar settings, and its load steps to the race modes as their host
// (both installed while the game object lives).
class Game : public Fm3::Application, public AvatarSettings, public RaceHost
{
public:
    Game();
    ~Game() override;

    // Avatar loading, step one: queues the skier scene, every avatar image
    // and the skier's animations on the state. Nothing once the scene is set.
    void LoadAvatarTextures(Fm3::StateLoadingLegacy& state) override;
    // Step two, once the state's loaders are done: takes the loaded scene,
    // gives its skeleton's mixer the animations and prepares it. Nothing
    // once the scene is set.
    void LoadSkierScene(Fm3::StateLoadingLegacy& state) override;
    // The 57 animations in the fixed order the skier controller indexes:
    // queued on the state, or added to the mixer, noting where each group
    // begins.
    void LoadSkierAnimations(bool queueOnly, Fm3::Mixer* mixer, Fm3::StateLoadingLegacy& state);
    void LoadSkierAnimation(const Fm3::String& name, Fm3::StateLoadingLegacy& state, bool queueOnly,
                            Fm3::Mixer* mixer);

    // The ski display of the style (clamped to the styles there are): copies
    // of the menu ski and the cameras, the ski textured for the style. Null
    // without a scene.
    Fm3::Pointer<Fm3::Node> CreateSki(int skiStyle) override;
    // The menu avatar: type 0 male, 1 female, 2 skis only, holding skis and
    // pole in its hands; with dressTextures the dress gets the texture
    // layers of the style. Null without a scene.
    Fm3::Pointer<Fm3::Node> CreateAvatarNode(int type, int suitStyle, int skiStyle, bool dressTextures);
    // Dresses a menu avatar or ski display: baked textures, or (with
    // textureLayers) the layers' colours; fullBright lights it evenly. True
    // when the texture manager has every texture loaded.
    bool ApplyAvatarAppearance(Fm3::Node* avatar, int suitStyle, int skiStyle, float suitHue, float detailHue,
                               const int equipment[3], bool fullBright, bool textureLayers) override;
    // Suit styles: the regular dresses and the extra one when named.
    int GetSuitStyleCount() const { return mDressCount + (mDressName.GetLength() > 0 ? 1 : 0); }
    // Ski styles: the regular skis and the extra one when named.
    int GetSkiStyleCount() override { return mSkiCount + (mSkiName.GetLength() > 0 ? 1 : 0); }

    // The avatar settings.
    int GetDressCount() const override { return mDressCount; }
    const Fm3::String& GetDressName() const override { return mDressName; }
    int GetSkiCount() const override { return mSkiCount; }
    const Fm3::String& GetSkiName() const override { return mSkiName; }
    const Fm3::String& GetShirtName() const override { return mShirtName; }
    const Fm3::String& GetHelmetName() const override { return mHelmetName; }
    int GetViewDistance() const override { return mGraphicsOptions.viewdist; }
    int GetScenery() const override { return mGraphicsOptions.scenery; }
    int GetPolyShadowLevel() const override { return mGraphicsOptions.shadow; }
    int GetParticles() const override { return mGraphicsOptions.particles; }
    const SkierAnimations& GetSkierAnimations() const override { return mSkierAnimations; }
    void SetSkierAnimations(const SkierAnimations& animations) override { mSkierAnimations = animations; }
    // A deep copy of the loaded skier scene; null without one.
    Fm3::Pointer<Fm3::Node> CopySkierScene() const override;
    // The loaded image of the style's loader; null for a style past the
    // loaders, a null loader or one not finished.
    Fm3::Image* GetDressBlendImage(int style) const override;
    Fm3::Image* GetDressDetailImage(int style) const override;
    Fm3::Image* GetEquipImage(int style) const override;
    int GetEquipImageCount() const override { return mEquipLoaders.GetQuantity(); }
    Fm3::Image* GetShirtImage() const override;
    Fm3::Image* GetGlovesImage() const override;
    Fm3::Image* GetShoesImage() const override;
    // The palette "textures/skier/equipcolors.jpg": its loader is made on
    // the first call; null until it has loaded.
    Fm3::Image* GetEquipPaletteImage() const override;

    // The edition's avatar.
    int mDressCount = 0;
    Fm3::String mDressName;
    int mSkiCount = 0;
    Fm3::String mSkiName;
    Fm3::String mShirtName;
    Fm3::String mHelmetName;

    Fm3::Pointer<Fm3::Node> mpSkierScene;
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mDressBlendLoaders{1, 1};
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mDressDetailLoaders{1, 1};
    Fm3::Pointer<Fm3::ImageLoader> mpShirtLoader;
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mEquipLoaders{1, 1};
    Fm3::Pointer<Fm3::ImageLoader> mpShoesLoader;
    Fm3::Pointer<Fm3::ImageLoader> mpGlovesLoader;
    mutable Fm3::Pointer<Fm3::Image> mpEquipPalette;
    mutable Fm3::Pointer<Fm3::ImageLoader> mpEquipPaletteLoader;
    int mAnimFirstMenu = 0;
    int mAnimFirstH = 0;
    int mAnimFirstJ = 0;
    int mAnimFirstFinish = 0;
    int mAnimFirstStart = 0;
    int mAnimMissFlag = 0;
    int mAnimLookBack = 0;
    SkierAnimations mSkierAnimations;

    // The six graphics quality values, in this order; the skiers read four
    // of them as their avatar settings.
    struct GraphicsOptions
    {
        int viewdist = 0;
        int loaded = 0; // 1 once read from the system configuration
        int shadow = 0;
        int scenery = 0;
        int particles = 0;
        int extra = 0;
    };
    GraphicsOptions mGraphicsOptions;

    // Installs the parts the game makes its objects with (before the
    // start-up; the game owns them).
    void SetParts(std::unique_ptr<GameParts> parts) { mpParts = std::move(parts); }

    // The base's start; the edition's configuration "AppConfig.xml" (found
    // through the search paths), the edition, the "VIDEO" module, the
    // profiles of "ProfileConfig.xml" (current folder) and "hqvideo".
    bool PreStartup(Fm3::CommandLine& commandLine) override;
    // The first profile when there is none, the display settings of the
    // system configuration, the "GetScene" command, the servers, the
    // network session and the splash and menu modes.
    bool Startup(Fm3::CommandLine& commandLine) override;
    // The base's post-start, the mode "initialmode" names (else the splash),
    // the edition's avatar, the active profile, the version hash of the
    // watchdog and the graphics options; false when the active profile does
    // not exist.
    bool PostStartup(Fm3::CommandLine& commandLine) override;
    // The start-up settings window.
    Fm3::Launcher* CreateLauncher(Fm3::CommandLine& commandLine) override;
    // The parts' GUI system (none: null) initialised over the first layout
    // definition of "gui/gui.xml", which the game keeps. A file that cannot
    // be loaded or holds no layout fails the start (one line naming it) and
    // gives null; Startup then fails too. A run without a window goes on
    // without screens.
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO* fileIO) override;
    // The parts' text table over "strings.xml" (kept) for the options
    // "edition" and "language"; null without either.
    Fm3::TextTableInterface* LoadTexts(Fm3::FileIO* fileIO) override;
    // The game server connection.
    Fm3::MmxConnectionInterface* CreateConnection() override;
    // Stores the graphics options and saves the profiles; when either save
    // fails the run ends with System::SaveAtExitFailed.
    void OnExit() override;
    // The base's frame, then frees a race-type mode that is no longer active.
    void Update(double frameTime) override;
    // Network events to the session first; in developer mode F9 (released,
    // right shift up) reloads "gui/gui.xml"; everything else to the base.
    void OnEvent(Fm3::Event* event) override;
    // The base's tokens, then (once started, in a text with '[') the key
    // names of the active profile, its nickname, element texts of the GUI,
    // the window title and the code text.
    void ReplaceTokensWide(std::u16string& text) override;
    // Names "networkbox" and sets its message: the server's, else the name
    // of the error code (true), else "Error <code>" (false). Code 3 clears
    // the version hash.
    bool ShowNetworkError(int code, Fm3::String& dialogName, const std::u16string& message) override;

    // The race host's way back: the menu mode becomes the active mode; the
    // race mode stays held until the next frame frees it.
    void SwitchToMenu() override;
    // The same, with a message box of the text over the main menu.
    void SwitchToMenuWithMessage(const Fm3::String& textId) override;
    // The text id of that message box once; empty when there is none.
    Fm3::String TakeMenuMessage();

    // The race host's view of the edition's configuration: a track and its
    // eco systems, music, skier shadow colours and scene replacements are
    // read through the application configuration for the edition it names.
    // A track the configuration cannot read has no eco systems and no
    // music of its own; an eco system whose attributes have a problem
    // (logged) is left out.
    bool GetTrack(int trackId, Track& track) override;
    void GetEcoModelFiles(int trackId, Fm3::Array<Fm3::String>& files) override;
    Fm3::String GetMusicFile(int trackId) override;
    Fm3::String GetSoundFile() override;
    const Fm3::String* GetFlagSource(const Fm3::String& edition) override;
    // The current edition's id; empty when it cannot be read.
    Fm3::String GetEditionName() override;
    void GetEcoSystems(int trackId, std::vector<EcoSystemSetting>& systems) override;
    // The track's "snowy" or "sunny" colour.
    bool GetSkierShadowColor(int trackId, bool snowfall, Fm3::ColorRGBA& color) override;
    // The texture replacements, then the texture-coordinate ones below the
    // scene.
    void ApplySceneReplacements(Fm3::Node* scene, int weather, const Fm3::String& trackName) override;
    // The graphics options: "viewdist" (the host's default distance while
    // the option is missing or not above 0), "particles" and "scenery" as
    // read (-1 when missing).
    float GetViewDistanceMetres() override;
    int GetParticleLevel() override { return mGraphicsOptions.particles; }
    int GetSceneryLevel() override { return mGraphicsOptions.scenery; }
    // The benchmark's result: the six values in their order; they count as
    // read, so that the end of the run stores them.
    void SetQualitySettings(const int values[6]) override;
    void SetParticleSetting(int level) override { mGraphicsOptions.particles = level; }
    // The active profile's settings; the host's defaults without profiles.
    float GetMusicVolume() override;
    float GetAvatarVolume() override;
    int GetHint() override;
    void SetHint(int hint) override;
    int GetKeyCamera() override;
    int GetVideoFocus() override;
    void SetVideoFocus(int focus) override;
    int GetVideoCamera() override;
    bool GetShowGhosts() override;
    // The profiles list of the profile store the parts made (none for a
    // store of another kind) and its active profile; the game's login.
    ProfileConfig* GetProfileConfig() override;
    Profile* GetActiveProfile() override;
    Fm3::NetworkSession* GetSession() override;

    // The play and advertising statistics of the active profile. Unless
    // the request holds statistics already, one "stats_player" per play
    // record (its copy goes into uploaded, which held the last upload's)
    // and one "stats_ads" with every ad record; the number of commands
    // added.
    int AddOfflineStatistics(Fm3::NetworkRequest* request, Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override;
    // Once the server has read them: what the upload carried is taken off
    // the active profile (what was added since stays), uploaded is emptied
    // and the profiles are saved.
    void ClearUploadedStatistics(Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override;
    // A run's record merged into the active profile, which is saved.
    void AddPlayStatistics(const Fm3::OfflineStatRecord& record) override;
    // The measured ads merged into the active profile.
    void StoreAdStatistics(AdStatistics* statistics, int trackId, bool replay) override;

    // Makes the named profile active and takes its sound volume; false when
    // there is no such profile.
    bool SetActiveProfile(const Fm3::String& name);

    // The mode switchers: each frees the race-type mode held, makes the new
    // one and, when its initialisation succeeds, holds it and makes it the
    // active mode; otherwise the new one is freed and the active mode stays.
    void StartTrainingRace(int track, int weather);
    void StartQualifyingRace(int track, int weather);
    void StartTournamentRace(int track, int weather, int tournament);
    void StartVideoRace(int tournament, int track, int weather);
    void StartCashMode();
    void StartTvMode(int track, int tournament);
    void StartValidationMode(int track, int weather, int tournament, bool armed);
    void StartCashValidationMode();
    void StartBenchmarkMode(int fps);

    // Reads the four graphics options of the system configuration (-1 when
    // missing); writes them back and saves "SystemConfig.xml" (false when
    // that save fails).
    void LoadGraphicsOptions();
    bool SaveGraphicsOptions();

    // The multiplexer endpoint set again as at the start-up, after a closed
    // connection; the alternation counter goes 0, 1, 0, ...
    void ResetMuxServer() override;
    int GetMuxAlternation() const { return mMuxAlternation; }
    // Whether the game server and the multiplexer answer, as far as the game
    // knows (never null once constructed); the menus step it.
    ServerWatch* GetServerWatch() { return mpServerWatch.get(); }

    // The version text the servers check, stored in hash and returned: the
    // developer text in developer or TV mode, else the watchdog's hash when
    // there is one, else the option "versionhash".
    const Fm3::String& GetVersionHash(Fm3::String& hash);
    // The race host's view of it, for the cash-game login.
    Fm3::String GetLoginVersionHash() override;

    // The loading screen of the picture (an empty name: the edition's menu
    // background), sized to the window and prepared so that it can be drawn
    // at once; it replaces one loaded before under that name.
    void LoadLoadingScreen(const Fm3::String& pictureName);
    // The screen loaded for the picture (empty: the menu background); null
    // for one never loaded.
    Fm3::LoadingScreen* GetLoadingScreen(const Fm3::String& pictureName);
    // The race modes' screen: the menu background's.
    Fm3::LoadingScreen* GetLoadingScreen() override;
    // LoadLoadingScreen and GetLoadingScreen for a race mode's picture.
    void LoadPictureScreen(const Fm3::String& picture) override { LoadLoadingScreen(picture); }
    Fm3::LoadingScreen* GetPictureScreen(const Fm3::String& picture) override { return GetLoadingScreen(picture); }

    // The race modes' GUI, through the running GUI system: its scene drawn
    // over the 3-D view, a dialog made (centred or not) and queued with the
    // link animation, a command's element name, an element closed without
    // animation. Nothing, null or empty without a GUI system.
    void DrawGui() override;
    Fm3::GuiElement* CreateDialog(const Fm3::String& name, bool modal, int linkAnimation, bool centred) override;
    void ShowMessageBox(const Fm3::String& textId) override;
    Fm3::String GetCommandName(Fm3::GuiElement* command) override;
    void CloseElement(Fm3::GuiElement* element) override;
    // The menu music's play or stop request; nothing without menu music.
    void PlayMenuMusic(bool play) override;

    // Once: the edition's "menu" music as a looping channel at the active
    // profile's music volume, which the menu mode plays and stops; none
    // without a music file.
    void StartMenuMusic();
    Fm3::Channel2d* GetMenuMusic() const { return mpMenuMusic.Get(); }

    // The weather of the screens outside a race: no weather id begins with
    // "-", so only rules without a weather filter apply.
    static constexpr int NoWeather = -1;
    // Scene services. The texture rules of the edition, track and weather
    // give the image definitions of the renderer's texture manager of the
    // same name (letter case aside) their image and alpha files; the uv
    // rules are applied to the scene below root.
    void ApplyTextureReplacements(int weather, const Fm3::String& edition, const Fm3::String& track);
    void ApplyUvReplacements(int weather, const Fm3::String& edition, const Fm3::String& track,
                             Fm3::Node* root);
    // The TriMesh named by the rule's mesh name has its target coordinate
    // set share the source set's array; problems are logged and change
    // nothing.
    void ReplaceUvSet(Fm3::Node* root, const ReplacementRule& rule);
    // Whether the track is configured and "scene/<name>/<name>.fmof" is in
    // the search paths.
    bool HasTrackScene(int trackId);

    AppConfig* GetGameConfig() const;
    ProfileStore* GetProfiles() const { return mpProfiles; }
    Fm3::Mode* GetMenuMode() const { return mpMenuMode; }
    Fm3::Mode* GetSplashMode() const { return mpSplashMode; }
    Fm3::Mode* GetRaceMode() const { return mpRaceMode; }
    Fm3::GameSession* GetGameSession() const { return mpSession; }
    const Fm3::String& GetStoredVersionHash() const { return mVersionHash; }
    bool IsHqVideo() const override { return mHqVideo; }
    Fm3::Pointer<RaceData> GetPilotRun(int trackId, int weather, int credit) override;
    bool GetVideoFiles(Fm3::String& intro, Fm3::String& outro, Fm3::String& music) override;
    // The code the server gave for the last sent race ("[velkcode]").
    void SetCodeText(const std::u16string& text) override { mCodeText = text; }

private:
    // Holds and activates the mode the request names when it initialises.
    void StartRaceMode(const RaceModeRequest& request, bool initialise);
    // The multiplexer endpoint of the build, or of the option "muxserver",
    // on the game server connection.
    void SetMuxServer();
    // The watch looks at the endpoints just set (none in an edition
    // without online modes).
    void WatchServers();
    // The endpoint the option names ("host:port"); false without the option,
    // and with an error in the log for one that does not split.
    static bool EndpointOption(Fm3::CommandLine& commandLine, const char* option, Fm3::String& host, int& port);
    // Reloads "gui/gui.xml": the new layout replaces the old once loaded.
    void ReloadGuiLayout();
    // The display name of the active profile's binding.
    std::u16string KeyName(int key);
    // The track's name; empty when the configuration cannot read the track.
    Fm3::String TrackName(int trackId);
    // The menu background's picture name from the configuration, kept
    // from the last read unless the configuration changed or readAgain.
    const Fm3::String& MenuBackground(bool readAgain);

    std::unique_ptr<GameParts> mpParts;
    ProfileStore* mpProfiles = nullptr;
    // OnExit made the final save of the profiles.
    bool savedAtExit = false;
    // The GUI could not start ("gui/gui.xml" missing or damaged).
    bool mGuiFailed = false;
    // The run has no window ("-null 1").
    bool mWindowless = false;
    Fm3::Mode* mpMenuMode = nullptr;
    Fm3::Mode* mpRaceMode = nullptr;
    Fm3::Mode* mpSplashMode = nullptr;
    Fm3::GameSession* mpSession = nullptr;
    Fm3::String mVersionHash;
    // The message the menu shows when it opens next.
    Fm3::String mMenuMessage;
    TiXmlDocument* mpGuiDocument = nullptr;
    TiXmlDocument* mpTextDocument = nullptr;
    bool mHqVideo = false;
    // The start option "pilot" (empty without) and the file's runs, read
    // once at the start (none without).
    Fm3::String mPilotFile;
    std::unique_ptr<PilotRuns> mPilotRuns;
    int mMuxAlternation = 0;
    // The multiplexer the option "muxserver" names; no host without.
    Fm3::String mMuxHost;
    int mMuxPort = 0;
    std::unique_ptr<ServerWatch> mpServerWatch;
    Fm3::Pointer<Fm3::Channel2d> mpMenuMusic;
    // The loading screens by picture name, owned.
    Fm3::HashTable<Fm3::String, Fm3::LoadingScreen*> mLoadingScreens{128};
    Fm3::String mMenuBackground;
    AppConfig* mMenuBackgroundOf = nullptr;
    // The last flag picture read, of that edition in that configuration
    // (none read: no configuration): a race's HUD asks for it each time its
    // layout changes.
    AppConfig* mFlagSourceOf = nullptr;
    Fm3::String mFlagEdition;
    Fm3::String mFlagSource;
    std::u16string mCodeText;
    GetSceneCommand* mpGetSceneCommand = nullptr;
};
