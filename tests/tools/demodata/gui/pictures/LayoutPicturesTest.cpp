#include "tools/demodata/gui/pictures/LayoutPictures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

using DemoData::LayoutPictures;
using DemoData::ModelView;

struct ScanCase
{
    const char* what;
    const char* elements;
    std::set<std::string> pictures;
};

// Each widget asks for the pictures its own code asks the GUI system for:
// its src with the button's state suffixes, or as it stands, with the
// widget's default where "src" is missing.
TEST(LayoutPictures, EachWidgetAsksForItsPicturesWithItsDefaults)
{
    const std::vector<ScanCase> cases = {
        {"a button without src",
         R"(<dialog id="d"><button id="b"/></dialog>)",
         {"simpleButton_n", "simpleButton_mo", "simpleButton_dwn", "simpleButton_dwnmo"}},
        {"a button with src and icon",
         R"(<dialog id="d"><button id="b" src="arrow" img="star"/></dialog>)",
         {"arrow_n", "arrow_mo", "arrow_dwn", "arrow_dwnmo", "star"}},
        {"a radio",
         R"(<dialog id="d"><tr><td><radio id="r" src="tab"/></td></tr></dialog>)",
         {"tab_n", "tab_mo", "tab_dwn", "tab_dwnmo"}},
        {"a check box and its mark",
         R"(<dialog id="d"><checkbox id="c" img="check"/></dialog>)",
         {"simpleButton_n", "simpleButton_mo", "simpleButton_dwn", "simpleButton_dwnmo", "check"}},
        {"an input field, whatever its src",
         R"(<dialog id="d"><input id="i" src="other"/></dialog>)",
         {"textfield_n", "textfield_mo", "textfield_dwn", "textfield_dwnmo"}},
        {"a slider without src",
         R"(<dialog id="d"><slider id="s"/></dialog>)",
         {"sliderHandle_n", "sliderHandle_mo", "sliderHandle_dwn", "sliderHandle_dwnmo"}},
        {"a link without src: one background", R"(<dialog id="d"><a id="l"/></dialog>)", {"textback"}},
        {"a link with src", R"(<dialog id="d"><a id="l" src="plate"/></dialog>)", {"plate"}},
        {"images and gauges as named",
         R"(<dialog id="d"><img src="logo"/><gauge id="g" src="bar"/></dialog>)",
         {"logo", "bar"}},
        {"texts, layouts and model views ask for none",
         R"(<layout id="l"/><dialog id="d"><p id="t">x</p><model id="m" src="a/b"/></dialog>)",
         {}},
    };
    for (const ScanCase& c : cases)
    {
        LayoutPictures scan;
        scan.Scan(c.elements);
        EXPECT_TRUE(scan.problems.empty()) << c.what;
        EXPECT_EQ(scan.pictures, c.pictures) << c.what;
    }
}

// A picture only HUDs use is the HUD's; one that a dialog uses too, in any
// file and in either order, is not.
TEST(LayoutPictures, HudPicturesAreThoseNoDialogUses)
{
    LayoutPictures scan;
    scan.Scan(R"(<hud id="h"><img src="hudonly"/><img src="shared"/></hud>)");
    scan.Scan(R"(<dialog id="d"><img src="shared"/><img src="later"/></dialog>)");
    scan.Scan(R"(<hud id="h2"><img src="later"/></hud>)");
    EXPECT_EQ(scan.pictures, (std::set<std::string>{"hudonly", "shared", "later"}));
    EXPECT_EQ(scan.hudPictures, std::set<std::string>{"hudonly"});
}

// Model views give their scene and camera, each pair once; a file that
// does not parse is reported and adds nothing.
TEST(LayoutPictures, ModelViewsAndBrokenFiles)
{
    LayoutPictures scan;
    scan.Scan(R"(<dialog id="d"><model id="a" src="gui/ski" camera="cam_guiShape2"/>)"
              R"(<model id="b" src="gui/ski" camera="cam_guiShape2"/><model id="c" src="gui/radar"/>)"
              R"(<model id="e" camera="cam_x"/></dialog>)");
    EXPECT_EQ(scan.models, (std::set<ModelView>{{"gui/radar", ""}, {"gui/ski", "cam_guiShape2"}}));
    scan.Scan(R"(<dialog id="x"><img src="lost"/></dialo>)");
    EXPECT_EQ(scan.problems.size(), 1u);
    EXPECT_EQ(scan.pictures.count("lost"), 0u);
}

} // namespace
