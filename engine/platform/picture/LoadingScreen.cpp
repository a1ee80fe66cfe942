/*
 * Hangs a loaded animation under the picture layer's root and flips through its frames by culling
 * all but one. Construction loads the frames, then runs one update; from then on Update picks the
 * frame from the time. Showing or hiding sets a flag that reaches the frames at the next Update.
 * The hint dialog is opened and closed through the current GUI system, and its pointer, null while
 * none is open, decides whether a new one may be made.
 */
#include "engine/platform/picture/LoadingScreen.h"

#include "engine/foundation/log/Log.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/state/ZBufferState.h"

#include <cmath>
#include <cstdio>

namespace Fm3
{

namespace
{
constexpr int TileSize = 256;
constexpr int AnimationFrames = 12;

int TargetWidth(const SlicedFileImageDefinition* background)
{
    return background ? background->GetTargetWidth() : 0;
}

int TargetHeight(const SlicedFileImageDefinition* background)
{
    return background ? background->GetTargetHeight() : 0;
}
} // namespace

LoadingScreen::LoadingScreen(SlicedFileImageDefinition* background, const String& animationName,
                             const String& directory, float fps)
    : PictureLayer(background, 0, 0, TargetWidth(background), TargetHeight(background), TargetWidth(background),
                   TargetHeight(background), TileSize),
      frames(1, 1), frameIndex(0), framesPerSecond(fps), hintDialog(nullptr), animationHidden(true)
{
    // The base constructor has already made the root the animation is attached to. The update
    // comes after loading, so that it also covers the new children.
    LoadAnimation(animationName, directory);
    Update(1.0);
}

LoadingScreen::~LoadingScreen()
{
    CloseHintDialog();
}

void LoadingScreen::LoadAnimation(const String& animationName, const String& directory)
{
    System* system = System::Current();
    Pointer<StreamLoader> loader = CreateStreamLoader(system ? system->GetFileIO() : nullptr,
                                                      directory + String("/") + animationName, nullptr);
    if (!loader->IsLoaded() || loader->GetObjects().GetQuantity() == 0)
        return;
    Object* first = loader->GetObjects()[0];
    if (!first || !first->IsKindOf(Spatial::ClassType()))
        return;
    auto* animation = static_cast<Spatial*>(first);
    Pointer<ZBufferState> depth(new ZBufferState);
    depth->enabled = false;
    depth->writable = false;
    animation->SetGlobalState(depth);
    animation->local.SetUniformScale(0.06f);
    // The root's units are fractions of the screen: on 1280 x 720 this is about pixel (1158, 626).
    animation->local.SetTranslate(Vector3f(0.905f, 0.87f, 0.0f));
    for (int i = 0; i < AnimationFrames; ++i)
    {
        char frameName[40];
        std::snprintf(frameName, sizeof(frameName), "loading_ani_%d_shape", i);
        // A missing frame is skipped, so the array may hold fewer than 12 and its indices need not
        // match the numbers in the names.
        Object* found = animation->FindObjectNamed(String(frameName));
        if (!found || !found->IsKindOf(Spatial::ClassType()))
            continue;
        auto* frame = static_cast<Spatial*>(found);
        frame->forceCull = true;
        frames.Append(Pointer<Spatial>(frame));
    }
    root->AttachChild(animation);
}

void LoadingScreen::Update(double time)
{
    const int count = frames.GetQuantity();
    if (count > 0)
    {
        // Culled before the new index is set: when both are the same frame, the later assignment
        // must win.
        frames[frameIndex]->forceCull = true;
        const double frame = std::floor(static_cast<double>(framesPerSecond) * time);
        // The remainder is taken in double, so a large time cannot overflow the int. With 12
        // frames at 10 per second, time 1.5 gives 15 and frame 3; time -0.05 gives -1, which
        // becomes frame 11.
        int index = std::isfinite(frame) ? static_cast<int>(std::fmod(frame, static_cast<double>(count))) : 0;
        if (index < 0)
            index += count;
        frameIndex = index;
        frames[frameIndex]->forceCull = animationHidden;
    }
    PictureLayer::Update(time);
}

bool LoadingScreen::ShowNextHint(int& hintNumber)
{
    animationHidden = false;
    ++hintNumber;
    GuiSystemInterface* gui = System::CurrentGuiSystem();
    if (!gui)
        return false;
    std::u16string text;
    // After number 7 this asks for "hint8"; if that is missing, the caller's number becomes 0 and
    // the next call asks for "hint1".
    if (!gui->GetText(text, String("hint") + String(std::to_string(hintNumber).c_str())))
    {
        hintNumber = 0;
        text.clear();
        if (!gui->GetText(text, String("hint0")))
            text.clear();
    }
    Log::DebugW(u"Hint: %s", text.c_str());
    // An open dialog keeps its old text although the number has moved on; HideHint has to come
    // first for a new one.
    if (hintDialog || text.empty())
        return true;
    gui->SetTextOverride(String("loading_hint_hint"), u"<br/>" + text + u"<br/><br/>");
    hintDialog = gui->CreateHud(String("loading_hint"), 0, 1, 2, 0.075f);
    hint = text;
    return true;
}

void LoadingScreen::HideHint()
{
    animationHidden = true;
    CloseHintDialog();
}

void LoadingScreen::SetAnimationVisible(bool visible)
{
    animationHidden = !visible;
}

void LoadingScreen::CloseHintDialog()
{
    if (!hintDialog)
        return;
    // Without a GUI system the pointer is just dropped.
    if (GuiSystemInterface* gui = System::CurrentGuiSystem())
    {
        gui->CloseDialog(hintDialog, 0);
        gui->Update(0.0);
    }
    hintDialog = nullptr;
}

} // namespace Fm3
