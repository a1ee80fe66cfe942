#include "tools/demodata/track/TrackConfig.h"

#include "engine/runtime/system/XmlLoading.h"

#include <tinyxml.h>

#include <cstdlib>

namespace DemoData
{

namespace
{

TiXmlElement* Colour(const char* name, const int rgba[4])
{
    TiXmlElement* colour = new TiXmlElement(name);
    colour->SetAttribute("r", rgba[0]);
    colour->SetAttribute("g", rgba[1]);
    colour->SetAttribute("b", rgba[2]);
    colour->SetAttribute("a", rgba[3]);
    return colour;
}

bool ReadColour(const TiXmlElement* shadow, const char* name, int rgba[4])
{
    const TiXmlElement* colour = shadow ? shadow->FirstChildElement(name) : nullptr;
    if (!colour)
        return false;
    const char* keys[4] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i)
    {
        if (colour->QueryIntAttribute(keys[i], &rgba[i]) != TIXML_SUCCESS)
            return false;
    }
    return true;
}

} // namespace

std::string TrackConfig::ToXml() const
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    TiXmlElement* root = new TiXmlElement("appconfig");
    document.LinkEndChild(root);
    TiXmlElement* tracks = new TiXmlElement("tracks");
    root->LinkEndChild(tracks);
    TiXmlElement* track = new TiXmlElement("track");
    tracks->LinkEndChild(track);
    track->SetAttribute("id", id);
    track->SetAttribute("name", name.c_str());
    track->SetAttribute("startposition", startPosition);
    track->SetAttribute("benchmarkposition", startPosition);
    track->SetAttribute("trackareaqualify", name.c_str());
    track->SetAttribute("trackareatournament", name.c_str());
    TiXmlElement* list = new TiXmlElement("checkpoints");
    track->LinkEndChild(list);
    for (std::size_t i = 0; i < checkpoints.size(); ++i)
    {
        TiXmlElement* checkpoint = new TiXmlElement("checkpoint");
        checkpoint->SetAttribute("id", static_cast<int>(i + 1));
        checkpoint->SetAttribute("position", checkpoints[i]);
        list->LinkEndChild(checkpoint);
    }
    TiXmlElement* shadow = new TiXmlElement("skiershadow");
    track->LinkEndChild(shadow);
    shadow->LinkEndChild(Colour("sunny", sunny));
    shadow->LinkEndChild(Colour("snowy", snowy));
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

bool TrackConfig::Read(const std::string& xml, int trackId, std::string& error)
{
    // The parser recurses once per level: deeper nesting is refused first.
    if (Fm3::XmlNestingDepth(xml) > Fm3::MaxXmlElementDepth)
    {
        error = "AppConfig.xml: elements nested deeper than " + std::to_string(Fm3::MaxXmlElementDepth);
        return false;
    }
    TiXmlDocument document;
    document.Parse(xml.c_str());
    if (document.Error())
    {
        error = std::string("AppConfig.xml: ") + document.ErrorDesc();
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* tracks = root ? root->FirstChildElement("tracks") : nullptr;
    const TiXmlElement* track = tracks ? tracks->FirstChildElement("track") : nullptr;
    for (; track; track = track->NextSiblingElement("track"))
    {
        int value = 0;
        if (track->QueryIntAttribute("id", &value) == TIXML_SUCCESS && value == trackId)
            break;
    }
    if (!track)
    {
        error = "AppConfig.xml: no track " + std::to_string(trackId);
        return false;
    }
    id = trackId;
    const char* trackName = track->Attribute("name");
    if (!trackName || track->QueryIntAttribute("startposition", &startPosition) != TIXML_SUCCESS)
    {
        error = "AppConfig.xml: track " + std::to_string(trackId) + " without name or start position";
        return false;
    }
    name = trackName;
    const TiXmlElement* list = track->FirstChildElement("checkpoints");
    if (!list)
    {
        error = "missing checkpoints for track " + name;
        return false;
    }
    checkpoints.clear();
    for (const TiXmlElement* c = list->FirstChildElement("checkpoint"); c; c = c->NextSiblingElement("checkpoint"))
    {
        int position = 0;
        if (c->QueryIntAttribute("position", &position) != TIXML_SUCCESS)
        {
            error = "AppConfig.xml: checkpoint without position";
            return false;
        }
        checkpoints.push_back(position);
    }
    const TiXmlElement* shadow = track->FirstChildElement("skiershadow");
    if (!ReadColour(shadow, "sunny", sunny) || !ReadColour(shadow, "snowy", snowy))
    {
        error = "missing shadowmapping for track " + std::to_string(trackId);
        return false;
    }
    return true;
}

} // namespace DemoData
