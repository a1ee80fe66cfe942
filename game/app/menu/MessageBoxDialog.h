#pragma once

#include "engine/gui/dialog/GuiDialog.h"

class TiXmlElement;

// The dialog kind "messagebox": a box whose "okay" needs no handling. It
// closes itself on "okay" and keeps that command from the state; every other
// command goes on as from any dialog.
class MessageBoxDialog : public Fm3::GuiDialog
{
public:
    MessageBoxDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml);

    // The factory of the tag "messagebox": the element must carry "id" and
    // "width" (a number) and may carry "height" (a number), nothing else;
    // otherwise the first problem is reported and no dialog is made.
    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml);

    void SendCommand(Fm3::GuiElement* source) override;
};
