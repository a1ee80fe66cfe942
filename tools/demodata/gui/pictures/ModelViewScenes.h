#pragma once

#include "tools/demodata/gui/pictures/LayoutPictures.h"

#include <string>
#include <vector>

namespace DemoData
{

// The scenes the model views load ("scene/" + src): one small scene for
// every model view of the layouts, with the camera the view looks through,
// and the scenes offered for the model views the game fills at run time:
// "gui/ski" (a pair of skis seen through "cam_guiShape2", the start menu's
// ski), "gui/radar" (a flat map drawn inside the GUI, no camera) and the
// skier scene "skier/skier" with its cameras "cam_guiShape1" and
// "cam_guiShape2" (the menu's skier preview; written with the skier).
class ModelViewScenes
{
public:
    // The scenes the game names, then the layouts' own, each once.
    static std::vector<ModelView> All();
    // The scenes other writers of the edition make: not written here.
    static std::vector<std::string> Existing();
    // Writes the scenes that no other writer makes; false with a reason on
    // failure.
    static bool Write(const std::string& folder, std::string& error);
};

} // namespace DemoData
