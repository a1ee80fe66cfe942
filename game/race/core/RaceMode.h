#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/app/GhostList.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/record/RaceData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EcoGroupSetup;

namespace Fm3
{
class AlphaSpotEffect;
class AlphaState;
class Avatar;
class CubeEmitter;
class DistributionMap;
class FogState;
class GuiDialog;
class GuiElement;
class GuiModel;
class Object;
class ParticleForce;
class Texture;
class ZBufferState;
class Channel2d;
class Controller;
class DebugCamera;
class Group;
class Listener;
class StatisticsSectionTimer;
class VegetationGrid;
} // namespace Fm3
class RaceVideoRecorder;



// The mode under every race. It owns the racers of one run and the race
// clock; once per frame it advances the clock, steps every racer in whole
// 0.01 s steps with one agreed step count, hands the racers' events to the
// application after each step, fades ghosts near the followed racer and
// keeps cameras, sky, sounds and vegetation with the active camera; then it
// draws the sky, the scene and the GUI. What a race means is decided by its
// states; the derived modes register them and enter the first one once the
// loading state has built the scene.
class RaceMode : public Fm3::Mode, public RaceModeInterface
{
public:
    // Registers the loading and bad-performance states, makes the finish
    // sound (when the edition names one) and the listener "RacemodeListener".
    RaceMode();
    // Removes the racers and releases everything it holds.
    ~RaceMode() override;

    // The clock, the step agreement, the events, then everything that
    // follows the camera; only Mode::Update while the loading state is on top.
    void Update(double frameTime) override;
    // The loading screen and the GUI while loading; else sky, scene, GUI.
    void Draw() override;
    void OnEvent(Fm3::Event* event) override;
    // "[videofile]" becomes the file of the last saved video,
    // "[videoname]" its name and "[videofolder]" its folder; then the
    // states' tokens.
    void ReplaceTokens(std::u16string& text) override;
    // The loading state, the music, the scene's sounds and the listener.
    void Activate() override;
    // Leaves the states, stops the music and the scene's sounds and lets go
    // of the listener.
    void Deactivate() override;

