/*
 * Finds the splash mode behind a state; a mode of another type gives null.
 */
#include "game/app/StateSplashMode.h"

#include "engine/runtime/mode/ModeStack.h"
#include "game/app/SplashMode.h"

FM3_IMPLEMENT_TYPE(StateSplashMode, "StateSplashMode", Fm3::ModeState)

SplashMode* StateSplashMode::GetSplashMode() const
{
    return dynamic_cast<SplashMode*>(GetMode());
}
