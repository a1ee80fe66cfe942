#include "tools/demodata/set/DemoDataSet.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/services/files/FileIO.h"
#include "tools/demodata/media/EditionMedia.h"
#include "tools/demodata/skier/AvatarStyles.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/skier/SkierTextures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tinyxml.h>

namespace DemoData
{

namespace
{

using namespace Fm3;

// Reads the named file from the disk as it is: no search paths yet.
class PlainFileIO : public FileIO
{
public:
    bool Load(const String& name, char*& data, int& length) override
    {
        return SystemCalls::Load(name.GetText(), data, length);
    }
};

bool SaveStream(const std::string& path, const std::vector<Object*>& objects, std::string& error)
{
    Stream stream;
    for (Object* object : objects)
        stream.Insert(object);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
    {
        error = "cannot save " + path;
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(buffer, length);
    SystemCalls::Deallocate(buffer);
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool LoadStream(const std::string& folder, const char* path, Array<Pointer<Object>>& objects, std::string& error)
{
    Pointer<FileIO> files(new PlainFileIO);
    Pointer<StreamLoader> loader = CreateStreamLoader(files, String((folder + "/" + path).c_str()), nullptr);
    if (!loader || !loader->IsLoaded() || loader->HasFailed())
    {
        error = std::string("cannot load ") + folder + "/" + path + ".fmof";
        return false;
    }
    objects = loader->GetObjects();
    return true;
}

// The demo's edition: its menu background and flag, no online modes, and
// the avatar's styles.
std::string DemoEdition()
{
    return std::string(R"(<editions>
  <edition id="demo" name="Demo" menubackground=")") +
           EditionMedia::MenuBackground + R"(" changeuserdata="1" onlinemodes="0"
           registrationurl="" exitbanner="0" flagsource="gui/flags/demo.png" country="0">
    <avatar dressCount=")" + std::to_string(AvatarStyles::DressCount) + R"(" dressName=")" +
           AvatarStyles::DressName + R"(" skiCount=")" + std::to_string(AvatarStyles::SkiCount) +
           R"(" skiName=")" + AvatarStyles::SkiName + R"(" shirtName=")" + AvatarStyles::ShirtName +
           R"(" helmetName=")" + AvatarStyles::HelmetName + R"("/>
  </edition>
</editions>)";
}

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
  <attribute id="viewdist" selected="300"/>
  <attribute id="scenery" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="particles" selected="2"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="shadow" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
  <attribute id="texturequality" selected="2"><option id="0"/><option id="1"/><option id="2"/><option id="3"/></attribute>
  <attribute id="sound" selected="1"><option id="0"/><option id="1"/><option id="2"/></attribute>
</systemconfig>)";

void AppendParsed(TiXmlElement* root, const char* text)
{
    TiXmlDocument part;
    part.Parse(text);
    if (part.RootElement())
        root->InsertEndChild(*part.RootElement());
}

} // namespace

std::string DemoDataSet::AppConfigXml(const TrackConfig& track)
{
    TiXmlDocument document;
    document.Parse(track.ToXml().c_str());
    TiXmlElement* root = document.RootElement();
    if (!root)
        return track.ToXml();
    TiXmlDocument editions;
    editions.Parse(DemoEdition().c_str());
    if (editions.RootElement())
    {
        if (root->FirstChild())
            root->InsertBeforeChild(root->FirstChild(), *editions.RootElement());
        else
            root->InsertEndChild(*editions.RootElement());
    }
    AppendParsed(root, SystemConfigDefaults);
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

bool DemoDataSet::Write(const std::string& folder, std::string& error, const TrackLayout& layout,
                        const TrackConfig& track)
{
    std::error_code code;
    std::filesystem::create_directories(folder + "/scene/gen", code);
    std::filesystem::create_directories(folder + "/scene/skier/ani", code);
    if (code)
    {
        error = "cannot create " + folder + ": " + code.message();
        return false;
    }
    TrackScene scene = TrackSceneBuilder::Build(layout);
    std::vector<Object*> objects = {scene.root.Get()};
    for (const auto& curve : scene.curves)
        objects.push_back(curve.Get());
    for (const auto& zone : scene.zones)
        objects.push_back(zone.Get());
    if (!SaveStream(folder + "/scene/gen/gen.fmof", objects, error))
        return false;
    Pointer<Node> skier = SkierSceneBuilder::Build();
    if (!SaveStream(folder + "/scene/skier/skier.fmof", {skier.Get()}, error))
        return false;
    // One stream per animation, named after it, as the game loads them.
    for (const Pointer<Animation>& clip : SkierSceneBuilder::BuildClips())
    {
        if (!SaveStream(folder + "/scene/skier/ani/" + clip->GetName().GetText() + ".fmof", {clip.Get()}, error))
            return false;
    }
    if (!SkierTextures::Write(folder, error) || !EditionMedia::Write(folder, error))
        return false;
    std::ofstream config(folder + "/AppConfig.xml", std::ios::binary);
    config << AppConfigXml(track);
    if (!config)
    {
        error = "cannot write " + folder + "/AppConfig.xml";
        return false;
    }
    return true;
}

bool DemoDataSet::Load(const std::string& folder, std::string& error)
{
    // Only a regular file of a bounded size, opened without blocking.
    const std::string configPath = folder + "/AppConfig.xml";
    char* data = nullptr;
    int length = 0;
    std::string text;
    const bool read = SystemCalls::Load(configPath.c_str(), data, length, 16 << 20);
    if (read)
        text.assign(data, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(data);
    if (!read || !track.Read(text, track.id, error))
    {
        if (error.empty())
            error = "cannot read " + folder + "/AppConfig.xml";
        return false;
    }
    Array<Pointer<Object>> objects;
    if (!LoadStream(folder, ("scene/" + track.name + "/" + track.name).c_str(), objects, error))
        return false;
    curves.clear();
    zones.clear();
    for (int i = 0; i < objects.GetQuantity(); ++i)
    {
        Object* object = objects[i].Get();
        if (!object)
            continue;
        if (!trackRoot && object->IsKindOf(Node::ClassType()))
            trackRoot = static_cast<Node*>(object);
        else if (object->IsKindOf(SegmentedCurvef::ClassType()))
            curves.emplace_back(static_cast<SegmentedCurvef*>(object));
        else if (object->IsKindOf(ReplayCamera::ClassType()))
            zones.emplace_back(static_cast<ReplayCamera*>(object));
    }
    if (!trackRoot)
    {
        error = "the track scene has no root node";
        return false;
    }
    if (!LoadStream(folder, "scene/skier/skier", objects, error))
        return false;
    if (objects.GetQuantity() == 0 || !objects[0] || !objects[0]->IsKindOf(Node::ClassType()))
    {
        error = "the skier scene has no root node";
        return false;
    }
    skierScene = static_cast<Node*>(objects[0].Get());
    skierClips.clear();
    for (const std::string& name : SkierSceneBuilder::ClipNames())
    {
        if (!LoadStream(folder, ("scene/skier/ani/" + name).c_str(), objects, error))
            return false;
        if (objects.GetQuantity() > 0 && objects[0] && objects[0]->IsKindOf(Animation::ClassType()))
            skierClips.emplace_back(static_cast<Animation*>(objects[0].Get()));
    }
    if (skierClips.size() != static_cast<std::size_t>(SkierSceneBuilder::ClipCount))
    {
        error = "the skier's clips are incomplete";
        return false;
    }
    return true;
}

} // namespace DemoData
