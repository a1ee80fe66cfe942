#pragma once

#include "game/app/StateSplashMode.h"

// Loads the next picture and fades it, or opens the menu when there is none.
class StateSplashModeLoading : public StateSplashMode
{
    FM3_DECLARE_TYPE

public:
    void Update(double frameTime) override;
};
