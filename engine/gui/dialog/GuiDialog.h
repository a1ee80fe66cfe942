#pragma once

#include "engine/gui/element/GuiContainer.h"

#include <string>

namespace Fm3
{

class GuiAnimator;
class GuiSystem;

// The top-level container of one screen or pop-up, a cell whose rows stack
// from top to bottom. The GUI system creates, links, closes and deletes it;
// it owns its element tree and its animator, places itself on the screen and
// looks up its texts with its own name as prefix.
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
    // Hands the command to the GUI system.
    void SendCommand(GuiElement* source) override;
    // The container's node, named <dialog id="name">.
    Pointer<Node> CreateNode(GuiSystem* system) override;

    // Once, when the dialog has been made: the buttons find their neighbours.
    virtual void InitFocus();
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
    GuiAnimator* animator;
    bool layoutChanged;
};

} // namespace Fm3
