#pragma once

namespace Fm3
{

class GuiDialog;
class XmlAttributeReader;

// What an element asks of the GUI system while it is being made. The GUI
// system implements it; tests stand in for it with a small double.
class GuiElementHost
{
public:
    virtual ~GuiElementHost() = default;

    // The dialog whose definition is being read; null when none.
    virtual GuiDialog* GetLoadingDialog() = 0;
    // The attribute reader of the element being made; null outside creation.
    virtual XmlAttributeReader* GetAttributeReader() = 0;
};

} // namespace Fm3
