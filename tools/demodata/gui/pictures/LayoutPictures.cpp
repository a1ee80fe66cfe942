/*
 * Reads the layouts' XML and collects the picture names and model views their elements ask for. Of
 * runs Scan over each file on one object; Scan parses the text, Walk goes down each definition and
 * PicturesOf turns a tag and its attributes into names. The results add up over the calls, and a
 * name leaves hudPictures once a definition other than a HUD uses it, so the order of the files
 * does not change the sets. A file that does not parse adds a problem and no names.
 */
#include "tools/demodata/gui/pictures/LayoutPictures.h"

#include <tinyxml.h>

#include <cstring>
#include <map>

namespace DemoData
{

namespace
{

// The fallback stands in only for a missing attribute; one that is present but empty stays empty.
std::string AttributeOr(const TiXmlElement& element, const char* name, const char* fallback)
{
    const char* value = element.Attribute(name);
    return value ? std::string(value) : std::string(fallback);
}

// The pictures one element asks for, by its tag; the widgets' defaults where
// the attribute is missing.
void PicturesOf(const TiXmlElement& element, std::set<std::string>& names, std::set<ModelView>& models)
{
    const std::string tag = element.Value();
    auto add = [&names](const std::string& name)
    {
        // An empty name means that the element has no such picture.
        if (!name.empty())
            names.insert(name);
    };
    auto addStates = [&names](const std::string& src)
    {
        for (const std::string& state : LayoutPictures::ButtonStates(src))
            names.insert(state);
    };
    if (tag == "img" || tag == "gauge")
    {
        add(AttributeOr(element, "src", ""));
    }
    else if (tag == "button" || tag == "radio" || tag == "checkbox")
    {
        addStates(AttributeOr(element, "src", "simpleButton"));
        // A button's icon; a check box's mark.
        add(AttributeOr(element, "img", ""));
    }
    else if (tag == "input")
    {
        // An input field always looks like a field, whatever its "src".
        addStates("textfield");
        add(AttributeOr(element, "img", ""));
    }
    else if (tag == "slider")
    {
        addStates(AttributeOr(element, "src", "sliderHandle"));
        add(AttributeOr(element, "img", ""));
    }
    else if (tag == "a")
    {
        // A link's background is one picture.
        add(AttributeOr(element, "src", "textback"));
    }
    else if (tag == "model")
    {
        // A model without a scene is left out. The camera is part of the set's key, so one scene
        // seen through two cameras gives two views.
        const std::string src = AttributeOr(element, "src", "");
        if (!src.empty())
            models.insert(ModelView{src, AttributeOr(element, "camera", "")});
    }
}

void Walk(const TiXmlElement& element, std::set<std::string>& names, std::set<ModelView>& models)
{
    // The element comes first and then its children, to any depth, since widgets may be nested in
    // containers.
    PicturesOf(element, names, models);
    for (const TiXmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        Walk(*child, names, models);
}

} // namespace

std::vector<std::string> LayoutPictures::ButtonStates(const std::string& src)
{
    // "simpleButton" gives "simpleButton_n", "simpleButton_mo", "simpleButton_dwn" and
    // "simpleButton_dwnmo". PictureArt::StateOf takes the same endings off again, so the two must
    // change together.
    return {src + "_n", src + "_mo", src + "_dwn", src + "_dwnmo"};
}

LayoutPictures LayoutPictures::Of(const std::vector<ScreenFile>& files)
{
    LayoutPictures found;
    for (const ScreenFile& file : files)
        found.Scan(file.elements);
    return found;
}

void LayoutPictures::Scan(const std::string& elements)
{
    TiXmlDocument document;
    // The text has several top-level elements, but a document needs one root. The wrapper adds no
    // line break, so the row of an error is still the row in the file's text.
    document.Parse(("<layouts>" + elements + "</layouts>").c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
    {
        problems.push_back(std::string(document.ErrorDesc()) + " at row " +
                           std::to_string(document.ErrorRow()));
        return;
    }
    // Pictures of HUDs and of the rest apart first: a picture that both use
    // belongs to the rest.
    std::set<std::string> hud;
    std::set<std::string> rest;
    for (const TiXmlElement* definition = document.RootElement()->FirstChildElement(); definition;
         definition = definition->NextSiblingElement())
        Walk(*definition, std::strcmp(definition->Value(), "hud") == 0 ? hud : rest, models);
    for (const std::string& name : rest)
    {
        pictures.insert(name);
        // An earlier file may have entered the name as a HUD picture; this use outside a HUD takes
        // it out again.
        hudPictures.erase(name);
    }
    for (const std::string& name : hud)
    {
        // Only a name that is new to pictures counts as a HUD picture. One already there was
        // either used outside a HUD or entered by an earlier HUD, and its place in hudPictures is
        // right as it stands.
        if (pictures.insert(name).second)
            hudPictures.insert(name);
    }
}

} // namespace DemoData
