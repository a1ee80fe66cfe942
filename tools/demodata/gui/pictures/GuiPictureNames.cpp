/*
 * Gathers the names of the pictures that the GUI model files hold and gives each name one model
 * file. All merges four sources in a fixed order: the names read from the screens, the fixed list,
 * the targets of the element replacements and last the flags. A map keyed by name drops
 * duplicates, and a later source may change the model an earlier one chose, so the order of the
 * merge matters. Nothing is cached: a call gathers its sources again.
 */
#include "tools/demodata/gui/pictures/GuiPictureNames.h"

#include "tools/demodata/gui/pictures/LayoutPictures.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/set/EditionConfig.h"
#include "tools/demodata/set/EditionFiles.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/TrackConfig.h"

#include <tinyxml.h>

#include <map>

namespace DemoData
{

std::vector<std::string> GuiPictureNames::Tracks()
{
    // A default TrackConfig carries the generated track's name, which comes first. A name that
    // occurs twice is not dropped here; the map in All does that.
    std::vector<std::string> names = {TrackConfig().name};
    for (const EditionTrack& track : EditionTrack::All())
        names.push_back(track.config.name);
    return names;
}

std::vector<GuiPicture> GuiPictureNames::Fixed()
{
    std::vector<GuiPicture> fixed;
    // Pictures go to the GUI's model unless the caller says otherwise, as the radar markers below
    // do.
    auto add = [&fixed](const std::string& name, PictureModel model = PictureModel::Gui) {
        fixed.push_back(GuiPicture{name, model});
    };
    // The widgets' defaults: buttons, input fields, slider handles and the
    // links' background (one picture).
    for (const char* src : {"simpleButton", "textfield", "sliderHandle"})
    {
        for (const std::string& state : LayoutPictures::ButtonStates(src))
            add(state);
    }
    add("textback");
    // The race HUD's radar markers.
    add("radar_player", PictureModel::Hud);
    add("radar_ghost", PictureModel::Hud);
    // The live start menu's track page: the weather and the track's map.
    for (const char* weather : {"sunny", "snowy", "icy"})
        add(std::string("weather_") + weather + "_dwn");
    for (const std::string& track : Tracks())
        add("map_" + track);
    // The exit screen's banners, each with the states of the banner button.
    for (int i = 0; i < ExitBanners; ++i)
    {
        // Two banners of four states give eight names, "ad_menu_exit0_n" to "ad_menu_exit1_dwnmo".
        for (const std::string& state : LayoutPictures::ButtonStates("ad_menu_exit" + std::to_string(i)))
            add(state);
    }
    // Offered to the layouts: a check box's mark and a gauge's bar.
    add("check");
    add("gauge");
    return fixed;
}

std::vector<GuiPicture> GuiPictureNames::Flags()
{
    return {GuiPicture{EditionFiles::FlagSource, PictureModel::Flags}};
}

std::vector<GuiPicture> GuiPictureNames::Replacements()
{
    std::vector<GuiPicture> targets;
    TiXmlDocument document;
    // The targets are read from the configuration text itself, so there is no second list to keep
    // in step with it. Without a root or a "dialogreplacements" element the result is empty.
    document.Parse(EditionConfig::Xml({TrackConfig()}, {}).c_str());
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* replacements = root ? root->FirstChildElement("dialogreplacements") : nullptr;
    for (const TiXmlElement* group = replacements ? replacements->FirstChildElement("replacementgroup")
                                                  : nullptr;
         group; group = group->NextSiblingElement("replacementgroup"))
    {
        for (const TiXmlElement* element = group->FirstChildElement("element"); element;
             element = element->NextSiblingElement("element"))
        {
            const char* to = element->Attribute("to");
            // An element with a missing or empty "to" names no picture and is skipped.
            if (to && *to)
                targets.push_back(GuiPicture{to, PictureModel::Gui});
        }
    }
    return targets;
}

std::vector<GuiPicture> GuiPictureNames::All()
{
    const LayoutPictures layouts = LayoutPictures::Of(EditionScreens::Files());
    std::map<std::string, PictureModel> named;
    for (const std::string& name : layouts.pictures)
        named[name] = layouts.hudPictures.count(name) ? PictureModel::Hud : PictureModel::Gui;
    std::vector<GuiPicture> fixed = Fixed();
    for (const GuiPicture& picture : Replacements())
        fixed.push_back(picture);
    for (const GuiPicture& picture : fixed)
    {
        // emplace leaves a known name as it is. Only a wish for Gui changes the entry, so a HUD
        // picture of the layouts that the fixed list wants for dialogs moves to Gui, while
        // "radar_player" used by a dialog stays in Gui although the fixed list says Hud.
        auto [at, added] = named.emplace(picture.name, picture.model);
        if (!added && picture.model == PictureModel::Gui)
            at->second = PictureModel::Gui;
    }
    // Assigned last and without a condition: a flag name that a layout also uses still ends up in
    // the flags' model alone.
    for (const GuiPicture& flag : Flags())
        named[flag.name] = PictureModel::Flags;
    std::vector<GuiPicture> all;
    // The map runs in name order, which gives the result its order.
    for (const auto& [name, model] : named)
        all.push_back(GuiPicture{name, model});
    return all;
}

} // namespace DemoData
