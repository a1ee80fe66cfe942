#pragma once

#include "engine/runtime/app/Application.h"

// The game's application object. This far it runs without GUI, texts or
// start-up settings window; the menus and configuration files come with the
// game's own subsystem.
class Game : public Fm3::Application
{
public:
    Game();
    ~Game() override;

    bool Startup(Fm3::CommandLine& commandLine) override;
    // None yet: the run goes straight on.
    Fm3::Launcher* CreateLauncher(Fm3::CommandLine& commandLine) override;
    // None yet: the frame runs without GUI.
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO* fileIO) override;
    // None yet: key names fall back to their ids.
    Fm3::TextTableInterface* LoadTexts(Fm3::FileIO* fileIO) override;
};
