/*
 * Builds the text of the edition's configuration document. Xml strings the sections together as
 * one flat run of markup, partly from the arguments and the EditionFiles and AvatarStyles
 * constants, partly from the fixed blocks and the eco system table above it. It then parses that
 * text and prints it again to get the indented form. Entries refer to each other by id or name
 * across sections, so an id changed in one place has to be changed wherever else it appears.
 */
#include "tools/demodata/set/EditionConfig.h"

#include "tools/demodata/set/EditionFiles.h"

#include <tinyxml.h>

#include <sstream>

namespace DemoData
{

namespace
{

// The options of "SystemConfig.xml" and their defaults; a first start
// selects the presets that suit the machine from them.
const char* const SystemConfigDefaults = R"(<systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="resolution" selected="1024 x 768">
    <option id="640 x 480"/><option id="800 x 600"/><option id="1024 x 768"/><option id="1280 x 720"/>
    <option id="1280 x 1024"/>
  </attribute>
  <attribute id="colordepth" selected="32"><option id="16"/><option id="24"/><option id="32"/></attribute>
  <attribute id="fullscreen" selected="off"><option id="off"/><option id="on"/></attribute>
  <attribute id="refresh" selected="60"/>
  <attribute id="viewdist" selected="300">
    <option id="100"/><option id="200"/><option id="300"/><option id="500"/>
  </attribute>
  <attribute id="scenery" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="particles" selected="2"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="shadow" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="texturequality" selected="2"><option id="0"/><option id="1"/><option id="2"/><option id="3"/></attribute>
  <attribute id="sound" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
</systemconfig>)";

// The ad groups with their names, the ad rectangles on the board texture
// (its upper and lower half) and the GUI ad of the main menu.
const char* const Ads = R"(<adgroups><adgroup id="1"/><adgroup id="2"/></adgroups>
<ads><ad id="1" name="Snowline"/><ad id="2" name="Peakwear"/></ads>
<adrects>
  <adrect id="1" texture="adboard" u0="0" v0="0" u1="1" v1="0.5"/>
  <adrect id="2" texture="adboard" u0="0" v0="0.5" u1="1" v1="1"/>
</adrects>
<adgui><ad elementid="menu_ad" adid="1"/></adgui>)";

// The dialog replacements of the edition: none replaces anything yet, the
// group only marks the edition's place for them.
const char* const DialogReplacements = R"(<dialogreplacements>
  <replacementgroup edition="demo"/>
</dialogreplacements>)";

// One row for each eco system, in the order they are written for a track. The last field is copied
// into the document as it stands, so it must be well-formed XML by itself, and the node names in
// it have to exist in the system's model file.
const std::vector<EcoSystemEntry> Systems = {
    {"trees", "compounds", 40, 80, "eco_trees", "eco_trees.png",
     R"(<group name="firs" likeliness="1">
  <tree name="fir" likeliness="1" trunk="tree_fir_trunk" top="tree_fir_top" branch="tree_fir_branch"
        branchmodels="5" sickbranch="tree_larch_branch_1" height="8" modelcount="2"/>
</group>)"},
    {"crowd", "billboards", 10, 30, "eco_crowd", "eco_crowd.png",
     R"(<group name="fans" likeliness="1"><fan name="fan" likeliness="1" model="fan"/></group>)"},
    {"fanflags", "fanflags", 4, 10, "eco_fanflags", "eco_fanflags.png",
     R"(<group name="flags" likeliness="1">
  <flag name="fanflag" likeliness="1" model="fanflag" uvset="map1" modelcount="2" scale_min="0.8"
        scale_max="1.2" speed_min="1" speed_max="2"/>
</group>)"},
    {"huts", "simple", 2, 4, "eco_huts", "eco_huts.png",
     R"(<group name="huts" likeliness="1"><hut name="hut" likeliness="1" model="hut" modelcount="1"/></group>)"},
};

// The four values are taken in the order red, green, blue, alpha: the name "sunny" with {10, 20,
// 30, 40} gives a "sunny" element with r 10, g 20, b 30 and a 40.
void AddColour(std::ostringstream& out, const char* name, const int rgba[4])
{
    out << "<" << name << " r=\"" << rgba[0] << "\" g=\"" << rgba[1] << "\" b=\"" << rgba[2] << "\" a=\""
        << rgba[3] << "\"/>";
}

} // namespace

// Returns the table itself and not a copy. It is filled during static initialisation, so
// initialisers of globals in other source files should not rely on it.
const std::vector<EcoSystemEntry>& EditionConfig::EcoSystems()
{
    return Systems;
}

std::string EditionConfig::TrackMusic(const std::string&)
{
    // Every race track plays the edition's race music.
    return std::string(EditionFiles::SoundFolder) + EditionFiles::RaceMusic;
}

