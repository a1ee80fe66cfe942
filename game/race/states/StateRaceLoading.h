#pragma once

#include "engine/platform/loading/StateLoadingLegacy.h"

class RaceMode;

// Loads a race: the track scene, its cameras, the skybox and the eco
// systems' models on the worker thread, then the skier's textures and scene,
// and builds the race scene; the mode's first state follows. The edition's
// loading screen shows meanwhile with the profile's next hint.
class StateRaceLoading : public Fm3::StateLoadingLegacy
{
    FM3_DECLARE_TYPE

public:
    // Shows the loading screen with the profile's hint and stores the next
    // one back when the screen used it.
    void Enter(Fm3::ModeState* previous) override;
    // Hides the loading screen unless the state follows itself.
    void Leave(Fm3::ModeState* next) override;
    // The loading screen at the application time, then the load levels.
    void Update(double frameTime) override;
    void Load1() override;
    void Load2() override;
    void Done() override;
    // The loading stops; the race mode decides what follows.
    void LoadFailed() override;

    RaceMode* GetRaceMode() const;
};
