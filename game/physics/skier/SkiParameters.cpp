/*
 * Turns a ski set-up and the weather into the numbers a controller skis with. The three set-up
 * values are reduced to shares of their sum, and powers of those shares then blend between pairs
 * of constants chosen by the weather. ApplyTo copies the finished values into the controller.
 */
#include "game/physics/skier/SkiParameters.h"

#include "engine/foundation/math/Maths.h"
#include "game/physics/controller/SkierController.h"

#include <cmath>

namespace Fm3
{

namespace
{

void Set(float out[3], float a, float b, float c)
{
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

} // namespace

SkiParameters SkiParameters::Compute(int carveValue, int gripValue, int speedValue, int weather)
{
    SkiParameters p;
    Set(p.turnRate, 120.0f, 130.0f, 160.0f);
    Set(p.gripRate, 1.3f, 2.3f, 2.0f);
    Set(p.gripLimit, 0.0f, 0.0f, 0.0f);
    p.glideFriction = 0.035f;

    const float carve = std::fabs(static_cast<float>(carveValue) / 99.0f);
    const float speed = std::fabs(static_cast<float>(speedValue) / 99.0f);
    const float grip = std::fabs(static_cast<float>(gripValue) / 99.0f);
    // With all three at 0 the sum below would be 0 and the shares undefined, so the defaults above
    // stand, whatever the weather.
    if (carve == 0.0f && speed == 0.0f && grip == 0.0f)
        return p;
    // The ratio counts, not the size: 40, 20, 20 gives the shares 0.5, 0.25, 0.25, and so does 20,
    // 10, 10.
    const float sum = carve + speed + grip;
    const float c = carve / sum;
    const float v = speed / sum;
    const float g = grip / sum;

    if (weather == 4)
    {
        const float t = Power(c, 0.8f);
        const float u = 1.0f - t;
        Set(p.turnRate, 180.0f * t + 28.0f * u, 240.0f * t + 37.0f * u, 280.0f * t + 150.0f * u);
    }
    else
    {
        // A carve share of 1 gives the first constant of each pair and a share of 0 the second, so
        // the first turn rate runs from 28 to 160.
        const float t = Power(c, 1.1f);
        const float u = 1.0f - t;
        Set(p.turnRate, 160.0f * t + 28.0f * u, 220.0f * t + 37.0f * u, 230.0f * t + 150.0f * u);
    }

    switch (weather)
    {
    case 2: {
        const float q = Power(g, 0.7f);
        const float r = 1.0f - q;
        Set(p.gripRate, 3.0f * q + 0.3f * r, 4.2f * q + 0.5f * r, 4.2f * q + 0.1f * r);
        Set(p.gripLimit, 0.6f * q + 0.1f * r, 1.8f * q, 1.5f * q);
        // A larger speed share lowers the friction, down to 0 when speed is the whole set-up.
        p.glideFriction = 0.013f * (1.0f - Power(v, 0.65f));
        break;
    }
    case 3: {
        const float q = Power(g, 0.5f);
        const float r = 1.0f - q;
        Set(p.gripRate, 4.0f * q + r, 6.2f * q + 3.1f * r, 5.0f * q + 1.5f * r);
        Set(p.gripLimit, 0.6f * q + 0.2f * r, 1.8f * q + 0.2f * r, 1.5f * q + 0.2f * r);
        p.glideFriction = 0.015f * (1.0f - Power(v, 0.5f));
        break;
    }
    case 4: {
        const float q = Power(g, 0.4f);
        const float r = 1.0f - q;
        Set(p.gripRate, 4.0f * q + 0.6f * r, 6.2f * q + 2.1f * r, 5.0f * q + 1.5f * r);
        Set(p.gripLimit, 0.6f * q + 0.3f * r, 1.8f * q, 1.5f * q);
        // The added 0.002 keeps some friction at v = 1; at v = 0 the result is 0.032.
        p.glideFriction = 0.03f * (1.0f - v) + 0.002f;
        break;
    }
    // Here the grip and speed shares have no effect, while the turn rates above still follow
    // carve.
    default:
        Set(p.gripRate, 100.0f, 10.0f, 1.0f);
        Set(p.gripLimit, 0.4f, 1.0f, 3.0f);
        p.glideFriction = 0.01f;
        break;
    }
    return p;
}

void SkiParameters::ApplyTo(SkierController& controller) const
{
    for (int i = 0; i < 3; ++i)
    {
        controller.turnRate[i] = turnRate[i];
        controller.gripRate[i] = gripRate[i];
        controller.gripLimit[i] = gripLimit[i];
    }
    controller.glideFriction = glideFriction;
    controller.gripScale = 1.0f;
    controller.glideScale = 1.0f;
    controller.limitScale = 1.0f;
}

} // namespace Fm3
