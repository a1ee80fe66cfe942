#pragma once

// Test support for the skier: a race mode over the generated test track,
// the demo's generated skier scene handed out by installed avatar settings,
// and a player.

#include "engine/foundation/object/Main.h"
#include "game/physics/race/RaceModeDouble.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"

#include <functional>
#include <memory>

namespace SkierTesting
{

// Every factory, once: run records and skier scenes are copied through
// streams.
inline void InstallFactories()
{
    static const bool done = [] {
        Fm3::Main::Initialize();
        return true;
    }();
    (void)done;
}

// The factories installed before a member makes its first object: objects
// alive at the start of the object system would be reported as made before
// it, into a leak report in the current folder, which the test programs share.
struct FactoriesFirst
{
    FactoriesFirst() { InstallFactories(); }
};

struct SkierWorld : private FactoriesFirst
{
    explicit SkierWorld(const RaceTesting::TrackLayout& layout = RaceTesting::TrackLayout(),
                        const std::function<void(Fm3::Node&)>& editSkierScene = nullptr)
        : race(layout), settings(MakeScene(editSkierScene), DemoData::SkierSceneBuilder::BuildClips())
    {
        settings.Install();
        player = new PlayerData;
        player->mName = u"tester";
        player->mCarve = 40;
        player->mGrip = 30;
        player->mSpeed = 30;
    }

    static Fm3::Pointer<Fm3::Node> MakeScene(const std::function<void(Fm3::Node&)>& edit)
    {
        Fm3::Pointer<Fm3::Node> scene = DemoData::SkierSceneBuilder::Build();
        if (edit)
            edit(*scene);
        return scene;
    }

    std::unique_ptr<Fm3::Skier> NewRun(int credit = 7)
    {
        return std::make_unique<Fm3::Skier>(&race, player.Get(), 1, race.weather, 0, credit, 0);
    }

    RaceTesting::RaceModeDouble race;
    DemoData::DemoAvatarSettings settings;
    Fm3::Pointer<PlayerData> player;
};

} // namespace SkierTesting
