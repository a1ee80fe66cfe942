#pragma once

// Test support of the race HUD: a race mode over a running system whose GUI
// is started over the edition's layouts (with the game's colour names), a
// track with checkpoints at 300, 900 and 1500 m whose scene holds a flat
// "radar" map, and scripted racers with player names.

#include "game/race/RaceTestSupport.h"
#include "tools/demodata/gui/ScreenTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiText.h"
#include "game/physics/record/PlayerData.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace RaceTesting
{

// The text of a dialog's text element; "<none>" without one.
inline std::string ElementText(Fm3::GuiElement* element, const char* id)
{
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
    Fm3::GuiElement* found = dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiText::ClassType()) : nullptr;
    if (!found)
        return "<none>";
    return SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(found)->GetText());
}

// The colour of a dialog's picture element; (-1, -1, -1, -1) without one.
inline Fm3::ColorRGBA ElementTint(Fm3::GuiElement* element, const char* id)
{
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
    Fm3::GuiElement* found = dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiImage::ClassType()) : nullptr;
    return found ? static_cast<Fm3::GuiImage*>(found)->GetColor() : Fm3::ColorRGBA(-1, -1, -1, -1);
}

class RaceHudFixture : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        layouts.reset(Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), guiFiles.Get(),
                                           &application));
        ASSERT_NE(layouts, nullptr);
        gui = std::make_unique<ScreenTesting::GameLikeGui>(guiFiles.Get());
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        system.SetGuiSystem(gui.get());

        host.track.checkpoints.Append(300);
        host.track.checkpoints.Append(900);
        host.track.checkpoints.Append(1500);
        mode = std::make_unique<TestRaceMode>(&journal);
        ASSERT_TRUE(mode->Init(host.knownTrack, 0, 1));
        mode->sceneRoot = new Fm3::Node;
        SetRadarMap(-20.0f, 20.0f, 0.0f, 600.0f);
    }

    void TearDown() override
    {
        if (mode)
            mode->CloseHudElements();
        mode.reset();
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        system.SetGuiSystem(nullptr);
        gui.reset();
    }

    // The scene's "radar" map becomes a flat quad over x and z.
    void SetRadarMap(float x0, float x1, float z0, float z1)
    {
        if (radarMap)
            mode->sceneRoot->DetachChild(radarMap);
        radarMap = new Fm3::Node;
        radarMap->SetName(Fm3::String("radar"));
        radarMap->AttachChild(DemoData::MakeMesh(
            "radarShape", {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1}}, {0, 2, 1, 1, 2, 3}));
        radarMap->local.SetTranslate(Fm3::Vector3f(0.0f, -500.0f, 0.0f));
        mode->sceneRoot->AttachChild(radarMap);
    }

    // A racer of the mode with a player name.
    FakeRacer* AddNamedRacer(const std::string& name)
    {
        FakeRacer* racer = mode->AddRacer(name);
        Fm3::Pointer<PlayerData> player(new PlayerData);
        player->mName = std::u16string(name.begin(), name.end());
        racer->GetRecord()->mpPlayerData = player;
        return racer;
    }

    // A ghost racer replaying a run with these checkpoint times.
    FakeRacer* AddGhostRacer(const std::string& name, std::initializer_list<int> times)
    {
        FakeRacer* ghost = AddNamedRacer(name);
        ghost->SetRecorded(times.size() > 0 ? *(times.end() - 1) : 0);
        for (int t : times)
            ghost->GetRecordedRecord()->mCheckpointTimes.Append(t);
        return ghost;
    }

    Fm3::GuiDialog* Element(int slot) const
    {
        return dynamic_cast<Fm3::GuiDialog*>(mode->GetHudElement(slot));
    }
    static bool Shown(Fm3::GuiElement* element)
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
        return dialog && !dialog->IsHidden();
    }
    bool Shown(int slot) const { return Shown(mode->GetHudElement(slot)); }

    static std::string Text(Fm3::GuiElement* element, const char* id) { return ElementText(element, id); }
    static Fm3::ColorRGBA Tint(Fm3::GuiElement* element, const char* id) { return ElementTint(element, id); }

    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<ScreenTesting::GameLikeGui> gui;
    std::unique_ptr<TestRaceMode> mode;
    Fm3::Pointer<Fm3::Node> radarMap;
};

} // namespace RaceTesting
