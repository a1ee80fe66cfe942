/*
 * Generates the demo's data folder and reads it back for a run. Write makes the generated track,
 * the skier with its clips, the media and the edition's tracks in turn, gives up when one of these
 * writers fails, and ends with the configuration. Load starts with the configuration, because the
 * scene paths are made from the track name found there, and then fills the object's members from
 * the track, camera, skier and clip streams. Both directions must agree on paths and clip names,
 * so a change to one needs the same change in the other.
 */
#include "tools/demodata/set/DemoDataSet.h"

#include "game/physics/quadtree/TerrainQuadtree.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/services/files/FileIO.h"
#include "game/terrain/sliced/TerrainSlicer.h"
#include "tools/demodata/gui/fonts/FontSheets.h"
#include "tools/demodata/gui/pictures/GuiPictures.h"
#include "tools/demodata/media/EditionMedia.h"
#include "tools/demodata/media/VideoFiles.h"
#include "tools/demodata/set/EditionConfig.h"
#include "tools/demodata/set/EditionTrackFiles.h"
#include "tools/demodata/set/StreamFile.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/skier/SkierTextures.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/Scenery.h"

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
    return StreamFile::Save(path, objects, error);
}

// The path is given without its extension. A missing loader, an unloaded one and a failed one all
// count as failure, and objects is assigned only on success.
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

} // namespace

std::string DemoDataSet::AppConfigXml(const TrackConfig& track, int onlineModes)
{
    // The given track goes in front of the edition's, and this order is kept in the document's
    // track and music entries.
    std::vector<TrackConfig> tracks = {track};
    // The generated track has its eco systems as the edition's tracks do.
    std::vector<std::string> ecoTracks = {track.name};
    for (const EditionTrack& edition : EditionTrack::All())
    {
        tracks.push_back(edition.config);
        ecoTracks.push_back(edition.config.name);
    }
    return EditionConfig::Xml(tracks, ecoTracks, onlineModes);
}

bool DemoDataSet::Write(const std::string& folder, std::string& error, const TrackLayout& layout,
                        const TrackConfig& track)
{
    std::error_code code;
    std::filesystem::create_directories(folder + "/scene/" + track.name, code);
    std::filesystem::create_directories(folder + "/scene/skier/ani", code);
    if (code)
    {
        error = "cannot create " + folder + ": " + code.message();
        return false;
    }
    TrackScene scene = TrackSceneBuilder::Build(layout);
    // The snow cut into cells, as the race culls it by the view distance;
    // the whole scene in one stream, the cut index list too.
    Object* plain = scene.root->FindObjectNamed(String("trackShape"));
    // A scene without a triangle mesh of this name is saved uncut, with no error.
    if (plain && plain->IsKindOf(TriMesh::ClassType()))
    {
        Pointer<SlicedMesh> sliced =
            TerrainSlicer::Slice(static_cast<TriMesh*>(plain), 32.0f, String("trackShape"));
        sliced->GetIndices()->SetUsage(0);
        // The mesh is cut before it is detached, since plain is a bare pointer that holds no
        // reference of its own; it must not be used after this.
        static_cast<TriMesh*>(plain)->Detach();
        scene.root->AttachChild(sliced);
        // Runs after the exchange, so that the scene is saved with the new cells taken into
        // account.
        scene.root->UpdateTransformsAndBounds(0.0, true);
    }
    // These are bare pointers: scene holds the references and has to outlive the saving below.
    std::vector<Object*> objects = {scene.root.Get()};
    for (const auto& curve : scene.curves)
        objects.push_back(curve.Get());
    // The camera zones in a file of their own, as the race loads them.
    std::vector<Object*> zones;
    for (const auto& zone : scene.zones)
        zones.push_back(zone.Get());
    const std::string genFolder = folder + "/scene/" + track.name + "/";
    // The sky box's temporary lives until the whole condition is evaluated, so the pointer taken
    // from it holds during the call. Keep Get() inside this expression rather than storing its
    // result.
    if (!SaveStream(genFolder + track.name + ".fmof", objects, error) ||
        !SaveStream(genFolder + track.name + "_cam.fmof", zones, error) ||
        !EditionTrackFiles::WriteScenery(folder, track.name, Scenery::SkyBox().Get(), Scenery::EcoModels(),
                                         error))
        return false;
    // Its pictures over the slope: the piste the middle half of its width.
    TrackGround ground;
    // A layout 40 m wide gives a frame from -20 to 20 across and a half width of 10, so the piste
    // is 20 m wide about x = 0.
    ground.frame = GroundFrame{-0.5f * layout.width, 0.5f * layout.width, 0.0f, layout.length};
    ground.centreX = [](float) { return 0.0f; };
    ground.halfWidth = 0.25f * layout.width;
    ground.length = layout.length;
    if (!EditionTrackFiles::WriteMaps(folder, track, ground, error))
        return false;
    Pointer<Node> skier = SkierSceneBuilder::Build();
    if (!SaveStream(folder + "/scene/skier/skier.fmof", {skier.Get()}, error))
        return false;
    // One stream per animation, named after it, as the game loads them.
    for (const Pointer<Animation>& clip : SkierSceneBuilder::BuildClips())
    {
        // Load asks for these files by the names from SkierSceneBuilder::ClipNames, so a clip
        // named differently here would not be found there.
        if (!SaveStream(folder + "/scene/skier/ani/" + clip->GetName().GetText() + ".fmof", {clip.Get()}, error))
            return false;
    }
    std::vector<std::uint8_t> intro;
    std::vector<std::uint8_t> outro;
    // The order matters: the conditions run from left to right, and both ClipPicture calls must
    // have filled intro and outro before VideoFiles::Write takes them.
    if (!SkierTextures::Write(folder, error) || !EditionMedia::Write(folder, error) ||
        !EditionMedia::ClipPicture(false, VideoFiles::ClipWidth, VideoFiles::ClipHeight, intro, error) ||
        !EditionMedia::ClipPicture(true, VideoFiles::ClipWidth, VideoFiles::ClipHeight, outro, error) ||
        !VideoFiles::Write(folder, error, intro, outro))
        return false;
    if (!FontSheets::Write(folder, error))
        return false;
    if (!GuiPictures::Write(folder, error))
        return false;
    for (const EditionTrack& edition : EditionTrack::All())
    {
        if (!EditionTrackFiles::Write(folder, edition, error))
            return false;
    }
    if (!EditionTrackFiles::WriteShared(folder, error))
        return false;
    // Written last, so a run that fails further up does not put a new configuration beside
    // incomplete files.
    return WriteAppConfig(folder, track, error);
}

