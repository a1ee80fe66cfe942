#pragma once

#include "engine/foundation/core/String.h"
#include "game/race/tv/StateRaceTvMode.h"

#include <memory>

namespace Fm3
{
class NetworkRequest;
}

// One job of the TV mode: it logs in with the developer version text,
// fetches a ranked run with "getghost" and hands it to the replay with the
// job's picture settings. Jobs are made per batch and become the top state
// directly, without registration.
class StateRaceTvGetGhost : public StateRaceTvMode
{
    FM3_DECLARE_TYPE

public:
    // The pictures' name prefix and the tournament (-1 for none); the
    // request is empty until a command is added.
    StateRaceTvGetGhost(const Fm3::String& prefix, int tournament);
    ~StateRaceTvGetGhost() override;

    // The racers go, the login is set and the request is sent.
    void Enter(Fm3::ModeState* previous) override;
    // The answer to the request; every other event goes on as usual.
    void OnEvent(Fm3::Event* event) override;

    // The runs of the answer queued and the replay started with recording
    // on; false (nothing started) when no run came.
    bool AcceptAnswer(TvMode& mode, Fm3::NetworkRequest& request);

    Fm3::NetworkRequest& GetRequest() { return *request; }

    std::shared_ptr<Fm3::NetworkRequest> request;
    int tournamentId;
    Fm3::String imagePrefix;
    int imagesPerSecond;
    int framesPerImage;
    int flag;

    // The job's picture rate and the frames averaged into each picture.
    static constexpr int ImagesPerSecond = 25;
    static constexpr int FramesPerImage = 16;
};
