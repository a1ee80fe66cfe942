#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/app/AdStatRecord.h"

namespace Fm3
{
class Camera;
class Node;
class Renderer;
} // namespace Fm3

// The advertising statistics of the game: which ads were shown, collected
// until they are sent with the next server request. The application creates
// it on first use and deletes it at its end.
//
// The application base, below the game in the layers, creates it through a
// registered creator. This unit registers one of the bare base, which
// measures nothing, only while no other is registered, and the game's
// creator replaces it: the game's class is made whatever the order of the
// static initialisers.
class AdStatistics
{
public:
    AdStatistics();
    virtual ~AdStatistics();

    AdStatistics(const AdStatistics&) = delete;
    AdStatistics& operator=(const AdStatistics&) = delete;

    // The race ads' measurement, as the race modes drive it; the base
    // measures nothing. The scene and the renderer of a race: the old race
    // ads go, the debug display hangs under the new scene.
    virtual void SetScene(Fm3::Node* sceneRoot, Fm3::Renderer* renderer);
    virtual void RemoveRaceAds();
    // A race ad of the group: the texture's part (u0, v0, u1, v1) that
    // shows the ad with that id.
    virtual void AddRaceAd(int group, int id, const Fm3::String& textureName, const float rect[4]);
    virtual void SetGroupName(int group, const Fm3::String& name);
    // The race ads' outlines under the debug display (developer mode).
    virtual void CreateDebugGeometry();
    // One race frame seen through the camera at the race clock (seconds).
    virtual void Update(Fm3::Camera* camera, double time);
    // Every counter back to 0.
    virtual void Reset();
    virtual void PrintDebugOutput();
    virtual void ToggleDebugDisplay();

    // The ads of the menu dialogs, as the GUI reports them: a dialog showing
    // the ad appears or goes at the application time (seconds), and every
    // frame each ad of a visible dialog gets the frame time.
    virtual void StartMenuAd(int adId, int group, double applicationTime);
    virtual void EndMenuAd(int adId, int group, double applicationTime);
    virtual void AddMenuAdTime(int adId, int group, double frameTime);
    // One record per race-ad rectangle, then one per menu ad.
    virtual Fm3::Array<Fm3::AdStatRecord> CollectRecords();

    using Creator = AdStatistics* (*)();

    // The creator that Create uses from now on.
    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // The creator, unless one is registered already.
    static void RegisterDefaultCreator(Creator creator)
    {
        if (!creatorFunction)
            creatorFunction = creator;
    }
    static Creator GetCreator() { return creatorFunction; }
    // A new object, or null when no creator is registered.
    static AdStatistics* Create() { return creatorFunction ? creatorFunction() : nullptr; }

private:
    static inline Creator creatorFunction = nullptr;
};