bool DemoDataSet::WriteScreens(const std::string& folder, std::string& error, const TrackConfig& track)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code)
    {
        error = "cannot create " + folder + ": " + code.message();
        return false;
    }
    // Each step runs only if the one before it succeeded, so error keeps the reason of the step
    // that failed.
    return EditionMedia::WritePictures(folder, error) && EditionMedia::WriteLoadingAnimation(folder, error) &&
           EditionMedia::WriteScreenFiles(folder, error) && FontSheets::Write(folder, error) &&
           GuiPictures::Write(folder, error) && WriteAppConfig(folder, track, error);
}

bool DemoDataSet::WriteOnlineEdition(const std::string& folder, std::string& error)
{
    // The generated track's entry comes from a default TrackConfig, which fits a folder that was
    // written with the default track.
    return WriteAppConfig(folder, TrackConfig(), error, 1);
}

bool DemoDataSet::WriteAppConfig(const std::string& folder, const TrackConfig& track, std::string& error,
                                 int onlineModes)
{
    std::ofstream config(folder + "/AppConfig.xml", std::ios::binary);
    config << AppConfigXml(track, onlineModes);
    // A file that could not be opened is noticed here too: the failed open sets the stream's fail
    // state and the output above then does nothing.
    if (!config)
    {
        error = "cannot write " + folder + "/AppConfig.xml";
        return false;
    }
    return true;
}

// The id in track must be set before the call, as it selects the entry to read. The members are
// filled step by step, so after a false return they can hold a mixture of old and new values.
bool DemoDataSet::Load(const std::string& folder, std::string& error)
{
    // A terrain built over the scene loaded before is not this one's.
    terrain.reset();
    // Only a regular file of a bounded size, opened without blocking.
    const std::string configPath = folder + "/AppConfig.xml";
    char* data = nullptr;
    int length = 0;
    std::string text;
    // The bound is 16 << 20 = 16,777,216 bytes, or 16 MiB.
    const bool read = SystemCalls::Load(configPath.c_str(), data, length, 16 << 20);
    if (read)
        text.assign(data, static_cast<std::size_t>(length));
    // The text has its own copy by now, so the buffer is released before parsing, on the failed
    // path as well.
    SystemCalls::Deallocate(data);
    if (!read || !track.Read(text, track.id, error))
    {
        // A reason given by track.Read is kept and the general one only fills an empty string, so
        // callers should pass error in empty.
        if (error.empty())
            error = "cannot read " + folder + "/AppConfig.xml";
        return false;
    }
    Array<Pointer<Object>> objects;
    if (!LoadStream(folder, ("scene/" + track.name + "/" + track.name).c_str(), objects, error))
        return false;
    // Cleared only once the track's stream is in, so a failure to load it leaves both lists as
    // they were.
    curves.clear();
    zones.clear();
    for (int i = 0; i < objects.GetQuantity(); ++i)
    {
        Object* object = objects[i].Get();
        if (!object)
            continue;
        // The objects are told apart by their class and not by their place in the stream; null
        // entries and other classes are passed over.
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
    // The edition's tracks keep their camera zones in a file of their own.
    const std::string cameras = "scene/" + track.name + "/" + track.name + "_cam";
    // The camera file is optional. Zones found in it are added to those from the track's own
    // stream, and its absence is no error.
    if (std::filesystem::exists(folder + "/" + cameras + ".fmof"))
    {
        if (!LoadStream(folder, cameras.c_str(), objects, error))
            return false;
        for (int i = 0; i < objects.GetQuantity(); ++i)
        {
            if (objects[i] && objects[i]->IsKindOf(ReplayCamera::ClassType()))
                zones.emplace_back(static_cast<ReplayCamera*>(objects[i].Get()));
        }
    }
    // The same array is filled again by each load. What was taken from it before stays alive
    // through the members' own Pointers.
    if (!LoadStream(folder, "scene/skier/skier", objects, error))
        return false;
    // The quantity is tested first, so that an empty stream never has its element 0 read.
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
        // A clip file that does not begin with an animation is skipped without an error; the count
        // after the loop is what reports the gap.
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
