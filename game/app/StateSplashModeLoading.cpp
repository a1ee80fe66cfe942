/*
 * Decides at each update between the next picture and the menu; the load runs inside the update,
 * which lasts until it is done.
 */
#include "game/app/StateSplashModeLoading.h"

#include "game/app/SplashMode.h"
#include "game/app/StateSplashModeFading.h"

FM3_IMPLEMENT_TYPE(StateSplashModeLoading, "StateSplashModeLoading", StateSplashMode)

void StateSplashModeLoading::Update(double)
{
    SplashMode* mode = GetSplashMode();
    if (!mode)
        return;
    if (mode->LoadNextPicture())
        mode->SetState(&StateSplashModeFading::ClassType());
    else
        mode->ShowMenu();
}
