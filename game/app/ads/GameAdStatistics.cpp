/*
 * Ad statistics for races and menus are gathered here and handed out as records. SetScene comes
 * first, AddRaceAd then ties ads to textures, and Update runs each frame: it builds the
 * projection, lets the ads measure themselves, totals their values by group and gives each ad the
 * bucket of its group's share. Menu ads take a separate path of start, time and end calls, kept in
 * menuAds by ad id. CollectRecords and PrintDebugOutput read the totals without clearing them;
 * Reset does that. The race ads are owned here and deleted on a scene change or with the object.
 */
#include "game/app/ads/GameAdStatistics.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/app/ads/AdLogCategories.h"
#include "game/app/ads/AdRectangle.h"
#include "game/app/ads/RaceAd.h"

using Fm3::AdStatisticsLogCategory;
using Fm3::Log;

namespace
{

// A fraction of the screen area: on a screen of 1000 by 1000 pixels, 0.001 is 1000 pixels.
constexpr float DefaultMinimumSize = 0.001f;
// A squared distance, so the limit is 300 world units.
constexpr float DefaultMaximumDistanceSquared = 90000.0f;
constexpr float DefaultMinimumPart = 0.8f;

// The game's class replaces the bare base wherever the game is linked in.
[[maybe_unused]] const bool registered =
    (AdStatistics::RegisterCreator([]() -> AdStatistics* { return new GameAdStatistics(); }), true);

} // namespace

GameAdStatistics::GameAdStatistics()
    : raceAds(1, 1), renderer(nullptr), sceneRoot(nullptr), camera(nullptr), debugDisplay(false),
      groupNames(1, 1), groupValues(1, 1), menuAds(1, 1), minimumSize(DefaultMinimumSize),
      maximumDistanceSquared(DefaultMaximumDistanceSquared), minimumPart(DefaultMinimumPart)
{
}

GameAdStatistics::~GameAdStatistics()
{
    RemoveRaceAds();
}

void GameAdStatistics::SetScene(Fm3::Node* newSceneRoot, Fm3::Renderer* newRenderer)
{
    // The race ads were built against the old scene root, so they go before the root is replaced.
    // The old camera is dropped until the next Update supplies one. Menu ads and group names carry
    // over to the new scene.
    debugNode = nullptr;
    if (sceneRoot)
        RemoveRaceAds();
    sceneRoot = newSceneRoot;
    renderer = newRenderer;
    camera = nullptr;
    debugNode = new Fm3::Node();
    debugNode->forceCull = true;
    debugDisplay = false;
    if (sceneRoot)
        sceneRoot->AttachChild(debugNode);
}

void GameAdStatistics::RemoveRaceAds()
{
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
        delete raceAds[i];
    raceAds.RemoveAll();
}

void GameAdStatistics::AddRaceAd(int group, int id, const Fm3::String& textureName, const float rect[4])
{
    // Logged before the search, so the line appears even when no texture matches and no ad is
    // created.
    Log::CategoryInfo(AdStatisticsLogCategory, "AdStatistics: added rect (group: %i, id: %i)", group, id);
    Fm3::TextureManager* textures = renderer ? renderer->GetTextureManager() : nullptr;
    if (!textures)
        return;
    // Only the first texture whose image has the name gets a RaceAd; the search goes on after it
    // just to report further ones.
    bool found = false;
    for (int i = 0; i < textures->GetEntrySlotCount(); ++i)
    {
        Fm3::TextureManager::Entry* entry = textures->GetEntry(i);
        Fm3::Texture* texture = entry ? entry->texture : nullptr;
        Fm3::SceneObject* image = texture ? texture->GetImage().Get() : nullptr;
        if (!image || !(image->GetName() == textureName))
            continue;
        if (found)
        {
            Log::CategoryError(AdStatisticsLogCategory, "Texture name is existing several times. ");
            Log::CategoryError(AdStatisticsLogCategory, "%s", textureName.GetText());
            continue;
        }
        found = true;
        Log::CategoryInfo(AdStatisticsLogCategory, "Texture %s found, checking geometry", textureName.GetText());
        raceAds.Append(new RaceAd(this, image, sceneRoot, rect, group, id));
    }
}

// Names and values grow together to the same length. The early return looks at the names alone, so
// both arrays should be grown only through here. Callers rule out negative groups. Asking for
// group 3 with two entries present gives four, the new values 0.
void GameAdStatistics::EnsureGroup(int group)
{
    if (group < groupNames.GetQuantity())
        return;
    groupNames.SetQuantity(group + 1);
    while (groupValues.GetQuantity() < group + 1)
        groupValues.Append(0.0f);
}

void GameAdStatistics::SetGroupName(int group, const Fm3::String& name)
{
    if (group < 0)
        return;
    EnsureGroup(group);
    groupNames.SetElement(group, name);
}

