#pragma once

#include "game/race/validation/StateRaceValidationMode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Fm3
{
class NetworkRequest;
}

// Reports the verdict on a run to the game server ("setcheckedgame"), then
// the mode goes on with the next game.
class StateRaceSetChecked : public StateRaceValidationMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    void OnEvent(Fm3::Event* event) override;

    std::shared_ptr<Fm3::NetworkRequest> request;
    std::u16string nickname;
    std::int32_t level = 0;
    std::int32_t credit = 0;
    std::u16string comment;
};
