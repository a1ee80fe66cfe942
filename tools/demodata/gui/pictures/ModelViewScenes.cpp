/*
 * Writes a small stand-alone scene file for the model views that need one. All lists the views,
 * the ones named here first and then those of the layouts; Write leaves out the scenes in
 * Existing, groups the rest by scene and saves each group as one file with its cameras. Scene
 * builds the tree from boxes and chooses the model by the last part of the scene's name.
 */
#include "tools/demodata/gui/pictures/ModelViewScenes.h"

#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/set/StreamFile.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/demodata/track/GeneratedMeshes.h"
#include "tools/demodata/track/TrackConfig.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace DemoData
{

namespace
{

using namespace Fm3;

// A camera in front of the model (which faces +z), looking back at it.
Pointer<PerspectiveCamera> ViewCamera(const std::string& name)
{
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetName(String(name.c_str()));
    // At the near distance 1 the view is 0.8 wide and 0.6 high, a ratio of 4 to 3. At the model, 4
    // units away, that is 3.2 x 2.4 units.
    camera->SetFrustum(-0.4f, 0.4f, -0.3f, 0.3f, 1.0f, 100.0f);
    // The height 0.4 is the middle of the 0.8 high block, which puts it in the centre of the view.
    camera->SetLocation(Vector3f(0.0f, 0.4f, 4.0f));
    // The camera looks along -z with y up, so its left is -x. Turning the direction alone would
    // mirror the picture.
    camera->SetAxes(Vector3f(-1.0f, 0.0f, 0.0f), Vector3f::UNIT_Y, Vector3f(0.0f, 0.0f, -1.0f));
    return camera;
}

// The scene of a model view: a model named after the scene and, when the
// view looks through a camera, that camera. The ski scene holds a pair of
// skis, the radar a flat square of the GUI's unit size, any other a block.
Pointer<Node> Scene(const std::string& src, const std::vector<std::string>& cameras)
{
    // "gui/ski" gives "ski". Without a slash rfind returns npos, and npos + 1 wraps to 0, so the
    // whole name is kept.
    const std::string base = src.substr(src.rfind('/') + 1);
    Pointer<Node> root(new Node(1, 1));
    root->SetName(String(base.c_str()));
    if (base == "ski")
    {
        root->AttachChild(MakeBox("ski_left", Vector3f(-0.25f, 0.0f, -0.9f), Vector3f(-0.1f, 0.03f, 0.9f)));
        root->AttachChild(MakeBox("ski_right", Vector3f(0.1f, 0.0f, -0.9f), Vector3f(0.25f, 0.03f, 0.9f)));
    }
    else if (base == "radar")
    {
        root->AttachChild(MakeBox("radar_map", Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.01f)));
    }
    else
    {
        root->AttachChild(
            MakeBox((base + "_model").c_str(), Vector3f(-0.4f, 0.0f, -0.4f), Vector3f(0.4f, 0.8f, 0.4f)));
    }
    // A camera is a child of the root under its own name, beside the model.
    for (const std::string& camera : cameras)
        root->AttachChild(ViewCamera(camera));
    root->UpdateTransformsAndBounds(0.0, true);
    return root;
}

} // namespace

std::vector<std::string> ModelViewScenes::Existing()
{
    std::vector<std::string> scenes = {"skier/skier"};
    std::vector<std::string> tracks = {TrackConfig().name};
    for (const EditionTrack& track : EditionTrack::All())
        tracks.push_back(track.config.name);
    // A track's scene has the track's name as both folder and file.
    for (const std::string& track : tracks)
        scenes.push_back(track + "/" + track);
    return scenes;
}

std::vector<ModelView> ModelViewScenes::All()
{
    // The skier's views are listed for their cameras, although Write passes over the scene because
    // Existing names it.
    std::vector<ModelView> all = {{"gui/ski", "cam_guiShape2"},
                                  {"gui/radar", ""},
                                  {"skier/skier", "cam_guiShape1"},
                                  {"skier/skier", "cam_guiShape2"}};
    // The loop's reference to the member models keeps the whole temporary LayoutPictures alive. A
    // getter that returned a reference would not do so.
    for (const ModelView& view : LayoutPictures::Of(EditionScreens::Files()).models)
    {
        // Scene and camera must both match, so a known scene with another camera is added as a
        // view of its own.
        if (std::find(all.begin(), all.end(), view) == all.end())
            all.push_back(view);
    }
    return all;
}

bool ModelViewScenes::Write(const std::string& folder, std::string& error)
{
    const std::vector<std::string> existing = Existing();
    // Each scene once, with every camera its views look through.
    std::map<std::string, std::set<std::string>> scenes;
    for (const ModelView& view : All())
    {
        // The cameras that layouts want in such a scene are passed over with it; its own writer
        // has to provide them.
        if (std::find(existing.begin(), existing.end(), view.src) != existing.end())
            continue;
        // The entry is made even when the view has no camera, otherwise "gui/radar" would get no
        // file. Views that share a camera add it once.
        std::set<std::string>& cameras = scenes[view.src];
        if (!view.camera.empty())
            cameras.insert(view.camera);
    }
    for (const auto& [src, cameras] : scenes)
    {
        // Only names below "scene/".
        if (src.empty() || src.front() == '/' || src.find("..") != std::string::npos)
        {
            // The check runs scene by scene, so those earlier in name order are already written
            // when one is refused.
            error = "a model view names the scene '" + src + "' outside the scene folder";
            return false;
        }
        const std::string path = folder + "/scene/" + src + ".fmof";
        std::error_code code;
        // The scene's name may hold folders of its own, as "gui/ski" does, so the parent of the
        // full path is created.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
        if (code)
        {
            error = "cannot create the folder of " + path + ": " + code.message();
            return false;
        }
        Pointer<Node> scene = Scene(src, std::vector<std::string>(cameras.begin(), cameras.end()));
        if (!StreamFile::Save(path, {scene.Get()}, error))
            return false;
    }
    return true;
}

} // namespace DemoData
