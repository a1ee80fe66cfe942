#include "game/physics/controller/PoseGrid.h"

#include <cmath>

namespace Fm3
{

namespace
{

// A grid value split into its lower level and the weight of that level; a
// value at or past its top is taken just below it, one below 0 as 0.
struct Split
{
    Split(float value, float top)
    {
        // Below the grid (or no number at all) counts as its bottom.
        if (!(value >= 0.0f))
            value = 0.0f;
        if (value >= top)
            value = top;
        level = static_cast<int>(std::floor(value));
        lower = static_cast<float>(level + 1) - value;
        upper = 1.0f - lower;
    }
    float Weight(int k) const { return k == 0 ? lower : upper; }

    int level;
    float lower;
    float upper;
};

} // namespace

void PoseGrid::Weigh(float lean, float stance, float edge, float steer, float air, float master,
                     float pose[PoseCount], float jump[JumpCount])
{
    const Split a(2.0f * lean >= 2.0f ? 1.999f : 2.0f * lean, 1.999f);
    const Split b(2.0f * stance >= 2.0f ? 1.999f : 2.0f * stance, 1.999f);
    const Split c(edge >= 1.0f ? 0.999f : edge, 0.999f);
    const Split d(steer >= 1.0f ? 0.9999f : steer, 0.9999f);

    for (int i = 0; i < PoseCount; ++i)
        pose[i] = 0.0f;
    for (int i = 0; i < JumpCount; ++i)
        jump[i] = 0.0f;

    const float ground = 1.0f - air;
    for (int l = 0; l < 2; ++l)
    {
        for (int h = 0; h < 2; ++h)
        {
            for (int k = 0; k < 2; ++k)
            {
                for (int e = 0; e < 2; ++e)
                {
                    const float w = a.Weight(l) * b.Weight(h) * d.Weight(k) * c.Weight(e) * ground * master;
                    pose[PoseIndex(a.level + l, b.level + h, c.level + e, d.level + k)] = w;
                }
            }
            jump[JumpIndex(b.level + h, a.level + l)] = a.Weight(l) * b.Weight(h) * air * master;
        }
    }
}

} // namespace Fm3