Fm3::String GameAdStatistics::GetAdGroupName(int group) const
{
    return group >= 0 && group < groupNames.GetQuantity() ? groupNames[group] : Fm3::String();
}

// Update rewrites the values only when something was visible, so this can be the figure of an
// earlier frame.
float GameAdStatistics::GetGroupValue(int group) const
{
    return group >= 0 && group < groupValues.GetQuantity() ? groupValues[group] : 0.0f;
}

void GameAdStatistics::CreateDebugGeometry()
{
    if (!debugNode)
        return;
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
        raceAds[i]->CreateDebugGeometry(debugNode);
}

// A share of 0.3 scales to 1.5 and gives bucket 1; a share of 1 scales to 5 and stops at 4. The
// total must be above 0, which Update checks first.
int GameAdStatistics::ShareBucket(float groupValue, float totalValue)
{
    // The integer part of 5 x the share, the whole space counted as 4;
    // compared rather than converted, so that no value can overflow.
    const float scaled = static_cast<float>(ShareBuckets) * (groupValue / totalValue);
    int k = 0;
    while (k < ShareBuckets - 1 && scaled >= static_cast<float>(k + 1))
        ++k;
    return k;
}

void GameAdStatistics::Update(Fm3::Camera* frameCamera, double time)
{
    camera = frameCamera;
    if (camera)
    {
        float l = 0.0f;
        float r = 0.0f;
        float b = 0.0f;
        float t = 0.0f;
        float n = 0.0f;
        float f = 0.0f;
        camera->GetFrustum(l, r, b, t, n, f);
        // Perspective matrix for a view along -z: a point at z = -n ends at depth -1, one at z =
        // -f at 1, and w becomes -z. It must be ready before the ads update below, because their
        // rectangles are projected through it.
        projection = Fm3::Matrix4f();
        projection(0, 0) = 2.0f * n / (r - l);
        projection(0, 2) = (r + l) / (r - l);
        projection(1, 1) = 2.0f * n / (t - b);
        projection(1, 2) = (t + b) / (t - b);
        projection(2, 2) = -(f + n) / (f - n);
        projection(2, 3) = -2.0f * f * n / (f - n);
        projection(3, 2) = -1.0f;
    }

    float sum = 0.0f;
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
    {
        raceAds[i]->Update(time);
        sum += raceAds[i]->GetValue();
    }
    // With nothing visible, the group values and buckets keep their last state, and no share is
    // divided by 0.
    if (sum > 0.0f)
    {
        for (int g = 0; g < groupValues.GetQuantity(); ++g)
            groupValues[g] = 0.0f;
        // Group totals must be complete before any bucket is chosen, hence two loops. Values of
        // 0.002 and 0.001 in one group and 0.001 in an ad without a group give shares of 0.75 and
        // 0.25, so buckets 3 and 1.
        for (int i = 0; i < raceAds.GetQuantity(); ++i)
        {
            int group = 0;
            int id = 0;
            raceAds[i]->GetGroupAndId(group, id);
            if (group < 0)
                continue;
            EnsureGroup(group);
            groupValues[group] += raceAds[i]->GetValue();
        }
        for (int i = 0; i < raceAds.GetQuantity(); ++i)
        {
            int group = 0;
            int id = 0;
            raceAds[i]->GetGroupAndId(group, id);
            // An ad without a group holds a share of its own.
            const float groupValue = group < 0 ? raceAds[i]->GetValue() : groupValues[group];
            raceAds[i]->SetShareBucket(ShareBucket(groupValue, sum));
        }
    }

    if (debugNode)
        debugNode->UpdateTransformsAndBounds(time, true);
}

void GameAdStatistics::Reset()
{
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
    {
        for (int j = 0; j < raceAds[i]->GetRectangleCount(); ++j)
            raceAds[i]->GetRectangle(j)->Reset();
    }
    for (int i = 0; i < menuAds.GetQuantity(); ++i)
    {
        // shownCount is kept, so a menu ad on screen during the reset goes on adding time, while
        // its impressions stay at 0 until the next start.
        menuAds[i].impressions = 0;
        menuAds[i].totalTime = 0.0;
    }
}

