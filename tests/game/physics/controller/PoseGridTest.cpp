/*
 * Checks the weights that blend the skier's pose clips, first as plain arithmetic and then through
 * the controller. A table of cases feeds PoseGrid::Weigh and compares the count of weighted clips,
 * their sum and chosen single weights. The second test sets the controller's master weight, blends
 * the grid and reads the result back from the rig, then does the same for the two clips of the
 * start.
 */
#include "game/physics/controller/PoseGrid.h"
#include "game/physics/SkierRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Fm3;
using namespace SkierTesting;

namespace
{

struct Weights
{
    float pose[PoseGrid::PoseCount];
    float jump[PoseGrid::JumpCount];

    // Counts strictly positive weights, so even a share of 0.00005 counts as a clip in use.
    int Carrying() const
    {
        int n = 0;
        for (float w : pose)
            n += w > 0.0f ? 1 : 0;
        for (float w : jump)
            n += w > 0.0f ? 1 : 0;
        return n;
    }
    float Sum() const
    {
        float sum = 0.0f;
        for (float w : pose)
            sum += w;
        for (float w : jump)
            sum += w;
        return sum;
    }
};

// Rows are filled by position, so the order of these fields must match the order of values in the
// table.
struct GridCase
{
    const char* what;
    float lean, stance, edge, steer, air, master;
    // Expected: how many clips carry weight, their sum, and single clips.
    int carrying;
    // Equals the master weight in each row, because the shares only divide it up and pose and jump
    // clips draw on the same total.
    float sum;
    // Only a sample of the clips; those left out are covered by the count and the sum.
    std::vector<std::pair<int, float>> pose;
    std::vector<std::pair<int, float>> jump;
};

TEST(PoseGrid, WeightsFollowThePoseValues)
{
    // Index 12 L + 4 H + 2 E + K.
    auto at = [](int l, int h, int e, int k) { return PoseGrid::PoseIndex(l, h, e, k); };
    // Each weight is a product of one share per axis. Lean 0.25 lies halfway between levels 0 and
    // 1, as does stance 0.25, and edge 0.5 halves again: 0.5 x 0.5 x 0.5 = 0.125 on 8 clips. Half
    // in the air at master 0.5, the pose grid gets 0.25, split by edge into 0.125 twice, and the
    // jump grid gets the other 0.25.
    const std::vector<GridCase> cases = {
        {"no steering: steering level 0 only; edge 0.5 splits evenly; 8 share between levels",
         0.25f,
         0.25f,
         0.5f,
         0.0f,
         0.0f,
         1.0f,
         8,
         1.0f,
         {{at(0, 0, 0, 0), 0.125f},
          {at(1, 1, 1, 0), 0.125f},
          {at(0, 1, 0, 0), 0.125f},
          {at(1, 0, 1, 0), 0.125f}},
         {}},
        {"steering splits between its two levels",
         0.0f,
         0.0f,
         0.5f,
         0.25f,
         0.0f,
         1.0f,
         4,
         1.0f,
         {{at(0, 0, 0, 0), 0.375f}, {at(0, 0, 0, 1), 0.125f}, {at(0, 0, 1, 1), 0.125f}},
         {}},
        {"lean 1 is just below the top: level 1 0.001, level 2 0.999",
         1.0f,
         0.0f,
         0.5f,
         0.0f,
         0.0f,
         1.0f,
         4,
         1.0f,
         {{at(1, 0, 0, 0), 0.0005f}, {at(2, 0, 0, 0), 0.4995f}, {at(2, 0, 1, 0), 0.4995f}},
         {}},
        {"stance 1 likewise",
         0.0f,
         1.0f,
         0.5f,
         0.0f,
         0.0f,
         1.0f,
         4,
         1.0f,
         {{at(0, 1, 0, 0), 0.0005f}, {at(0, 2, 0, 0), 0.4995f}},
         {}},
        {"the index is 12 L + 4 H + 2 E + K",
         0.5f,
         1.0f,
         1.0f,
         1.0f,
         0.0f,
         1.0f,
         8,
         1.0f,
         {{23, 0.999f * 0.999f * 0.9999f},
          {22, 0.999f * 0.999f * 0.0001f},
          {21, 0.999f * 0.001f * 0.9999f},
          {19, 0.001f * 0.999f * 0.9999f}},
         {}},
        {"in the air only the jump grid, at 3 H + L",
         1.0f,
         0.5f,
         0.5f,
         0.0f,
         1.0f,
         1.0f,
         2,
         1.0f,
         {},
         {{PoseGrid::JumpIndex(1, 2), 0.999f}, {PoseGrid::JumpIndex(1, 1), 0.001f}}},
        {"half in the air, at half the master weight",
         0.0f,
         0.0f,
         0.5f,
         0.0f,
         0.5f,
         0.5f,
         3,
         0.5f,
         {{at(0, 0, 0, 0), 0.125f}, {at(0, 0, 1, 0), 0.125f}},
         {{0, 0.25f}}},
        {"values past the grid's ends (a ramp overshoot, no number) stay on the grid",
         -0.5f,
         NAN,
         0.5f,
         2.0f,
         0.0f,
         1.0f,
         4,
         1.0f,
         {{at(0, 0, 0, 1), 0.49995f}, {at(0, 0, 1, 0), 0.00005f}},
         {}},
    };
    for (const GridCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts uninitialised, so the checks below need Weigh to write every entry, the zero ones
        // included.
        Weights w;
        PoseGrid::Weigh(c.lean, c.stance, c.edge, c.steer, c.air, c.master, w.pose, w.jump);
        EXPECT_EQ(w.Carrying(), c.carrying);
        EXPECT_NEAR(w.Sum(), c.sum, 1e-5f);
        // The tolerance stays below the smallest listed weight, 0.00005, so a clip that wrongly
        // got nothing would still fail.
        for (const auto& [index, weight] : c.pose)
            EXPECT_NEAR(w.pose[index], weight, 1e-5f) << "pose " << index;
        for (const auto& [index, weight] : c.jump)
            EXPECT_NEAR(w.jump[index], weight, 1e-5f) << "jump " << index;
        // Steering level 1 carries nothing without steering.
        if (c.steer == 0.0f)
        {
            // K is the lowest term of the index, so the odd indices are the clips of steering
            // level 1.
            for (int i = 1; i < PoseGrid::PoseCount; i += 2)
                EXPECT_EQ(w.pose[i], 0.0f) << i;
        }
    }
}

// The controller hands the grid to the mixer: every grid clip (both grids
// run from the start) gets its weight, nothing else changes.
TEST(SkierControllerBlending, TheGridWeightsGoToTheMixerAndTheStartBlendToItsTwoClips)
{
    SkierRig rig;
    for (int i = 0; i < FinishFirst; ++i)
        ASSERT_EQ(rig.skeleton.mixer->ChannelsOf(i), 1) << i;
    EXPECT_EQ(rig.skeleton.mixer->ChannelsOf(FinishFirst), 0);

    // A master weight other than 1 shows that the controller scales the grid by it.
    rig.controller->poseWeight = 0.5f;
    rig.controller->BlendPoseGrid(0.25f, 0.25f, 0.5f, 0.0f, 0.0f);
    float sum = 0.0f;
    for (int i = 0; i < FinishFirst; ++i)
        sum += rig.Weight(i);
    EXPECT_NEAR(sum, 0.5f, 1e-6f);
    // The 0.125 share of the first table row, times the master weight 0.5.
    EXPECT_FLOAT_EQ(rig.Weight(PoseGrid::PoseIndex(1, 1, 1, 0)), 0.0625f);
    EXPECT_EQ(rig.Weight(PoseGrid::PoseIndex(1, 1, 1, 1)), 0.0f);

    rig.controller->StartStartAnimation(0.0);
    rig.controller->StartGoAnimation(0.0);
    EXPECT_EQ(rig.Weight(StartFirst), 1.0f);
    EXPECT_EQ(rig.Weight(LookBackAnimation), 0.0f);
    // The blend value goes to the look-back clip and the rest, 1 - 0.25 = 0.75, stays on the first
    // start clip.
    rig.controller->SetAnimationBlend(0.25f);
    EXPECT_EQ(rig.Weight(LookBackAnimation), 0.25f);
    EXPECT_EQ(rig.Weight(StartFirst), 0.75f);
}

} // namespace
