#pragma once

#include "game/app/StateSplashMode.h"

// Goes on to loading on its first update.
class StateSplashModeInit : public StateSplashMode
{
    FM3_DECLARE_TYPE

public:
    void Update(double frameTime) override;
};
