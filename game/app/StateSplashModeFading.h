#pragma once

#include "game/app/StateSplashMode.h"

#include <cstdint>

// Fades the current picture in over 0.7 s, keeps it for 1.6 s and fades it
// out over 0.7 s, then loads the next one.
class StateSplashModeFading : public StateSplashMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    void Update(double frameTime) override;

    // The picture's opacity at t seconds into its fade (0.7 s in, 1.6 s
    // full, 0.7 s out); t of 3 and above is past it.
    static float Opacity(double t);

    double GetClock() const { return mClock; }

private:
    double mClock = 0.0;
    std::uint8_t mFirstUpdate = 0;
};
