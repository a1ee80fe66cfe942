#pragma once

namespace Fm3
{

// The weights of the skier's two animation grids from the pose values.
//
// The pose grid holds 36 clips, one per lean level L (0..2), stance level H
// (0..2), edge level E (0..1) and steering level K (0..1), at index
// 12 L + 4 H + 2 E + K. The jump grid holds 9 clips, one per stance level H
// and lean level L, at index 3 H + L. Each value is split between the two
// levels around it (a value at the top of its range is taken just below
// it, so the upper level is never the lower one); the pose grid shares
// (1 - air) of the master weight, the jump grid air of it.
class PoseGrid
{
public:
    static constexpr int PoseCount = 36;
    static constexpr int JumpCount = 9;

    // Index of a pose-grid clip from its levels.
    static int PoseIndex(int lean, int stance, int edge, int steer)
    {
        return 12 * lean + 4 * stance + 2 * edge + steer;
    }
    // Index of a jump-grid clip within the jump grid.
    static int JumpIndex(int stance, int lean) { return 3 * stance + lean; }

    // Fills every weight of both grids: lean and stance in [0, 1], edge in
    // [0.5, 1], steer in [0, 1), air in [0, 1], master the weight both grids
    // share.
    static void Weigh(float lean, float stance, float edge, float steer, float air, float master,
                      float pose[PoseCount], float jump[JumpCount]);
};

} // namespace Fm3
