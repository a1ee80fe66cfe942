/*
 * Fills a TrackConfig from XML text by walking a parsed TinyXML tree from the root through
 * "tracks" to the wanted "track". Reading stops at the first required item that fails, with the
 * reason left in error. Fields are written as they are reached, so a failed read can leave the
 * earlier ones already replaced.
 */
#include "tools/demodata/track/TrackConfig.h"

#include "engine/runtime/system/XmlLoading.h"

#include <tinyxml.h>

#include <cstdlib>

namespace DemoData
{

namespace
{

// A null shadow counts as a missing colour, so the caller needs no check of its own. All four
// channels are required; those before a failing one are already stored.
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
    // The first match in document order wins, and track ends up null if there is none. Testing the
    // query's result first keeps a track without an id from matching trackId 0 through value's
    // initial 0.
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
    // Optional: without the attribute the query leaves benchmarkPosition as it was, 5000 in a
    // fresh TrackConfig.
    track->QueryIntAttribute("benchmarkposition", &benchmarkPosition);
    if (const char* area = track->Attribute("trackareaqualify"))
        areaQualify = area;
    if (const char* area = track->Attribute("trackareatournament"))
        areaTournament = area;
    const TiXmlElement* list = track->FirstChildElement("checkpoints");
    if (!list)
    {
        error = "missing checkpoints for track " + name;
        return false;
    }
    // Drops the default distances; otherwise a file listing 100 and 200 would give 150, 300, 450,
    // 760, 100, 200. An empty list is accepted.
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
