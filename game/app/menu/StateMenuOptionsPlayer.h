#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "game/app/menu/MenuSkierPreview.h"
#include "game/app/menu/StateMenuMode.h"

namespace Fm3
{
class GuiHUD;
class GuiModel;
} // namespace Fm3

// The skier's appearance: gender, suit and ski styles and the two hues of
// the suit, shown on the turning skier of the page's model element "skier".
// Every change is written to the active profile at once, except the hues,
// which are written when their slider is let go. While a hue slider is
// held, a skier built with the dress in colour-blend layers (the working
// node) is shown and recoloured in place; the complete skier is built anew
// only on release.
class StateMenuOptionsPlayer : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void Update(double frameTime) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The page's model element; null when the layout has none.
    Fm3::GuiModel* GetModel() const { return model; }
    const MenuSkierPreview& GetPreview() const { return preview; }
    Fm3::Node* GetWorkingNode() const { return workingNode.Get(); }
    const MenuSkierPreview::Look& GetLook() const { return look; }
    bool IsEnteredFromTrackSelection() const { return enteredFromTrackSelection; }

private:
    // The working node anew: the look with the dress in colour-blend
    // layers, coloured through them; none without the model element.
    void BuildWorkingNode();
    // The pending node anew: the complete skier of the look.
    void Rebuild();
    // A hue slider moved: held, the working node shows the hue at once;
    // let go, the hue is stored and the skier rebuilt.
    void OnHue(Fm3::GuiElement* slider, float& hue, bool detail);

    Fm3::GuiModel* model = nullptr;
    MenuSkierPreview preview;
    Fm3::Pointer<Fm3::Node> workingNode;
    MenuSkierPreview::Look look;
    bool enteredFromTrackSelection = false;
    Fm3::GuiHUD* mpBanner = nullptr;
};
