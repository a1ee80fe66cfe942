#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"

#include <string>
#include <vector>

class AdStatistics;
class RaceData;
class Profile;
class ProfileConfig;
class TiXmlElement;

namespace Fm3
{
class GuiDialog;
class GuiElement;
class LoadingScreen;
class NetworkSession;
class Node;
class StateLoadingLegacy;
struct OfflineStatRecord;
} // namespace Fm3

// What the race modes use of the game application: the edition's content
// (tracks, eco systems, music and sounds), the active profile's settings,
// the loading screen, the avatar assembly, the GUI's drawing and dialogs and
// the switch back to the menu.
//
// The game application sits above the race modes (it creates them), so it
// implements this and installs an accessor while it lives, as it does for
// the skiers' avatar settings. Every operation has a neutral answer, so a
// race mode runs without a game (the tests install doubles).
class RaceHost
{
public:
    // One track of the edition's content.
    struct Track
    {
        Fm3::String name;
        // Its place among the edition's tracks (the track selection's
        // buttons and texts count by it); -1 when unknown.
        int index = -1;
        // Millimetres along the track curve.
        int startPosition = 0;
        int benchmarkPosition = 0;
        Fm3::String qualifyArea;
        Fm3::String tournamentArea;
        // Metres along the track curve; the last is the finish line.
        Fm3::Array<int> checkpoints{1, 1};
    };

    // One eco system of the edition and track: its type ("billboards",
    // "compounds", "fanflags" or "simple"), id, instance counts, model file,
    // map picture, the scene mesh the map lies over, the scene node the
    // population hangs under ("root" for the scene root) and its "group"
    // elements (owned by the configuration, alive while the host lives).
    struct EcoSystemSetting
    {
        Fm3::String type;
        Fm3::String id;
        int minCount = 0;
        int maxCount = 0;
        Fm3::String modelFile;
        Fm3::String map;
        Fm3::String mapMesh;
        Fm3::String attachGroup;
        std::vector<TiXmlElement*> groups;
    };

    RaceHost() = default;
    virtual ~RaceHost();

    RaceHost(const RaceHost&) = delete;
    RaceHost& operator=(const RaceHost&) = delete;

    // The track of that id; false when the edition has none.
    virtual bool GetTrack(int trackId, Track& track);
    // The "modelfile" of every eco system of the edition and track, appended.
    virtual void GetEcoModelFiles(int trackId, Fm3::Array<Fm3::String>& files);
    // The track's music file for the edition, else the one of "race"; empty
    // for none.
    virtual Fm3::String GetMusicFile(int trackId);
    // The edition's finish sound file; empty for none.
    virtual Fm3::String GetSoundFile();
    virtual Fm3::String GetEditionName();
    // The country flag picture of a racer's edition, kept by the host until
    // the next call; null when the configuration names none.
    virtual const Fm3::String* GetFlagSource(const Fm3::String& edition);
    // The line's "flag" shows the country flag of the edition; a flag that
    // shows that picture already keeps its copy.
    void ShowFlag(Fm3::GuiDialog* line, const Fm3::String& edition);
    // The view distance option in metres.
    virtual float GetViewDistanceMetres();
    // The eco systems of the edition and track, appended in configuration
    // order.
    virtual void GetEcoSystems(int trackId, std::vector<EcoSystemSetting>& systems);
    // The skier shadow colour of the track in sunshine or snowfall; false
    // when the track defines none.
    virtual bool GetSkierShadowColor(int trackId, bool snowfall, Fm3::ColorRGBA& color);
    // Replaces the scene's textures and then its texture coordinates as the
    // configuration asks for the edition, weather and track.
    virtual void ApplySceneReplacements(Fm3::Node* scene, int weather, const Fm3::String& trackName);
    // The graphics options "particles" (0 none) and "scenery" (-1 when the
    // option is missing).
    virtual int GetParticleLevel();
    virtual int GetSceneryLevel();
    // The six graphics quality values of the application, in their order:
    // view distance, a switch, shadow, scenery, particles and a sixth value.
    virtual void SetQualitySettings(const int values[6]);
    // The application's particle setting alone.
    virtual void SetParticleSetting(int level);
    // The edition's video intro, outro and music files; false when the
    // edition has no video entry.
    virtual bool GetVideoFiles(Fm3::String& intro, Fm3::String& outro, Fm3::String& music);
    // The start option "hqvideo": videos at the window's size.
    virtual bool IsHqVideo() const;
    // The start option "pilot": a file of recorded runs (race-data texts,
    // one a line) whose input drives the own skier of a live race instead of
    // the keyboard. The run of the file for the race's track, weather and
    // credit, or null (no option, no such run, a file that cannot be read).
    virtual Fm3::Pointer<RaceData> GetPilotRun(int trackId, int weather, int credit);

