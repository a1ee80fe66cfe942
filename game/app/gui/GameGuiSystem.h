#pragma once

#include "engine/gui/system/GuiSystem.h"

namespace Fm3
{
class GuiDialog;
class GuiHUD;
} // namespace Fm3

// The game's GUI system. Beside the engine's element tags it makes the
// game's own dialog kinds and loads the country flags ("gui/flags"); it gives
// every dialog the edition's texture and uv replacements before it is
// linked, records an ad placement on the dialog being made for every element
// picture whose replacement names an ad group, tells the application's
// advertising statistics when placements appear, disappear and stay visible,
// knows the game's colour names, and in developer mode toggles a debug HUD
// ("gui_debug") with the Insert key that lists the visible placements.
class GameGuiSystem : public Fm3::GuiSystem
{
public:
    // The engine key id of Insert, which toggles the debug HUD.
    static constexpr int DebugHudKey = 28;
    // The longest line of the debug HUD, in characters.
    static constexpr int DebugLineLength = 100;

    explicit GameGuiSystem(Fm3::FileIO* fileIO);
    ~GameGuiSystem() override;

    // The game's dialog kinds first (the engine's tags keep theirs), then the
    // base's start; once that succeeded, the flags' model "gui/flags".
    bool Initialize(TiXmlElement* layoutRoot, ApplicationConfig* config) override;
    // In developer mode a released Insert key (not the mouse's) closes the
    // open debug HUD, else opens a new one at the top left; every event then
    // goes to the dialogs as in the base.
    bool HandleEvent(Fm3::Event* event) override;
    bool SendCommand(Fm3::GuiElement* source) override;
    // The base's frame; then, with advertising statistics, every placement
    // shown by a dialog that is not hidden gets the frame time, each ad once,
    // and the open debug HUD lists them.
    void Update(double frameTime) override;
    // The base's model; when the element's replacement chain ends in an ad
    // group and the configuration gives the element id an ad, the loading
    // dialog (the one being made, else the last one made) records the
    // placement. A placement that a dialog already reported shown gains
    // later (a picture set at run time) starts at once unless the dialog is
    // hidden or closing, so that its end is not reported without a start.
    Fm3::Pointer<Fm3::Spatial> GetElementNode(const Fm3::String& id) override;
    // The base's dialog, with its wire frames shown under the "guiwireframe"
    // flag; its placements are reported shown.
    Fm3::GuiDialog* CreateDialog(const Fm3::String& name, bool modal, const Fm3::String& tag,
                                 int linkAnimation) override;
    // The dialog (null: the top-most one not closing) reports its placements
    // hidden unless it is hidden or closing already; -1 stands for the flip
    // out. Closing the debug HUD forgets it, whoever closes it.
    bool CloseDialog(Fm3::GuiElement* dialog, int closeAnimation) override;
    // A shown dialog reports its placements hidden as it is hidden, a hidden
    // one reports them shown as it is shown again.
    bool HideDialog(Fm3::GuiDialog* dialog) override;
    bool ShowDialog(Fm3::GuiDialog* dialog) override;
    // The base's, and the debug HUD is forgotten (closed as well when it
    // still waits to be linked).
    void CloseAllDialogs() override;
    // The game's colour names, then the base's names and hexadecimal colours.
    Fm3::ColorRGBA ParseColor(const Fm3::String& text) override;
    // A dialog not closing has its node's textures selected on the renderer
    // and the edition's texture and uv replacements applied (no track, no
    // weather) before the base links it.
    void LinkDialog(Fm3::GuiDialog* dialog, int linkAnimation) override;

    // Every placement of the dialog as started or ended at the application's
    // time; nothing without advertising statistics or without a dialog.
    virtual void ReportAdsShown(Fm3::GuiDialog* dialog);
    virtual void ReportAdsHidden(Fm3::GuiDialog* dialog);

    // The open debug HUD; null while closed.
    Fm3::GuiHUD* GetDebugHud() const { return debugHud; }

private:
    Fm3::GuiHUD* debugHud;
    // Set while the base makes a dialog: its placements are reported
    // together once it is made.
    bool creatingDialog;
    // The placements of the visible dialogs, one per ad, gathered anew
    // every frame into the same storage.
    Fm3::Array<const Fm3::GuiDialogEntry*> visible;
};