    // Builds the race scene from what the loading state loaded: the track
    // curve and its checks, the scene graph, the collision terrain, the
    // gates, the feature maps, the eco systems at the scenery level, the
    // snow at the particle level; then the scene is updated and its sounds
    // grouped. Whatever is missing is logged and left out.
    virtual void InitScene();
    // The scene graph: root, shape effects, fog, shadow colour, lights,
    // materials, skybox, "_cam" cameras, debug camera, view distance,
    // effects and texture replacements.
    virtual void BuildScene();
    // The index-th object the loading state loaded from the file; null
    // when there is none.
    virtual Fm3::Object* GetLoadedObject(const Fm3::String& file, int index);
    // The derived mode's first state after loading.
    virtual void EnterFirstState() = 0;
    // A file of the race could not be loaded: the run ends ("could not load
    // race mode scenes"), as the operator's modes want it.
    virtual void LoadingFailed();
    // What the player's modes do in its place: back to the menu, which
    // shows "message_track_load_failed".
    void ReturnToMenuAfterFailedLoading();
    // Clears the focus racer, deletes every racer, empties the list.
    virtual void RemoveAllAvatars();
    // The racer the cameras and the HUD follow; may be null.
    virtual Fm3::Avatar* GetFocusAvatar();
    // Starts every racer's physics clock ("starting physics").
    virtual void StartPhysics();
    // The HUD elements of the layout: 0 none, 1 start, 2 racing, 3 at a
    // checkpoint, 4 the name lines only, 5 the name lines with speed and
    // radar; the ghost's line only with withGhost. Elements the layout does
    // not show are hidden, the radar is closed. True when an element that
    // carries advertisements was made or shown again.
    virtual bool CreateHudLayout(int layout, bool withGhost);
    // Makes (placed by h, v and margin m), shows again or hides the HUD
    // element of the slot; true when it was made or shown again.
    virtual bool SetHudElement(bool show, Fm3::GuiElement*& slot, const Fm3::String& name, int h, int v,
                               float m);
    // Closes the layout elements and the radar.
    virtual void CloseHudElements();
    virtual int GetHudLayout();
    // An advertisement placed in a HUD element; nothing here.
    virtual void AttachHudAd(Fm3::GuiElement* element, const Fm3::String& adName);
    // The banners behind menus over the race, and closing them.
    virtual void ShowMenuBackAds();
    virtual void FreeAdBanners();
    // A race time: sign (blank or "-"), minutes, two-digit seconds and the
    // fraction truncated to that many decimals (none for 0 or less).
    virtual std::u16string FormatTime(int ms, int decimals);
    // A difference: sign ("+" or "-"), a blank, then under a minute seconds
    // with three decimals, else minutes and seconds.
    virtual std::u16string FormatTimeDiff(int ms);
    // The same texts written over out, whose room is reused: the HUD
    // writes them every frame.
    static void WriteTime(int ms, int decimals, std::u16string& out);
    static void WriteTimeDiff(int ms, std::u16string& out);
    // The difference to the ghost as the HUD shows it: the player ahead
    // (below 0) in "green", behind in "red"; a tie is neither, so it has no
    // sign and the ghost's own colour ("ghost").
    static void WriteHudTimeDiff(int ms, std::u16string& out);
    static const char* HudDiffColour(int ms);
    // The one rule of the gap every screen shows at the finish: the own
    // time there minus the comparison's time at the same checkpoint, so
    // that "-" is ahead and "+" behind. A comparison that never reached it
    // (its time there 0) is behind whatever its final time: the gap is the
    // distance to that final time, ahead. Saturated to the int range.
    static int FinishGap(int ownTime, int comparisonTime, int comparisonFinal);
    // Every racer's opacity: ghosts fade out near the focus racer, a stopped
    // replay is hidden.
    virtual void UpdateAvatarOpacity(Fm3::Avatar* racer);
    virtual Fm3::String GetEditionName();
    // The ghost queue turned into racers, in queue order, and then emptied.
    // A null entry is logged and skipped. Outside video mode, when the
    // profile hides ghosts, every entry after the first is made without
    // physics; noPhysics makes the first so too. False when a racer could
    // not be made.
    virtual bool CreateGhostAvatars(bool noPhysics);
    // When the queue is empty, the racers' recorded runs (null for a racer
    // without one) go back into it in racer order, the focus racer's left
    // out when asked: the same race once more.
    virtual void QueueRecordedRuns(bool excludeFocus);
    // A racer replaying a copy of the recorded run, or without physics only
    // holding it ("creating new skier"); it joins the racers.
    virtual Fm3::Avatar* CreateSkierFromRaceData(RaceData* raceData, bool noPhysics);
    // A racer for a new run of the player on the mode's track and weather;
    // it joins the racers.
    virtual Fm3::Avatar* CreatePlayerSkier(PlayerData* playerData, int raceType, int credit, int referenceTime);

    // Queues a recorded run as a future ghost: only a run of the mode's
    // track and race type unless forced; another is refused with the log
    // line "incompatible ghost, trackid or racetype differs". False for null.
    bool AddGhost(RaceData* raceData, bool force);
    // AddGhost without force, to the front of the queue.
    bool AddGhostFirst(RaceData* raceData);
    // The queued run at the index; null out of range.
    Fm3::Pointer<RaceData> GetGhost(int index) const;
    int GetGhostCount() const { return ghostQueue.GetQuantity(); }
    void ClearGhosts();
    // The queue becomes the two runs that AddGhost accepts, in that order.
    void ReplaceGhosts(RaceData* first, RaceData* second);

    // The track of the edition's content, its scene and skybox files, the
    // eco systems' model files and the music; false for an unknown track.
    bool Init(int trackId, int weatherId, int raceType);

