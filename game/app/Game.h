#pragma once

#include "engine/runtime/app/Application.h"

// The game's application object. This far it runs without GUI, texts or
// start-up settings window, and its only mode is the stand-in scene; the
// menus, modes and configuration files come with the game's own subsystem.
class Game : public Fm3::Application
{
public:
    Game();
    ~Game() override;

    // The base's start, then the options of the system configuration with
    // their defaults (the renderer, the display mode, the texture quality).
    bool PreStartup(Fm3::CommandLine& commandLine) override;
    // Hands the display mode of the system configuration to the system.
    bool Startup(Fm3::CommandLine& commandLine) override;
    // Starts the stand-in scene (a slope of 100,352 lit triangles).
    bool PostStartup(Fm3::CommandLine& commandLine) override;
    // None yet: the run goes straight on.
    Fm3::Launcher* CreateLauncher(Fm3::CommandLine& commandLine) override;
    // None yet: the frame runs without GUI.
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO* fileIO) override;
    // None yet: key names fall back to their ids.
    Fm3::TextTableInterface* LoadTexts(Fm3::FileIO* fileIO) override;
};
