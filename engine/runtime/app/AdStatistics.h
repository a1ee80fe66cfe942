#pragma once

#include "engine/foundation/core/String.h"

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
// The unit registers its creator from a static initialiser, so that the
// application base, below the game in the layers, can create it; with the
// game not linked in there is none.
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

    using Creator = AdStatistics* (*)();

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new object, or null when no creator is registered.
    static AdStatistics* Create() { return creatorFunction ? creatorFunction() : nullptr; }

private:
    static inline Creator creatorFunction = nullptr;
};
