/*
 * Reads a string attribute through the base reader and, when that succeeds for "id", lets the GUI
 * system number the value in place.
 */
#include "engine/gui/system/GuiAttributeReader.h"

#include "engine/gui/system/GuiSystem.h"

namespace Fm3
{

GuiAttributeReader::GuiAttributeReader(const TiXmlElement* element, GuiSystem* gui)
    : XmlAttributeReader(element), gui(gui)
{
}

bool GuiAttributeReader::ReadString(String* out, const String& name, bool mandatory)
{
    const bool read = XmlAttributeReader::ReadString(out, name, mandatory);
    if (read && out && gui && name == String("id"))
        gui->MakeUniqueName(*out);
    return read;
}

} // namespace Fm3
