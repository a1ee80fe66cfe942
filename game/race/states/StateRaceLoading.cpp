/*
 * Feeds the base loading state with a race's files in steps and keeps the edition's loading screen
 * running meanwhile. Load1 queues the files the race mode names and the avatar textures, Load2
 * asks for the skier's scene and then sets up the race scene, and Done hands over to the mode's
 * first state. A failure goes to the race mode when there is one, else to the base state.
 */
#include "game/race/states/StateRaceLoading.h"

#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"

FM3_IMPLEMENT_TYPE(StateRaceLoading, "StateRaceLoading", Fm3::StateLoadingLegacy)

namespace
{

Fm3::LoadingScreen* EditionLoadingScreen()
{
    RaceHost* host = RaceHost::Get();
    return host ? host->GetLoadingScreen() : nullptr;
}

} // namespace

RaceMode* StateRaceLoading::GetRaceMode() const
{
    return dynamic_cast<RaceMode*>(GetMode());
}

void StateRaceLoading::Enter(Fm3::ModeState* previous)
{
    StateLoadingLegacy::Enter(previous);
    Fm3::LoadingScreen* screen = EditionLoadingScreen();
    if (!screen)
        return;
    // The screen came from the host, so the host cannot be null here.
    RaceHost* host = RaceHost::Get();
    int hint = host->GetHint();
    if (screen->ShowNextHint(hint))
        host->SetHint(hint);
}

void StateRaceLoading::Leave(Fm3::ModeState* next)
{
    StateLoadingLegacy::Leave(next);
    Fm3::LoadingScreen* screen = EditionLoadingScreen();
    if (screen && next != this)
        screen->HideHint();
}

void StateRaceLoading::Update(double frameTime)
{
    Fm3::LoadingScreen* screen = EditionLoadingScreen();
    if (screen)
    {
        Fm3::System* system = Fm3::System::Current();
        Fm3::Application* application = system ? system->GetApplication() : nullptr;
        screen->Update(application ? application->GetTime() : 0.0);
    }
    StateLoadingLegacy::Update(frameTime);
}

void StateRaceLoading::Load1()
{
    RaceMode* mode = GetRaceMode();
    if (!mode)
        return;
    AddStreamLoader(mode->sceneFile);
    // The cameras lie in a file of their own beside the scene: a sceneFile "x" also queues
    // "x_cam".
    AddStreamLoader(mode->sceneFile + Fm3::String("_cam"));
    AddStreamLoader(mode->skyboxFile);
    for (int i = 0; i < mode->modelFiles.GetQuantity(); ++i)
        AddStreamLoader(mode->modelFiles[i]);
    RaceHost* host = RaceHost::Get();
    if (host)
        host->LoadAvatarTextures(*this);
}

void StateRaceLoading::Load2()
{
    RaceHost* host = RaceHost::Get();
    if (host)
        host->LoadSkierScene(*this);
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->InitScene();
}

void StateRaceLoading::LoadFailed()
{
    // Set before the mode is told, so the level already reads as failed whatever the mode does
    // next.
    loadLevel = FailedLevel;
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->LoadingFailed();
    else
        StateLoadingLegacy::LoadFailed();
}

void StateRaceLoading::Done()
{
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->EnterFirstState();
}
