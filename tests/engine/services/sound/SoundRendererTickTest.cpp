#include "engine/services/sound/SoundRenderer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fm3;

namespace
{

// Records which updates were ticks and where the last tick stood after each.
class TickingRenderer : public SoundRenderer
{
public:
    std::vector<double> ticks;

    void Update(double time) override
    {
        if (IsTick(time))
            ticks.push_back(time);
        AdvanceTicks(time);
    }
};

} // namespace

TEST(SoundRendererTickTest, TheIntervalIsTheSinglePrecisionFifthWidened)
{
    TickingRenderer renderer;
    EXPECT_EQ(renderer.GetUpdateInterval(), static_cast<double>(0.2f));
    EXPECT_NE(renderer.GetUpdateInterval(), 0.2);
    EXPECT_EQ(renderer.GetLastTick(), 0.0);
}

TEST(SoundRendererTickTest, TicksStayOnTheirGridAndNeverLagMoreThanOneInterval)
{
    const double interval = static_cast<double>(0.2f);
    struct Case
    {
        double time;
        bool tick;
        double lastTickAfter;
    };
    // 1.0 first moves the last tick to two intervals, then catches up to one
    // interval behind the time, so the next frame ticks again.
    const double caughtUp = 1.0 - interval;
    const Case cases[] = {
        {0.0, false, 0.0},
        {0.1, false, 0.0},
        {0.25, true, interval},
        {0.3, false, interval},
        {1.0, true, caughtUp},
        {1.05, true, caughtUp + interval},
        {1.1, false, caughtUp + interval},
        {1.3, true, caughtUp + interval + interval},
    };
    TickingRenderer renderer;
    for (const Case& c : cases)
    {
        const std::size_t before = renderer.ticks.size();
        renderer.Update(c.time);
        EXPECT_EQ(renderer.ticks.size() > before, c.tick) << "at " << c.time;
        EXPECT_EQ(renderer.GetLastTick(), c.lastTickAfter) << "at " << c.time;
    }
    EXPECT_EQ(renderer.ticks, (std::vector<double>{0.25, 1.0, 1.05, 1.3}));
}

// A long frame gives one tick, not one per interval missed; the grid then
// runs one interval behind the time.
TEST(SoundRendererTickTest, ALongFrameTicksOnceAndCatchesUpWithinOneInterval)
{
    TickingRenderer renderer;
    const double interval = renderer.GetUpdateInterval();
    renderer.Update(10.0);
    EXPECT_EQ(renderer.GetLastTick(), 10.0 - interval);
    renderer.Update(10.0 + interval * 0.5);
    renderer.Update(10.0 + interval * 0.75);
    EXPECT_EQ(renderer.ticks, (std::vector<double>{10.0, 10.0 + interval * 0.5}));
    EXPECT_EQ(renderer.GetLastTick(), 10.0 - interval + interval);
}