    // Takes the racer over; it is stepped, updated and drawn from now on.
    void AddAvatar(Fm3::Avatar* racer);
    // Null when there is no racer at the index.
    Fm3::Avatar* GetAvatar(int index) const;
    int IndexOfAvatar(const Fm3::Avatar* racer) const;
    int GetAvatarCount() const { return avatars.GetQuantity(); }
    void SetFocusAvatar(Fm3::Avatar* racer) { mpFocusAvatar = racer; }
    void SetPendingGhost(RaceData* record) { mpPendingGhost = record; }
    RaceData* GetPendingGhost() const { return mpPendingGhost; }

    // The HUD element slots, in the order CloseHudElements closes them.
    enum HudSlot
    {
        HudPlayerSpeed,
        HudGhostName,
        HudGhostNameStarting,
        HudPlayerTime,
        HudPlayerName,
        HudPlayerNameStarting,
        HudRadar,
        HudSlotCount
    };
    Fm3::GuiElement* GetHudElement(int slot) const { return hudElements[slot]; }
    // The first made and shown of "PlayerName", "PlayerTime",
    // "PlayerNameStarting"; null when none.
    Fm3::GuiDialog* GetNameLine() const;
    // The first made and shown of "GhostName", "GhostNameStarting".
    Fm3::GuiDialog* GetGhostLine() const;
    // Places every shown racer's marker on the radar at its position.
    void UpdateRadar();
    // The markers of the two racers change places (the followed racer's is
    // drawn on top).
    void SwapRadarMarkers(Fm3::Avatar* racer, Fm3::Avatar* other);
    // The marker of a racer; null when it is not on the radar.
    Fm3::Spatial* GetRadarMarker(const Fm3::Avatar* racer) const;
    Fm3::Node* GetRadarRoot() const { return mpRadarRoot; }
    Fm3::GuiModel* GetRadarView() const { return mpRadarView; }
    // The finish-line banner; the finish sound plays when asked.
    void ShowFinishLineAd(bool playSound);
    // The finish-line banner closed with the animation and forgotten.
    void CloseFinishLineAd(int closeAnimation);
    Fm3::GuiElement* GetFinishLineAd() const { return mpFinishLineAd; }
    // Row 0 (first) or row 1 of the ghost rows when there are two; else an
    // empty row.
    Fm3::GhostListEntry GetGhostListEntry(bool first) const;

    // The camera of the camera mode and, for the main camera, the focus
    // racer's view position (else zero).
    Fm3::Pointer<Fm3::Camera> GetActiveCamera(Fm3::Vector3f& viewPosition);

    // Video capture, only while recording: "hqvideo" records 4 sub-frames
    // at the renderer's size; otherwise quality 0 gives 2 sub-frames and 1
    // gives 4 (any other keeps the count), at 640 x 480 and 2048 kbit/s. A
    // running recorder is stopped first. Stopping ends the recorder and
    // puts the sub-frames back to 1; a video that could not be saved is told
    // in the message box "message_video_failed", a saved one in
    // "message_video_saved" with its file (the tokens of ReplaceTokens).
    void StartVideoCapture(int quality);
    void StopVideoCapture();

    // Pauses every racer's and the scene's sounds and stops the clock.
    void PauseRace();
    // Resumes them at the profile's volume and lets the clock run.
    void ResumeRace();

    // The view distance (200 m in snowfall whatever is asked) with its fog:
    // linear from 0.75 d to 0.99 d, or in snowfall exponential to d - 5 with
    // a tenth left at its end; the sliced terrain, the racers and the debug
    // camera follow it.
    void SetViewDistance(float metres);
    // The steps of the scene set-up, in the order InitScene runs them.
    void InitCurves();
    void PrepareShapeEffects();
    void InitCollisions();
    void InitFlags();
    void LoadFeatureMaps();
    void PrepareEcoSystems();
    void PopulateEcoSystems(int sceneryLevel);
    void InitSnowForces();
    void InitSnowParticles();
    // Asks the start sound under "sounds" to play, when both exist.
    void PlayStartBeep();

