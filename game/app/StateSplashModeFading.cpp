/*
 * Runs one picture's fade on a clock that Enter resets. Each update advances the clock and sets
 * the opacity, until the end time hands control back to loading.
 */
#include "game/app/StateSplashModeFading.h"

#include "engine/platform/picture/PictureLayer.h"
#include "game/app/SplashMode.h"
#include "game/app/StateSplashModeLoading.h"

FM3_IMPLEMENT_TYPE(StateSplashModeFading, "StateSplashModeFading", StateSplashMode)

namespace SplashFadingParts
{

constexpr float FadeIn = 0.7f;
constexpr float FullUntil = 2.3f;
constexpr float End = 3.0f;
constexpr float FadeOut = 0.7f;

} // namespace SplashFadingParts

void StateSplashModeFading::Enter(Fm3::ModeState* previous)
{
    StateSplashMode::Enter(previous);
    mClock = 0.0;
    mFirstUpdate = 1;
}

// Linear at both ends: t = 0.35 and t = 2.65 each give 0.5. From 3 on the result would be zero or
// negative, so Update leaves before asking for it.
float StateSplashModeFading::Opacity(double t)
{
    using namespace SplashFadingParts;
    if (t < FadeIn)
        return static_cast<float>(1.0 - (FadeIn - t) / FadeIn);
    if (t < FullUntil)
        return 1.0f;
    return static_cast<float>((End - t) / FadeOut);
}

void StateSplashModeFading::Update(double frameTime)
{
    SplashMode* mode = GetSplashMode();
    if (!mode)
        return;
    // A long loading frame does not eat the fade-in.
    if (mFirstUpdate)
        mFirstUpdate = 0;
    else
        mClock += frameTime;
    if (mClock >= SplashFadingParts::End)
    {
        mode->SetState(&StateSplashModeLoading::ClassType());
        return;
    }
    if (Fm3::PictureLayer* picture = mode->GetPicture())
        picture->SetAlpha(Opacity(mClock));
}
