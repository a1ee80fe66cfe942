#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"

#include <cstdint>

class Game;

namespace Fm3
{
class GuiModel;
class Mixer;
class Spatial;
} // namespace Fm3

// The turning 3-D skier of the menu pages, shown in a model element: a root
// lit by one light holds the displayed skier node. A node built anew waits
// as the pending node until the background tasks (its textures) are done,
// and then replaces the displayed one. The displayed node turns about the
// vertical axis at half a turn per second in the turn direction, and its
// skeleton's "menu" animation is posed and advanced by phase.
class MenuSkierPreview
{
public:
    // The camera inside the root that the model element looks through.
    static constexpr const char* CameraName = "cam_guiShape1";
    // The skeleton bone that carries the mixer, and the animation.
    static constexpr const char* BoneName = "bkn_c";
    static constexpr const char* AnimationName = "menu";

    // What the skier looks like.
    struct Look
    {
        // 0 male, 1 female.
        std::int32_t gender = 1;
        std::int32_t suitStyle = 0;
        std::int32_t skiStyle = 0;
        // Radians, 0 .. 2 pi.
        float suitHue = 0.0f;
        float detailHue = 0.0f;
        // Grip, carve and speed, in this order.
        std::int32_t ski[3] = {0, 0, 0};
    };

    MenuSkierPreview() = default;
    MenuSkierPreview(const MenuSkierPreview&) = delete;
    MenuSkierPreview& operator=(const MenuSkierPreview&) = delete;
    ~MenuSkierPreview() = default;

    // A skier node of the look: the game's avatar node (with the dress in
    // colour-blend texture layers when asked), coloured (live: through the
    // texture layers' colours) and prepared for the current renderer. Null
    // without a game or a skier scene.
    static Fm3::Pointer<Fm3::Node> Build(Game* game, const Look& look, bool colourBlend, bool live);
    // Colours the node anew with the look's styles, hues and ski settings.
    static void Colour(Game* game, Fm3::Node* node, const Look& look, bool live);
    // The node's render resources bound through the current renderer.
    static void Prepare(Fm3::Spatial* node);
    // The background task manager has nothing left to do (true without one).
    static bool IsIdle();
    // The mixer of the node's bone "bkn_c"; null without.
    static Fm3::Mixer* MixerOf(Fm3::Node* node);

    // The model element the preview shows in; null for none. Forgetting it
    // leaves the nodes alone.
    void SetModel(Fm3::GuiModel* element) { model = element; }
    Fm3::GuiModel* GetModel() const { return model; }

    // Shows the node: the old displayed node is detached from the root and,
    // with keepRotation, hands its local rotation on; the node becomes the
    // displayed one and is attached. The first call makes the root with its
    // light and gives it to the model element through the camera.
    void Show(Fm3::Node* node, bool keepRotation);
    // A new pending node replaces one not shown yet.
    void SetPending(const Fm3::Pointer<Fm3::Node>& node) { pending = node; }
    // When a node is pending and the background is idle: the other node
    // (if any) and the pending node are prepared for the renderer, and if
    // the background is still idle the pending node is shown and forgotten.
    // True when it was shown.
    bool ShowPendingWhenIdle(bool keepRotation, Fm3::Node* alsoPrepare = nullptr);

    // The "menu" animation's index and duration in the displayed node's
    // mixer (0 and 1 when it has none); the playing time goes on.
    void FindAnimation();
    // The displayed node's mixer holds the animation at its start (weight
    // 1, phase 0).
    void PoseAnimation();
    // The displayed node's mixer plays the animation by name, looping.
    void PlayAnimation();
    // The displayed node's mixer stops the animation by name.
    void StopAnimation();
    // The playing time advances by the frame time, wrapped at the
    // duration, and the mixer's phase of the animation follows. An
    // animation without duration is not wrapped and stays at phase 0.
    void Animate(double frameTime);

    // -1, 0 or +1.
    void SetTurnDirection(std::int32_t direction) { turnDirection = direction; }
    std::int32_t GetTurnDirection() const { return turnDirection; }
    // The displayed node turns about (0, 1, 0) by direction x pi x time.
    void Turn(double frameTime);
    // The model element's scene at the application's time.
    void UpdateModel();

    // The model element's scene is culled, so that it is no longer drawn.
    void Cull();
    // Releases the displayed and pending nodes and the root and forgets the
    // model element.
    void Release();

    Fm3::Node* GetRoot() const { return root.Get(); }
    Fm3::Node* GetDisplayed() const { return displayed.Get(); }
    Fm3::Node* GetPending() const { return pending.Get(); }
    std::int32_t GetAnimationIndex() const { return animationIndex; }
    float GetAnimationTime() const { return animationTime; }
    float GetAnimationDuration() const { return animationDuration; }
    void SetAnimationTime(float time) { animationTime = time; }

private:
    Fm3::GuiModel* model = nullptr;
    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::Node> displayed;
    Fm3::Pointer<Fm3::Node> pending;
    std::int32_t turnDirection = 0;
    std::int32_t animationIndex = 0;
    float animationTime = 0.0f;
    float animationDuration = 1.0f;
};
