#pragma once

#include "engine/foundation/xml/XmlAttributeReader.h"

namespace Fm3
{

class GuiSystem;

// The attribute reader of an element that the GUI system is making: an "id"
// it reads is numbered by the GUI system (every '#' becomes the count of
// earlier elements with the same written id in the same dialog creation).
class GuiAttributeReader : public XmlAttributeReader
{
public:
    GuiAttributeReader(const TiXmlElement* element, GuiSystem* gui);

    bool ReadString(String* out, const String& name, bool mandatory) override;

private:
    GuiSystem* gui;
};

} // namespace Fm3
