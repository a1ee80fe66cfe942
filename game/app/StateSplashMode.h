#pragma once

#include "engine/runtime/mode/ModeState.h"

class SplashMode;

// The base of the splash states.
class StateSplashMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

protected:
    // The mode whose stack holds the state; null before it is registered.
    SplashMode* GetSplashMode() const;
};
