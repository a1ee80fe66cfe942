/*
 * Keeps the time of the last tick, from which updates are judged to be due.
 */
#include "engine/platform/services/sound/SoundRenderer.h"

namespace Fm3
{

SoundRenderer::SoundRenderer() : updateInterval(static_cast<double>(0.2f)), lastTick(0.0)
{
}

SoundRenderer::~SoundRenderer() = default;

void SoundRenderer::AdvanceTicks(double time)
{
    if (time >= lastTick + updateInterval)
        lastTick += updateInterval;
    // With an interval of 0.2 and the last tick at 1.0, time 2.0 first gives 1.2, then about 1.8
    // here.
    if (time - updateInterval > lastTick)
        lastTick = time - updateInterval;
}

} // namespace Fm3