    // The scene object of that name under the scene root; null without one.
    Fm3::Object* FindSceneObject(const char* name) const;
    float GetViewDistance() const { return viewDistance; }
    Fm3::FogState* GetFogState() const { return mpFogState; }
    int GetEcoGroupCount() const { return static_cast<int>(ecoGroups.size()); }
    EcoGroupSetup* GetEcoGroup(int i) const { return ecoGroups[static_cast<std::size_t>(i)].get(); }

    // The skier's view of the race mode.
    void AcquireGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node) override;
    void ReleaseGateFlag(int gateIndex, bool firstFlag) override;
    Fm3::SegmentedCurvef* FindSpline(const Fm3::String& name) override;
    void PostEvent(Fm3::Event* event) override;

    // The developer time scale's factor of an index from -3 to 3.
    static double TimeScale(int index);
    // The single-precision 0.01 of one physics step, as a double.
    static constexpr double SingleStep = 0.009999999776482582;
    // Room for and growth of the step-time histories.
    static constexpr int HistoryCapacity = 10000;
    static constexpr int HistoryGrowth = 100;

    const Fm3::Array<float>& GetFrameTimes() const { return frameTimes; }
    const Fm3::Array<float>& GetStepTimes() const { return stepTimes; }
    Fm3::Array<float>& GetFrameTimes() { return frameTimes; }
    Fm3::Array<float>& GetStepTimes() { return stepTimes; }
    int GetQueuedEventCount() const { return queuedEvents.GetQuantity(); }
    Fm3::Listener* GetListener() const { return mpListener; }
    Fm3::Channel2d* GetFinishChannel() const { return mpFinishChannel; }
    Fm3::Channel2d* GetMusicChannel() const { return mpMusicChannel; }
    Fm3::StatisticsSectionTimer* GetStatistics() const { return mpStatistics; }

    // Track data of Init.
    int raceType;
    int trackId;
    Fm3::String sceneFile;
    Fm3::String trackName;
    Fm3::String skyboxFile;
    Fm3::String trackArea;
    int startPosition;
    int benchmarkPosition;
    Fm3::Array<Fm3::String> modelFiles;

    // Clock control: the race stands still while paused; a single-step
    // request moves it by one physics step; the developer time-scale index
    // runs from -3 to 3 (0 real time).
    std::uint8_t paused;
    std::uint8_t singleStepRequest;
    int timeScaleIndex;
    // Video: all camera types and markers; while recording the clock moves
    // by 1 / (25 x sub-frames) per frame when there is a recorder.
    std::uint8_t videoMode;
    std::uint8_t recording;
    // A replay runs: what belongs to a run being raced (the online time
    // left) is not shown.
    bool replaying = false;
    int subFrames;
    std::unique_ptr<RaceVideoRecorder> mpRecorder;
    // The file of the last video saved, as the player is told it.
    std::string savedVideoFile;

    // 0 the focus racer's secondary camera, 1 its main camera, 2 its third
    // camera, 3 the debug camera.
    int cameraMode;
    Fm3::Avatar* mpFocusAvatar;
    Fm3::DebugCamera* mpDebugCamera;       // owned
    Fm3::Pointer<Fm3::Camera> mpPanoramaCamera;

    // The scene, as the scene set-up leaves it.
    Fm3::Pointer<Fm3::Node> mpDynamicFlags;
    Fm3::Pointer<Fm3::Node> mpSkybox;
    Fm3::Pointer<Fm3::Node> mpSounds;
    Fm3::Pointer<Fm3::Group> mpSceneSoundGroup;
    Fm3::Pointer<Fm3::Light> mpWorldLight;
    Fm3::Pointer<Fm3::Controller> mpFallingSnow;
    Fm3::Pointer<Fm3::Controller> mpGroundSnow;
    Fm3::Array<Fm3::Pointer<Fm3::SegmentedCurvef>> curveShapes;
    Fm3::VegetationGrid* mpVegetationGrid; // owned
    // The scene set-up's parts: the "flags" gates' static flags hang under
    // the scene; the snow's texture, forces, emitter and shared states.
    Fm3::Pointer<Fm3::FogState> mpFogState;
    Fm3::Pointer<Fm3::Texture> mpSnowTexture;
    Fm3::Pointer<Fm3::ParticleForce> mpSnowForces[3];
    Fm3::Pointer<Fm3::CubeEmitter> mpSnowEmitter;
    Fm3::Pointer<Fm3::Spatial> mpFallingSnowMesh;
    Fm3::Pointer<Fm3::Spatial> mpGroundSnowMesh;
    float viewDistance;
    int particleLevel;

    // The GUI is drawn while either is set; loading until the first frame
    // after loading; the background colour is set on the next draw.
    std::uint8_t guiDraw;
    std::uint8_t guiDrawHud;
    std::uint8_t loading;
    std::uint8_t backgroundRequest;
    Fm3::ColorRGB backgroundColor;

    // The server's ghost rows of the current run.
    Fm3::Array<Fm3::GhostListEntry> ghostRows;
    // The rows that go with the pending ghost, the ghost of the next run.
    Fm3::Array<Fm3::GhostListEntry> pendingGhostRows;