void GameAdStatistics::PrintDebugOutput()
{
    Log::CategoryInfo(AdStatisticsLogCategory, "AdStatistics debug output:");
    Log::CategoryInfo(AdStatisticsLogCategory, "menu ads:");
    for (int i = 0; i < menuAds.GetQuantity(); ++i)
    {
        const MenuAdRecord& ad = menuAds[i];
        Log::CategoryInfo(AdStatisticsLogCategory, "group:%i, id:%i, time:%f, impressions:%i", ad.group, ad.adId,
                          ad.totalTime, ad.impressions);
    }
    Log::CategoryInfo(AdStatisticsLogCategory, "race ads:");
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
    {
        int group = 0;
        int id = 0;
        raceAds[i]->GetGroupAndId(group, id);
        for (int j = 0; j < raceAds[i]->GetRectangleCount(); ++j)
        {
            const AdRectangle* rectangle = raceAds[i]->GetRectangle(j);
            int impressions = 0;
            float timeShown = 0.0f;
            float sizeTime = 0.0f;
            rectangle->GetCounters(impressions, timeShown, sizeTime);
            const Fm3::Vector3f centre = rectangle->GetCentre();
            Log::CategoryInfo(AdStatisticsLogCategory, "%i; %i; %i; %f; %f; %f; %f", group, id, impressions,
                              static_cast<double>(timeShown), static_cast<double>(sizeTime),
                              static_cast<double>(centre.x), static_cast<double>(centre.z));
        }
    }
}

void GameAdStatistics::ToggleDebugDisplay()
{
    debugDisplay = !debugDisplay;
    if (debugNode)
        debugNode->forceCull = !debugDisplay;
}

// Searches by ad id alone, so an id has a single record, which keeps the group it was first
// started with. The pointer leads into the array and should not be held across an Append.
GameAdStatistics::MenuAdRecord* GameAdStatistics::FindMenuAdRecord(int adId)
{
    for (int i = 0; i < menuAds.GetQuantity(); ++i)
    {
        if (menuAds[i].adId == adId)
            return &menuAds[i];
    }
    return nullptr;
}

const GameAdStatistics::MenuAdRecord* GameAdStatistics::FindMenuAd(int adId) const
{
    return const_cast<GameAdStatistics*>(this)->FindMenuAdRecord(adId);
}

void GameAdStatistics::StartMenuAd(int adId, int group, double applicationTime)
{
    MenuAdRecord* ad = FindMenuAdRecord(adId);
    if (!ad)
        ad = menuAds.Append(MenuAdRecord{adId, group, 0, 0, -1.0, 0.0});
    if (!ad)
        return;
    // Starts nest: two starts and one end leave two impressions and a shownCount of 1, so time
    // still counts.
    ++ad->impressions;
    ++ad->shownCount;
    ad->startTime = applicationTime;
}

void GameAdStatistics::EndMenuAd(int adId, int, double)
{
    MenuAdRecord* ad = FindMenuAdRecord(adId);
    // An end without a matching start is logged and changes nothing, so shownCount cannot drop
    // below 0 here.
    if (!ad || ad->shownCount <= 0)
    {
        Log::CategoryError(AdStatisticsLogCategory, "GuiAdEnd Refcount <0");
        return;
    }
    // The frames it was shown in have counted its time already.
    if (--ad->shownCount == 0)
        ad->startTime = -1.0;
}

// Each call adds the frame time once, however many starts are open. An ad that is unknown or not
// being shown is passed over silently.
void GameAdStatistics::AddMenuAdTime(int adId, int, double frameTime)
{
    for (int i = 0; i < menuAds.GetQuantity(); ++i)
    {
        if (menuAds[i].adId == adId && menuAds[i].shownCount > 0)
        {
            menuAds[i].totalTime += frameTime;
            return;
        }
    }
}

Fm3::Array<Fm3::AdStatRecord> GameAdStatistics::CollectRecords()
{
    Fm3::Array<Fm3::AdStatRecord> records(1, 1);
    for (int i = 0; i < raceAds.GetQuantity(); ++i)
    {
        int group = 0;
        int id = 0;
        raceAds[i]->GetGroupAndId(group, id);
        // Each rectangle gets its own record, so an ad with three rectangles yields three records
        // with the same group and id.
        for (int j = 0; j < raceAds[i]->GetRectangleCount(); ++j)
        {
            const AdRectangle* rectangle = raceAds[i]->GetRectangle(j);
            Fm3::AdStatRecord record;
            record.group = group;
            record.keyPart = id;
            float sizeTime = 0.0f;
            rectangle->GetCounters(record.impressions, record.time, sizeTime);
            for (int k = 0; k < ShareBuckets; ++k)
                record.shares[k] = rectangle->GetShare(k);
            const Fm3::Vector3f centre = rectangle->GetCentre();
            record.centreX = centre.x;
            record.centreZ = centre.z;
            records.Append(record);
        }
    }
    for (int i = 0; i < menuAds.GetQuantity(); ++i)
    {
        Fm3::AdStatRecord record;
        record.group = menuAds[i].group;
        // The offset shifts menu ad ids away from the race ad ids that use the same field. Shares
        // and centre are not set for menu ads and keep whatever a new record starts with.
        record.keyPart = MenuAdKeyOffset + menuAds[i].adId;
        record.time = static_cast<float>(menuAds[i].totalTime);
        record.impressions = menuAds[i].impressions;
        records.Append(record);
    }
    return records;
}
