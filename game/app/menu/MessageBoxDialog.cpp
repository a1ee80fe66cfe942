/*
 * Builds a message box from its XML element once the attributes pass their checks, and closes the
 * box itself when its "okay" command arrives; other commands are left to GuiDialog.
 */
#include "game/app/menu/MessageBoxDialog.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/system/GuiSystem.h"

#include <cfloat>

MessageBoxDialog::MessageBoxDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml) : GuiDialog(gui, xml)
{
}

Fm3::GuiElement* MessageBoxDialog::Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
{
    Fm3::XmlAttributeReader reader(xml);
    Fm3::String id;
    float width = 0.0f;
    float height = 0.0f;
    if (!reader.ReadString(&id, Fm3::String("id"), true))
        return nullptr;
    if (!reader.ReadFloat(&width, Fm3::String("width"), true, -FLT_MAX, FLT_MAX))
        return nullptr;
    // The result is ignored because a missing height is no failure. The three values serve the
    // check alone, as the constructor gets the element itself.
    reader.ReadFloat(&height, Fm3::String("height"), false, -FLT_MAX, FLT_MAX);
    // The first check that finds an unknown attribute reports it and still
    // answers false; the second tells.
    const bool failed = reader.CheckForErrors();
    if (reader.CheckForErrors() || failed)
        return nullptr;
    return new MessageBoxDialog(gui, xml);
}

void MessageBoxDialog::SendCommand(Fm3::GuiElement* source)
{
    if (source && source->GetName() == Fm3::String("okay"))
    {
        if (gui)
            gui->CloseDialog(this, -1);
        // Reached without a gui too, so the base does not see "okay" in either case.
        return;
    }
    GuiDialog::SendCommand(source);
}
