#pragma once

namespace Fm3
{

// Told of the world's steps: SetTime before each step that is not silent,
// Advance after it, both with the world time t0 + dt * step count.
class StepListener
{
public:
    virtual ~StepListener() = default;
    virtual void SetTime(double time) = 0;
    virtual void Advance(double time) = 0;
};

} // namespace Fm3
