/*
 * Makes the Game that the start-up runs; the command line goes unused here.
 */
#include "game/app/CreateApplication.h"

#include "game/app/Game.h"

extern "C" Fm3::Application* createApplication(Fm3::CommandLine*)
{
    return new Game();
}
