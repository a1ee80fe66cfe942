#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/platform/picture/PictureLayer.h"

#include <string>

namespace Fm3
{

class GuiElement;
class Spatial;

// The picture shown while a mode loads: a picture layer over the whole
// screen, a small animation from an object stream in its lower right part
// (frames "loading_ani_0_shape" to "loading_ani_11_shape", one shown at a
// time and only while the animation is visible) and a hint dialog.
class LoadingScreen : public PictureLayer
{
public:
    // A layer as large as the background's target size, with tiles of 256;
    // the animation is loaded at once from directory/animationName.
    LoadingScreen(SlicedFileImageDefinition* background, const String& animationName, const String& directory,
                  float framesPerSecond);
    ~LoadingScreen() override;

    // Shows the frame of the time, then updates the layer.
    void Update(double time) override;
    // Makes the animation visible and opens the dialog "loading_hint" with
    // the text "hint" + the next number (back to "hint0" when there is no
    // such text). False without a GUI system.
    virtual bool ShowNextHint(int& hintNumber);
    // Hides the animation and closes the hint dialog.
    virtual void HideHint();
    virtual void SetAnimationVisible(bool visible);

    int GetFrameCount() const { return frames.GetQuantity(); }
    Spatial* GetFrame(int index) const { return frames[index]; }
    int GetFrameIndex() const { return frameIndex; }
    bool IsAnimationHidden() const { return animationHidden; }
    GuiElement* GetHintDialog() const { return hintDialog; }
    const std::u16string& GetHint() const { return hint; }

private:
    void LoadAnimation(const String& animationName, const String& directory);
    void CloseHintDialog();

    Array<Pointer<Spatial>> frames;
    int frameIndex;
    float framesPerSecond;
    std::u16string hint;
    GuiElement* hintDialog;
    bool animationHidden;
};

} // namespace Fm3