    // The active profile: volumes 0 to 1, the next loading hint, the camera
    // key (key code), the video focus and camera type.
    virtual float GetMusicVolume();
    virtual float GetAvatarVolume();
    virtual int GetHint();
    virtual void SetHint(int hint);
    virtual int GetKeyCamera();
    virtual int GetVideoFocus();
    virtual void SetVideoFocus(int focus);
    virtual int GetVideoCamera();
    // Whether the profile shows the ghosts: hidden ones race without physics.
    virtual bool GetShowGhosts();

    // The player profiles and the active one; null without profiles.
    virtual ProfileConfig* GetProfileConfig();
    virtual Profile* GetActiveProfile();
    // The player's login to the game server; null when there is none.
    virtual Fm3::NetworkSession* GetSession();
    // A play-statistics record for the active profile.
    virtual void AddPlayStatistics(const Fm3::OfflineStatRecord& record);
    // The race ads' values merged into the active profile's advertising
    // statistics under the track, replay or not.
    virtual void StoreAdStatistics(AdStatistics* statistics, int trackId, bool replay);

    // The edition's loading screen; null when it has none.
    virtual Fm3::LoadingScreen* GetLoadingScreen();
    // A loading screen of a picture of its own, made (again) and sized to
    // the window; the one made for the picture, null when none was.
    virtual void LoadPictureScreen(const Fm3::String& picture);
    virtual Fm3::LoadingScreen* GetPictureScreen(const Fm3::String& picture);
    // The avatar assembly's load steps on a loading state.
    virtual void LoadAvatarTextures(Fm3::StateLoadingLegacy& state);
    virtual void LoadSkierScene(Fm3::StateLoadingLegacy& state);

    // Draws the GUI scene over the 3-D view.
    virtual void DrawGui();
    // Opens a dialog of the layouts (centred when asked); null when it
    // cannot be made.
    virtual Fm3::GuiElement* CreateDialog(const Fm3::String& name, bool modal, int linkAnimation,
                                          bool centred);
    // Opens the modal "messagebox" showing the text of that id.
    virtual void ShowMessageBox(const Fm3::String& textId);
    // The name of a GUI command's element; empty for none.
    virtual Fm3::String GetCommandName(Fm3::GuiElement* command);
    // Closes a dialog or element without animation (-1).
    virtual void CloseElement(Fm3::GuiElement* element);
    // The menu mode becomes the active mode.
    virtual void SwitchToMenu();
    // The menu mode becomes the active mode and shows a message box with
    // the text of that id over its first page.
    virtual void SwitchToMenuWithMessage(const Fm3::String& textId);
    // The version text the cash-game login sends; empty by default.
    virtual Fm3::String GetLoginVersionHash();
    // The connection's multiplexer endpoint set again after it failed.
    virtual void ResetMuxServer();
    // The menu music's play (true) or stop request.
    virtual void PlayMenuMusic(bool play);
    // The code the server gave for the last sent run, which texts show for
    // the token "[velkcode]".
    virtual void SetCodeText(const std::u16string& text);
    // The ski styles there are (0 without any).
    virtual int GetSkiStyleCount();
    // The ski display of the style; null without one.
    virtual Fm3::Pointer<Fm3::Node> CreateSki(int skiStyle);
    // Dresses a ski display or avatar for the styles, hues and equipment
    // values; false when it is not dressed (yet).
    virtual bool ApplyAvatarAppearance(Fm3::Node* avatar, int suitStyle, int skiStyle, float suitHue,
                                       float detailHue, const int equipment[3], bool fullBright,
                                       bool textureLayers);

    using Accessor = RaceHost* (*)();

    static void RegisterAccessor(Accessor accessor) { accessorFunction = accessor; }
    // The installed host; null when none is installed.
    static RaceHost* Get() { return accessorFunction ? accessorFunction() : nullptr; }
    // The installed host's player profiles saved; nothing without a host or
    // profiles.
    static void SaveProfiles();

private:
    static inline Accessor accessorFunction = nullptr;
};
