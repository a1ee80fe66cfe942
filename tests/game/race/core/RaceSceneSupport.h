#pragma once

// Test support of the race scene set-up: a race mode that takes the files
// the loading state would have loaded from the test, and a fixture with a
// small generated track ("tra", 40 m x 200 m), its feature and shadow
// pictures, an eco model and the host's settings, ready for InitScene.

#include "game/race/RaceTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/services/image/ImageTestSupport.h"
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/race/core/EcoGroupSetup.h"
#include "tools/demodata/track/GeneratedMeshes.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace RaceTesting
{

// A mode whose loaded files are the test's objects.
template <class Mode>
class LoadedFilesMode : public Mode
{
public:
    using Mode::Mode;
    Fm3::Object* GetLoadedObject(const Fm3::String& file, int index) override
    {
        auto found = loaded.find(file.GetText());
        if (found == loaded.end() || index < 0 || index >= static_cast<int>(found->second.size()))
            return nullptr;
        return found->second[static_cast<std::size_t>(index)];
    }

    // A track's scene as the files of the track of that name: the root and
    // the curves, and the camera zones.
    void AddTrackScene(const std::string& name, const Fm3::Pointer<Fm3::Node>& root,
                       const std::vector<Fm3::Pointer<Fm3::SegmentedCurvef>>& curves,
                       const std::vector<Fm3::Pointer<Fm3::ReplayCamera>>& zones)
    {
        const std::string sceneFile = "scene/" + name + "/" + name;
        auto& objects = loaded[sceneFile];
        objects.push_back(root.Get());
        for (const auto& curve : curves)
            objects.push_back(curve.Get());
        for (const auto& zone : zones)
            loaded[sceneFile + "_cam"].push_back(zone.Get());
    }

    // The objects of each file (without extension), in file order.
    std::map<std::string, std::vector<Fm3::Pointer<Fm3::Object>>> loaded;
};

// A race mode whose loaded files are the test's objects.
class SceneRaceMode : public LoadedFilesMode<RaceMode>
{
public:
    void EnterFirstState() override {}
};

// A picture file of width x height grey values, all of one value.
inline std::string GreyPng(int width, int height, std::uint8_t value)
{
    const ImageTesting::Bytes pixels(static_cast<std::size_t>(width * height), value);
    const ImageTesting::Bytes png = ImageTesting::WritePng(width, height, 1, pixels);
    return std::string(png.begin(), png.end());
}

// One flag to stand at a key (curve parameter) of the track curve, side
// metres to the right (+x) of it.
struct FlagPlace
{
    float key;
    float side;
};

class RaceSceneFixture : public RaceFixtureBase
{
public:
    RaceSceneFixture()
    {
        EcoTesting::InstallEcoFactories();
        host.track.name = Fm3::String("tra");
        host.track.startPosition = 5000;
        host.track.qualifyArea = Fm3::String("area.png");
        host.track.checkpoints.Append(60);
        host.track.checkpoints.Append(120);
        host.track.checkpoints.Append(180);
        files->files["textures/tra/area.png"] = GreyPng(8, 8, 200);
        files->files["textures/tra/worldShadowSmall.png"] = GreyPng(8, 8, 100);
        files->files["textures/tra/forest.png"] = GreyPng(8, 8, 255);

        layout.width = 40.0f;
        layout.length = 200.0f;
        scene = DemoData::TrackSceneBuilder::Build(layout);
        skybox = new Fm3::Node;
        skybox->SetName("sbox");
        ecoModel = EcoTesting::MakeEcoModel();
    }

    // The track of the weather made known to the mode, and the scene's
    // files handed to it (the root and the curves, the camera zones, the
    // skybox and the eco model).
    void Prepare(SceneRaceMode& mode, int weather = 0)
    {
        ASSERT_TRUE(started);
        ASSERT_TRUE(mode.Init(7, weather, 1));
        mode.AddTrackScene("tra", scene.root, scene.curves, scene.zones);
        mode.loaded["scene/tra/sbox"].push_back(skybox.Get());
        mode.loaded["scene/eco/forest"].push_back(ecoModel.Get());
    }

    Fm3::Node* Child(const char* name) const
    {
        Fm3::Object* found = scene.root->FindObjectNamed(Fm3::String(name));
        return found && found->IsKindOf(Fm3::Node::ClassType()) ? static_cast<Fm3::Node*>(found) : nullptr;
    }

    // Removes the objects of that name from the scene.
    void Remove(const char* name)
    {
        Fm3::Object* found = scene.root->FindObjectNamed(Fm3::String(name));
        if (found && found->IsKindOf(Fm3::Spatial::ClassType()))
            static_cast<Fm3::Spatial*>(found)->Detach();
    }

    Fm3::SegmentedCurvef* TrackCurve() const
    {
        for (const auto& curve : scene.curves)
        {
            if (curve->GetName() == Fm3::String("trackCurveShape"))
                return curve;
        }
        return nullptr;
    }

    // The gate flags become the given ones, named "f0", "f1", ... in the
    // order given: flag node, holder node, flag cloth, the flag node 1 m
    // above the curve point.
    std::vector<Fm3::Pointer<Fm3::Node>> PlaceFlags(const std::vector<FlagPlace>& places)
    {
        Fm3::Node* flags = Child("flags");
        for (int i = 0; i < flags->GetQuantity(); ++i)
            flags->DetachChildAt(i);
        std::vector<Fm3::Pointer<Fm3::Node>> made;
        for (std::size_t i = 0; i < places.size(); ++i)
        {
            const Fm3::Vector3f p = TrackCurve()->GetPositionAtParameter(places[i].key);
            Fm3::Pointer<Fm3::Node> flag(new Fm3::Node);
            flag->SetName(("f" + std::to_string(i)).c_str());
            flag->local.SetTranslate(Fm3::Vector3f(p.x + places[i].side, p.y + 1.0f, p.z));
            Fm3::Pointer<Fm3::Node> holder(new Fm3::Node);
            holder->AttachChild(DemoData::MakeMesh(("f" + std::to_string(i) + "Shape").c_str(),
                                                   {{0, 0, 0}, {0.8f, 0, 0}, {0, 1.4f, 0}, {0.8f, 1.4f, 0}},
                                                   {0, 1, 2, 2, 1, 3}));
            flag->AttachChild(holder);
            flags->AttachChild(flag);
            made.push_back(flag);
        }
        return made;
    }

    // An eco system of the type with one "group" element per name, over
    // "terrainMapShape" with the bright "forest.png", under the root.
    RaceHost::EcoSystemSetting EcoSystem(const char* type, const char* id, int minCount, int maxCount,
                                         const std::vector<std::string>& groupNames)
    {
        RaceHost::EcoSystemSetting setting;
        setting.type = Fm3::String(type);
        setting.id = Fm3::String(id);
        setting.minCount = minCount;
        setting.maxCount = maxCount;
        setting.modelFile = Fm3::String("scene/eco/forest");
        setting.map = Fm3::String("forest.png");
        setting.mapMesh = Fm3::String("terrainMapShape");
        setting.attachGroup = Fm3::String("root");
        for (const std::string& name : groupNames)
        {
            groups.push_back(std::make_unique<EcoTesting::Xml>(
                "<group name=\"" + name +
                "\" likeliness=\"1\" infectionrate=\"0\" infectionradius=\"2\"><a model=\"pPlane1\" "
                "likeliness=\"1\"/></group>"));
            setting.groups.push_back(groups.back()->Root());
        }
        return setting;
    }

    DemoData::TrackLayout layout;
    DemoData::TrackScene scene;
    Fm3::Pointer<Fm3::Node> skybox;
    Fm3::Pointer<Fm3::Node> ecoModel;
    std::vector<std::unique_ptr<EcoTesting::Xml>> groups;
};

} // namespace RaceTesting