// Names and paths are put into the attributes without escaping, so they must hold no quotes,
// ampersands or angle brackets. Empty lists are allowed and leave just the fixed entries.
std::string EditionConfig::Xml(const std::vector<TrackConfig>& tracks,
                               const std::vector<std::string>& ecoTracks, int onlineModes)
{
    namespace F = EditionFiles;
    std::ostringstream out;
    out << "<appconfig>";
    out << "<editions><edition id=\"" << F::EditionId << "\" name=\"" << F::EditionName
        << "\" menubackground=\"" << F::MenuBackground
        << "\" changeuserdata=\"1\" onlinemodes=\"" << onlineModes << "\" registrationurl=\"\""
        << " exitbanner=\"0\" flagsource=\"" << F::FlagSource << "\" country=\"0\">";
    out << "<avatar dressCount=\"" << AvatarStyles::DressCount << "\" dressName=\"" << AvatarStyles::DressName
        << "\" skiCount=\"" << AvatarStyles::SkiCount << "\" skiName=\"" << AvatarStyles::SkiName
        << "\" shirtName=\"" << AvatarStyles::ShirtName << "\" helmetName=\"" << AvatarStyles::HelmetName
        << "\"/>";
    out << "<ads>";
    // Each ad takes the group of the same number: with AdCount 2 these are 1 and 2, the ids that
    // the fixed ad block defines. A higher count needs further groups, names and rectangles there.
    for (int id = 1; id <= AdCount; ++id)
        out << "<ad id=\"" << id << "\" group=\"" << id << "\"/>";
    out << "</ads>";
    out << "<music><track id=\"menu\" file=\"" << F::SoundFolder << F::MenuMusic << "\"/>";
    // Music is looked up by the track's name, not its numeric id. The id "menu" is already taken
    // by the line above, so a track should not bear that name.
    for (const TrackConfig& track : tracks)
        out << "<track id=\"" << track.name << "\" file=\"" << TrackMusic(track.name) << "\"/>";
    out << "</music>";
    out << "<video><intro file=\"" << F::VideoIntro << "\"/><outro file=\"" << F::VideoOutro
        << "\"/><music file=\"" << F::VideoMusic << "\"/></video>";
    out << "<sound><adiedi file=\"" << F::AdiediSound << "\"/></sound>";
    out << "</edition></editions>";

    out << "<tracks>";
    for (const TrackConfig& track : tracks)
    {
        out << "<track id=\"" << track.id << "\" name=\"" << track.name << "\" startposition=\""
            << track.startPosition << "\" benchmarkposition=\"" << track.benchmarkPosition
            << "\" trackareaqualify=\"" << track.areaQualify << "\" trackareatournament=\""
            << track.areaTournament << "\"><checkpoints>";
        // Checkpoint ids count from 1 while the vector counts from 0: positions {300, 600} become
        // id 1 at 300 and id 2 at 600. The vector's order is kept, without sorting.
        for (std::size_t i = 0; i < track.checkpoints.size(); ++i)
            out << "<checkpoint id=\"" << i + 1 << "\" position=\"" << track.checkpoints[i] << "\"/>";
        out << "</checkpoints><skiershadow>";
        AddColour(out, "sunny", track.sunny);
        AddColour(out, "snowy", track.snowy);
        out << "</skiershadow></track>";
    }
    out << "</tracks>";

    out << Ads;
    // The group carries the same edition id as the edition element at the top, which ties these
    // pictures to it.
    out << "<texturereplacements><replacementgroup edition=\"" << F::EditionId << "\">"
        << "<texture id=\"splash1\" imagefilename=\"" << F::Splash1 << "\"/>"
        << "<texture id=\"splash2\" imagefilename=\"" << F::Splash2 << "\"/>"
        << "</replacementgroup></texturereplacements>";
    // In snowfall the markers take their second coordinate set.
    out << "<uvreplacements><replacementgroup weather=\"4\">"
        << "<mesh id=\"markersShape\" from=\"map2\" to=\"map1\"/>"
        << "</replacementgroup></uvreplacements>";
    out << "<ecosystems>";
    // The whole table is repeated for each name, so two tracks give two "eco" elements with four
    // systems each. The names are not compared with the tracks listed above; the caller keeps the
    // two lists in step.
    for (const std::string& name : ecoTracks)
    {
        out << "<eco edition=\"" << F::EditionId << "\" track=\"" << name << "\">";
        for (const EcoSystemEntry& system : Systems)
        {
            // For a track named "gen" the first row gives the model file "scene/gen/eco_trees",
            // without an extension, while the map stays the bare file name "eco_trees.png".
            out << "<system id=\"" << system.id << "\" type=\"" << system.type << "\" mincount=\""
                << system.minCount << "\" maxcount=\"" << system.maxCount << "\" tmpinstancearea=\"100\""
                << " modelfile=\"scene/" << name << "/" << system.modelName << "\" map=\"" << system.mapName
                << "\" mapmesh=\"terrainMapShape\" attach_to_group=\"root\">" << system.groups << "</system>";
        }
        out << "</eco>";
    }
    out << "</ecosystems>";
    out << DialogReplacements;
    out << SystemConfigDefaults;
    out << "</appconfig>";

    // Parsed and printed again: one element per line, indented, with the
    // declaration in front.
    TiXmlDocument document;
    // The stream's text is a temporary that lasts until the end of this call, which is long enough
    // for the parser.
    document.Parse(out.str().c_str());
    TiXmlDocument printed;
    // LinkEndChild takes over the new declaration, and the document deletes it later; it must not
    // be deleted here. InsertEndChild below stores a copy of the root instead, so both documents
    // own their nodes separately.
    printed.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    // If parsing yields no root element, the result is the declaration alone.
    if (document.RootElement())
        printed.InsertEndChild(*document.RootElement());
    TiXmlPrinter printer;
    printed.Accept(&printer);
    // CStr points into the printer's own buffer; the returned string copies it before the printer
    // is destroyed.
    return printer.CStr();
}

} // namespace DemoData
