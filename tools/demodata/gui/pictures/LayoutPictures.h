#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

#include <set>
#include <string>
#include <vector>

namespace DemoData
{

// A model view of a layout: the scene it loads ("scene/" + src) and the
// camera it looks through (empty: none).
struct ModelView
{
    std::string src;
    std::string camera;

    bool operator<(const ModelView& other) const
    {
        return src != other.src ? src < other.src : camera < other.camera;
    }
    bool operator==(const ModelView& other) const { return src == other.src && camera == other.camera; }
};

// What the layouts ask of the GUI models and scenes, read from the layout
// files themselves: every picture name an element asks the GUI system for
// (a button's four states, an image's or gauge's picture, a link's
// background, a check box's mark, an icon), by tag and with each widget's
// default, and every model view's scene. The pictures used only inside HUD
// definitions are kept apart, since they go to the HUD's model file.
class LayoutPictures
{
public:
    static LayoutPictures Of(const std::vector<ScreenFile>& files);
    // One layout file's elements (top-level definitions, no root).
    void Scan(const std::string& elements);

    // The names the GUI system is asked for by the widgets of the layouts.
    std::set<std::string> pictures;
    // The pictures that only HUD definitions use.
    std::set<std::string> hudPictures;
    std::set<ModelView> models;
    // A layout file that does not parse, by its problem; empty when all did.
    std::vector<std::string> problems;

    // A button's state pictures as the button asks for them.
    static std::vector<std::string> ButtonStates(const std::string& src);
};

} // namespace DemoData
