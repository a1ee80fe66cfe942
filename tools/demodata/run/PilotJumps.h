#pragma once

#include <cstddef>
#include <vector>

namespace DemoData
{

// The jump key of a pilot: it goes down JumpHold seconds before a kicker's
// lip and stays down until the skier reaches it, so that he presses into the
// snow and springs off at the lip.
class PilotJumps
{
public:
    // How long the jump key is held: the skier presses into the snow from
    // 0.7 s to 1 s of holding and springs off when that ends.
    static constexpr double JumpHold = 1.05;

    // Whether the key is held for the step at time (race seconds); z and
    // speedZ: the skier's place and speed along the track; able: he is up
    // and racing; lips: the kickers' places along z, in order.
    bool Hold(double time, float z, float speedZ, bool able, const std::vector<float>& lips)
    {
        if (since < 0.0 && done < lips.size() && z + speedZ * JumpHold >= lips[done])
        {
            ++done;
            if (able)
                since = time;
        }
        const bool jumping = since >= 0.0 && time < since + JumpHold;
        if (since >= 0.0 && !jumping)
            since = -1.0;
        return jumping;
    }

private:
    // The race time the current jump's key went down, or -1.
    double since = -1.0;
    // The take-offs passed so far.
    std::size_t done = 0;
};

} // namespace DemoData
