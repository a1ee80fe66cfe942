#pragma once

#include "tools/demodata/gui/pictures/GuiPictureNames.h"

#include <string>
#include <vector>

namespace DemoData
{

// The GUI models and the pictures of the menus: the object streams
// "gui/gui.fmof", "gui/hud.fmof" and "gui/flags.fmof" with a picture for
// every name of GuiPictureNames (a node named after it whose first child is
// a mesh one unit wide, as high as the picture is for its width, drawn with
// a texture effect), their textures packed into a few pages below
// "gui/pictures/" (the flags use the flag pictures themselves), the model
// views' scenes (ModelViewScenes) and the benchmark's picture.
class GuiPictures
{
public:
    static constexpr const char* Benchmark = "gui/benchmark.jpg";
    static constexpr int BenchmarkWidth = 1024;
    static constexpr int BenchmarkHeight = 768;
    static constexpr const char* PageFolder = "gui/pictures/";

    // The model file of a picture kind, without the extension.
    static std::string ModelPath(PictureModel model);
    // Writes them all; false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error);
};

} // namespace DemoData
