#pragma once

#include "engine/gui/widget/GuiText.h"
#include "engine/scene/graph/Transformation.h"

namespace Fm3
{

class GuiSystem;

// The clickable widget of the GUI (tag "button"): a text (its caption, always
// centred) over one of four state pictures copied from the GUI's scene
// models: 0 normal (src + "_n"), 1 mouse over ("_mo"), 2 down ("_dwn"), 3 down
// with the mouse over ("_dwnmo"). It takes part in its dialog's keyboard
// focus, moves the focus to its neighbours (0 right, 1 up, 2 left, 3 down,
// 4 tab) and raises a command (SendCommand with itself) when it is clicked:
// on release, and with "notify" "down" or "downup" also on press. A "default"
// button reacts to Enter ("okay"), Escape ("back") or both ("all") wherever
// the focus is. A disabled button is greyed by fog and handles nothing.
class GuiButton : public GuiText
{
    FM3_DECLARE_TYPE

public:
    // Reads, after the text's attributes, "width" and "height" (default 0:
    // from the picture), the neighbour names "up", "down", "left", "right"
    // and "tab", "src" (default "simpleButton"), "aspect", "notify" ("up",
    // "down", "downup", "none"), "default" ("none", "okay", "back", "all"),
    // "img", "stretch" (0 to 1) and "shadow" (default the named colour
    // "shadow", unless "off" or equal to the text colour). The caption is
    // centred and shrinks to fit.
    GuiButton(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiButton() override;

    // The factory of the tag "button".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // Stretching buttons take their share of the given width; the others
    // keep their size unless the given width is narrower, which they then
    // take with the height of the picture's proportions. The pictures are
    // scaled to the button and the caption laid out in its width.
    void Update(float parentWidth) override;
    // Stretches the pictures (ends kept in proportion) and places the icon.
    void UpdateLayout() override;
    bool HandleEvent(Event* event) override;
    // Also makes the dialog's focus again when its layout has been made.
    void SetVisible(bool visible) override;
    // The text's node named <button id="name"> with the state pictures, the
    // blending and the white material; the size follows from the normal
    // picture where the layout gives none.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // The neighbours up, down, left and right, in that order.
    virtual void ResolveNeighbours();
    virtual void SetNeighbour(int direction, GuiButton* button);
    virtual bool HasFocus() const;
    // Shows the focus as the mouse-over look.
    virtual void SetFocus();
    // Takes the keyboard focus: every button of its dialog loses its focus
    // mark, then this one shows it.
    virtual void NotifyObtainFokus();
    virtual void BroadcastReleaseFokus();
    virtual bool IsMouseOver() const;
    virtual bool IsDown() const;
    virtual bool IsDisabled() const;
    // Shows the down (or up) look; false when the button was down (up)
    // already.
    virtual bool SetSelected(bool newDown);
    // Greys the button out with fog, or removes the fog; a disabled button
    // that has the focus hands it to its tab neighbour.
    virtual void SetDisabled(bool newDisabled);
    virtual void SetNotifyOnDown(bool on);
    // The scene model of the name placed over the button, size times its
    // width or its height; transform, when given, placed inside. The old
    // icon goes.
    virtual void SetIcon(const String& iconName, float size, const Transformation* transform);
    // Stretches the picture below the state node to the button's width,
    // keeping its ends in proportion; the factor, 0 without a mesh.
    virtual float StretchImage(Node* stateNode);
    virtual void SetMouseOver(bool over);
    // Hides the picture shown so far and shows the one of the index (0 to
    // 3).
    virtual void ShowState(int index);
    // Cleared first; a disabled or invisible button keeps none. The button
    // named for the direction, else the nearest button in the direction,
    // searched from the button's centre through the whole dialog.
    virtual void ResolveNeighbour(int direction);
    // The neighbour of the direction (or the button itself without one)
    // takes the focus.
    virtual void FocusNeighbour(int direction);

    // The resolved neighbour of the direction (0..4); null when none.
    GuiButton* GetNeighbour(int direction) const;
    // The picture node of the state (0..3); null when it has none.
    Node* GetStateNode(int index) const;
    int GetShownState() const { return shownState; }
    Node* GetIcon() const { return icon; }
    const String& GetSource() const { return src; }
    const String& GetImage() const { return img; }
    float GetStretch() const { return stretch; }
    bool IsNotifyOnDown() const { return notifyOnDown; }

protected:
    // Notifies the parent: the click goes up to the dialog as a command.
    void Notify();
    // A state picture: a node holding a copy of the scene model of the name;
    // null when there is none.
    Pointer<Node> CopyPicture(GuiSystem* system, const String& pictureName);
    // The look of the pictures under the node: blended by their alpha, lit
    // white.
    static void SetPictureLook(Node* node);

    GuiSystem* gui;
    String src;
    String img;
    float buttonAspect;
    float stretch;
    bool mouseOver;
    bool down;
    bool hasFocus;
    bool disabled;
    bool notifyOnDown;
    bool defaultOkay;
    bool defaultBack;
    Pointer<Node> stateNodes[4];
    int shownState;
    String neighbourNames[5];
    GuiButton* neighbours[5];
    Pointer<Node> icon;

private:
    // Only one picture (src itself): it stands for every state.
    bool singlePicture;
    // "stretch" was given: the pictures follow the width.
    bool stretching;
    // The width made by CreateNode for a stretching button: its share of
    // the parent's width, which every layout pass starts from.
    float madeWidth;
    // The vertices of each state's mesh as copied, which every stretch
    // starts from.
    Pointer<Vector3fArray> unstretched[4];
};

} // namespace Fm3
