#pragma once

#include <string>
#include <vector>

namespace DemoData
{

// The GUI model file a picture is kept in: "gui/gui", "gui/hud" or
// "gui/flags" (the GUI system searches all three by name).
enum class PictureModel
{
    Gui,
    Hud,
    Flags
};

struct GuiPicture
{
    std::string name;
    PictureModel model = PictureModel::Gui;
};

// Every picture name the GUI models hold: the names the layouts use (read
// from the edition's screens) and the names the game sets at run time, kept
// here in one list.
class GuiPictureNames
{
public:
    // Names the game asks for at run time, whatever the layouts say: the
    // widgets' default pictures with their states, the radar markers, the
    // start menu's weather pictures and track maps, the exit banners' states,
    // and the check mark and gauge bar the layouts are offered.
    static std::vector<GuiPicture> Fixed();
    // The flags, by the pictures the editions' "flagsource" names.
    static std::vector<GuiPicture> Flags();
    // The models the edition's element replacements put in the place of
    // others ("dialogreplacements" of "AppConfig.xml", kind "element").
    static std::vector<GuiPicture> Replacements();
    // The exit banners there are pictures for: "ad_menu_exit0" onward.
    static constexpr int ExitBanners = 2;
    // The track names that have a map: the edition's tracks and the
    // generated one.
    static std::vector<std::string> Tracks();

    // The layouts' names, the fixed ones and the replacements together, each once, in name
    // order; a name that a dialog uses stays in "gui/gui" even when a HUD
    // uses it too.
    static std::vector<GuiPicture> All();
};

} // namespace DemoData
