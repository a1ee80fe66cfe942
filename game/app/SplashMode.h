#pragma once

#include "engine/runtime/mode/Mode.h"

#include <cstdint>
#include <memory>

namespace Fm3
{
class PictureLayer;
} // namespace Fm3

// The edition's splash pictures before the menu: "splash1", "splash2", ...
// of the edition's texture replacement rules, one after the other, each
// fading in, staying and fading out over the whole screen, until the first
// number without a rule; then the menu. Any key opens the menu at once.
class SplashMode : public Fm3::Mode
{
public:
    // Registers the init, loading and fading states.
    SplashMode();
    ~SplashMode() override;

    // The current picture, when there is one.
    void Draw() override;
    // A key (or mouse button) makes the menu mode active; other events are
    // dropped.
    void OnEvent(Fm3::Event* event) override;
    // Starts again at the first picture.
    void Activate() override;
    // Frees the current picture.
    void Deactivate() override;

    // Replaces the current picture by the next one, prepared and loaded at
    // its opacity 0; false when the edition has no rule for it.
    bool LoadNextPicture();
    // The game's menu mode becomes the active mode.
    void ShowMenu();

    // Null between pictures.
    Fm3::PictureLayer* GetPicture() const { return mpPicture.get(); }
    std::int32_t GetPictureCount() const { return mPictureCount; }

private:
    std::unique_ptr<Fm3::PictureLayer> mpPicture;
    std::int32_t mPictureCount = 0;
};
