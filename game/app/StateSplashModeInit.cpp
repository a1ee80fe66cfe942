/*
 * Hands over to the loading state at its first update, and does nothing without a splash mode.
 */
#include "game/app/StateSplashModeInit.h"

#include "game/app/SplashMode.h"
#include "game/app/StateSplashModeLoading.h"

FM3_IMPLEMENT_TYPE(StateSplashModeInit, "StateSplashModeInit", StateSplashMode)

void StateSplashModeInit::Update(double)
{
    if (SplashMode* mode = GetSplashMode())
        mode->SetState(&StateSplashModeLoading::ClassType());
}