protected:
    Fm3::Array<Fm3::Avatar*> avatars;
    Fm3::Array<Fm3::Pointer<RaceData>> ghostQueue;
    Fm3::Pointer<RaceData> mpPendingGhost;
    Fm3::Array<Fm3::Event*> queuedEvents;
    Fm3::Pointer<Fm3::Channel2d> mpFinishChannel;
    Fm3::Pointer<Fm3::Channel2d> mpMusicChannel;
    Fm3::Pointer<Fm3::Listener> mpListener;
    int hudLayout;
    Fm3::GuiElement* hudElements[HudSlotCount];
    Fm3::GuiModel* mpRadarView;
    Fm3::Pointer<Fm3::Node> mpRadarRoot;
    Fm3::Pointer<Fm3::Node> mpRadarMap;
    // The height of the map's lowest point, where the markers lie.
    float radarHeight = 0.0f;
    // One per racer, in racer order; null for a racer not on the radar.
    std::vector<Fm3::Pointer<Fm3::Spatial>> radarMarkers;
    Fm3::Pointer<Fm3::Spatial> mpFocusMarker;
    // "ad_menuback_top", "ad_menuback_bottom", "ad_menuback_skier".
    Fm3::GuiElement* menuBackAds[3];
    Fm3::GuiElement* mpFinishLineAd;

    // A new racer joins the racers, its sounds silent while the race is
    // paused and else at the profile's avatar volume; the racer is returned.
    Fm3::Avatar* EnterNewRacer(Fm3::Avatar* racer);

private:
    // The clock's advance for a frame time, which becomes the scaled one.
    void AdvanceClock(double& frameTime);
    // Steps every racer the agreed number of steps, dispatching the events
    // of each step before the next.
    void StepRacers();
    void DispatchEvents();
    void UpdateFollowers(double frameTime);
    // The radar opened with the track's map and the racers' markers.
    void OpenRadar();
    // The radar element closed, the markers and the radar nodes let go.
    void CloseRadar();

    Fm3::StatisticsSectionTimer* mpStatistics; // owned
    std::vector<std::unique_ptr<EcoGroupSetup>> ecoGroups;
    std::unique_ptr<Fm3::TerrainQuadtree> terrainTree;
    std::unique_ptr<Fm3::DistributionMap> featureMapOwned;
    std::unique_ptr<Fm3::DistributionMap> shadowMapOwned;
    Fm3::PerformanceTimer performanceTimer;
    Fm3::Array<float> frameTimes;
    Fm3::Array<float> stepTimes;
};
