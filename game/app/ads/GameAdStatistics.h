#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/app/AdStatistics.h"
#include "game/app/ads/RaceAdOwner.h"

#include <cstdint>

namespace Fm3
{
class Node;
} // namespace Fm3

class RaceAd;

// The game's advertising statistics. Race ads: the rectangles of the
// edition's ads on the race scene's meshes, measured every race frame
// through the race camera, with each group's share of the visible ad space
// sorted into five buckets. Menu ads: how often and how long the GUI showed
// each ad of its dialogs. Its creator replaces the base's when the game is
// linked in.
class GameAdStatistics : public AdStatistics, public RaceAdOwner
{
public:
    static constexpr int ShareBuckets = 5;
    // Menu ads' key parts follow the race ads' ids.
    static constexpr int MenuAdKeyOffset = 127;

    // One ad of the menu dialogs.
    struct MenuAdRecord
    {
        std::int32_t adId;
        std::int32_t group;
        std::int32_t impressions;
        // How many dialogs show it now.
        std::int32_t shownCount;
        // Application time (seconds) it was last shown at; -1 while not shown.
        double startTime;
        // The sum of the frame times during which it was shown.
        double totalTime;
    };

    GameAdStatistics();
    ~GameAdStatistics() override;

    void SetScene(Fm3::Node* sceneRoot, Fm3::Renderer* renderer) override;
    void RemoveRaceAds() override;
    void AddRaceAd(int group, int id, const Fm3::String& textureName, const float rect[4]) override;
    void SetGroupName(int group, const Fm3::String& name) override;
    void CreateDebugGeometry() override;
    void Update(Fm3::Camera* camera, double time) override;
    void Reset() override;
    void PrintDebugOutput() override;
    void ToggleDebugDisplay() override;

    void StartMenuAd(int adId, int group, double applicationTime) override;
    // Ends one showing; the time was counted frame by frame.
    void EndMenuAd(int adId, int group, double applicationTime) override;
    void AddMenuAdTime(int adId, int group, double frameTime) override;
    Fm3::Array<Fm3::AdStatRecord> CollectRecords() override;

    Fm3::Camera* GetAdCamera() const override { return camera; }
    const Fm3::Matrix4f& GetAdProjection() const override { return projection; }
    float GetMinimumAdSize() const override { return minimumSize; }
    float GetMaximumAdDistanceSquared() const override { return maximumDistanceSquared; }
    float GetMinimumAdPart() const override { return minimumPart; }
    bool IsAdDebugDisplayOn() const override { return debugDisplay; }
    Fm3::String GetAdGroupName(int group) const override;

    int GetRaceAdCount() const { return raceAds.GetQuantity(); }
    RaceAd* GetRaceAd(int i) const { return raceAds[i]; }
    // The visible value of the group in the last frame with visible ads.
    float GetGroupValue(int group) const;
    int GetMenuAdCount() const { return menuAds.GetQuantity(); }
    // The record of the menu ad, or null.
    const MenuAdRecord* FindMenuAd(int adId) const;
    Fm3::Node* GetDebugNode() const { return debugNode; }

    // The bucket of a share of the visible ad space: 0 below 0.2, 1 below
    // 0.4, ... 4 from 0.8 on.
    static int ShareBucket(float groupValue, float totalValue);

private:
    MenuAdRecord* FindMenuAdRecord(int adId);
    // Grows the group arrays so that the group has an entry.
    void EnsureGroup(int group);

    Fm3::Array<RaceAd*> raceAds;
    Fm3::Renderer* renderer;
    Fm3::Node* sceneRoot;
    Fm3::Camera* camera;
    Fm3::Matrix4f projection;
    Fm3::Pointer<Fm3::Node> debugNode;
    bool debugDisplay;
    Fm3::Array<Fm3::String> groupNames;
    Fm3::Array<float> groupValues;
    Fm3::Array<MenuAdRecord> menuAds;
    float minimumSize;
    float maximumDistanceSquared;
    float minimumPart;
};
