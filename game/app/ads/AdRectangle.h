#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{
class Effect;
class Node;
class SphereBV;
class TextMesh;
} // namespace Fm3

class RaceAd;
class RaceAdOwner;

// One world rectangle of a race ad. Every frame it decides whether it is
// seen (range, view, visible part, size on screen) and sums impressions,
// time shown and size x time, and the visible value of the frame into the
// share its group earned.
class AdRectangle
{
public:
    static constexpr int ShareCount = 5;

    // The corners in the order of the ad's texture corners.
    AdRectangle(RaceAdOwner* statistics, const Fm3::Vector3f worldCorners[4], RaceAd* raceAd);
    ~AdRectangle();

    AdRectangle(const AdRectangle&) = delete;
    AdRectangle& operator=(const AdRectangle&) = delete;

    // Measures the rectangle through the owner's camera at the time
    // (seconds) and counts it when it is seen.
    void Update(double time);
    // Whether it is visible, its projected size (fraction of the screen
    // area) and the part of it inside the view.
    bool Measure(float& size, float& part);
    void GetCounters(int& impressionsOut, float& timeShownOut, float& sizeTimeSumOut) const;
    // Share k (0..4); 0 for another k.
    float GetShare(int k) const;
    // Adds the visible value of this frame to share k (0..4).
    void AddToShare(int k);
    // The visible value of the last update (size x frame time, 0 unseen).
    float GetValue() const { return value; }
    Fm3::Vector3f GetCentre() const { return centre; }
    const Fm3::Vector3f& GetCorner(int i) const { return corners[i & 3]; }
    float GetRadius() const { return radius; }
    // Counters, shares and times back to 0.
    void Reset();

    // An outline quad drawn with the effect and the label that the updates
    // write to, both under the debug node.
    void CreateDebugGeometry(Fm3::Node* debugNode, Fm3::Effect* effect);
    Fm3::TextMesh* GetDebugLabel() const;

    // Within the owner's distance and not culled by the camera's frustum.
    bool IsInRange();
    // In range with every corner inside the frustum.
    bool IsFullyVisible();
    // The fraction of the screen the rectangle covers when fully visible
    // and facing the camera, else 0.
    float GetProjectedSize();

private:
    Fm3::Vector3f corners[4];
    Fm3::Vector3f centre;
    float radius;
    // The bounding sphere as the camera's frustum test takes it.
    Fm3::Pointer<Fm3::SphereBV> bound;
    double impressionStart;
    bool seen;
    float shares[ShareCount];
    float sizeTimeSum;
    float timeShown;
    int impressions;
    float impressionSizeTime;
    double lastUpdate;
    float value;
    RaceAdOwner* statistics;
    RaceAd* raceAd;
    Fm3::Pointer<Fm3::TextMesh> debugLabel;
};
