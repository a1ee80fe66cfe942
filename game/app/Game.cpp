#include "game/app/Game.h"

Game::Game() = default;

Game::~Game() = default;

bool Game::Startup(Fm3::CommandLine&)
{
    return true;
}

Fm3::Launcher* Game::CreateLauncher(Fm3::CommandLine&)
{
    return nullptr;
}

Fm3::GuiSystemInterface* Game::CreateGuiSystem(Fm3::FileIO*)
{
    return nullptr;
}

Fm3::TextTableInterface* Game::LoadTexts(Fm3::FileIO*)
{
    return nullptr;
}
