#pragma once

#include "engine/gui/dialog/GuiDialogEntry.h"
#include "engine/gui/element/GuiContainer.h"

#include <string>

namespace Fm3
{

class GuiAnimator;
class GuiButton;
class GuiSystem;
class Rtti;

// The top-level container of one screen or pop-up, a cell whose rows stack
// from top to bottom. The GUI system creates, links, closes and deletes it;
// it owns its element tree and its animator, places itself on the screen and
// looks up its texts with its own name as prefix, keeps the keyboard focus
// among its buttons and offers shortcuts that set the state of named
// descendants.
class GuiDialog : public GuiContainer
{
    FM3_DECLARE_TYPE

public:
    // A cell container; reads "width" (0 to 1, default 1) and "aspect" (0.1
    // to 10, default 1): the size is the width, times aspect over the
    // window's aspect ratio when an aspect is given.
    GuiDialog(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiDialog() override;

    // The factory of the tag "dialog".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The container's pass, then marks the layout changed.
    void UpdateLayout() override;
    // Releasing a navigation key (the arrows or Tab) is routed to the
    // elements, which may move the focus meanwhile; when none did, the
    // previous focus comes back. Either way the release is handled. Every
    // other event is routed as in a container.
    bool HandleEvent(Event* event) override;
    // The dialog is the root of navigation: it searches itself at once.
    void FindNeighbourFromRoot(GuiButton*& best, int direction, GuiButton* from, float fromX, float fromY,
                               float& bestScore) override;
    // Hands the command to the GUI system.
    void SendCommand(GuiElement* source) override;
    // The container's node, named <dialog id="name">.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // When the dialog has been made, and again when its buttons change: the
    // buttons find their neighbours
    // and the tab chain leads every usable button (enabled and visible) to
    // the next usable one, the last to the first, and an unusable one to the
    // next usable one after it; with fewer than two usable buttons no button
    // leads anywhere. A focus that is set and not disabled stays;
    // otherwise the first button becomes the previous focus and shows its
    // focus mark.
    virtual void InitFocus();
    virtual void SetFocus(GuiElement* element);
    // Every button of the dialog loses its focus mark.
    virtual void ReleaseFocus();
    virtual void DeselectRadioGroup(const String& group);
    virtual GuiElement* GetFocus() const;
    // The texts of the dialog: name + "_" + id, then "dialog_" + id, then the
    // id itself. The context is not used here.
    virtual void GetText(std::u16string& out, const String& id, const String& context);
    // Horizontal and vertical 0 at the margin from the left or top, 1
    // centred, 2 at the margin from the right or bottom; the horizontal
    // margin is measured in screen heights.
    virtual void SetPlacement(int horizontal, int vertical, float margin);
    // Deletes the current animator and keeps the new one (null allowed).
    virtual void SetAnimator(GuiAnimator* newAnimator);
    virtual void DeleteAnimator();
    // True without animator or once it has finished.
    virtual bool IsAnimationFinished(double time) const;
    virtual bool HasAnimator() const;
    // The node is detached while the GUI system does not hold the dialog
    // waiting to be linked.
    virtual bool IsHidden() const;
    virtual bool IsLayoutChanged() const;

    // The shortcuts: each acts on the first descendant named id of the type
    // (or derived from it), and does nothing when there is none.
    // value printed with at least digits digits (leading zeros) and the
    // suffix appended, at most 31 characters, then SetElementText.
    virtual void SetElementNumber(const String& id, int value, int digits, const Rtti& type,
                                  const std::u16string& suffix);
    // A text element found gets the text unless it shows it already.
    virtual void SetElementText(const String& id, const std::u16string& text, const Rtti& type);
    // The gauge's value.
    virtual void SetGaugeValue(const String& id, float value);
    // The button takes the keyboard focus from every other button.
    virtual void FocusButton(const String& id);
    virtual void SelectButton(const String& id, bool selected);
    virtual void SetElementHidden(const String& id, bool hidden, const Rtti& type);
    virtual void DisableButton(const String& id, bool disabled);
    // Checks or clears the check box without notifying.
    virtual void SetCheckBox(const String& id, bool checked);
    // The slider's value, snapped to its grid.
    virtual void SetSliderValue(const String& id, float value);
    // For an image type (GuiImage or derived) the picture's tint, else for a
    // text type (GuiText or derived) the text's colour; nothing for any other
    // type.
    virtual void SetElementColor(const String& id, const ColorRGBA& colour, const Rtti& type);
    // An image of the id shows the picture source; a button of the id shows
    // it as its icon, the size of the button.
    virtual void SetElementImage(const String& id, const String& source);

    // The advertisement placements its elements show.
    virtual void AddAdPlacement(int adId, int adGroup, const String& elementName);
    virtual const Array<GuiDialogEntry>& GetAdPlacements() const;

    GuiElement* GetPreviousFocus() const { return previousFocus; }

    bool IsModal() const { return modal; }
    void SetModal(bool value) { modal = value; }
    bool IsClosing() const { return closing; }
    void SetClosing(bool value) { closing = value; }
    GuiSystem* GetGuiSystem() const { return gui; }
    GuiAnimator* GetAnimator() const { return animator; }

protected:
    bool modal;
    bool closing;
    GuiSystem* gui;
    GuiElement* focus;
    GuiElement* previousFocus;
    GuiAnimator* animator;
    bool layoutChanged;
    Array<GuiDialogEntry> adPlacements;
};

} // namespace Fm3
