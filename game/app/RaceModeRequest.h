#pragma once

// A race-type mode that a mode switcher of the game asks for: which kind,
// what its constructor takes and how it is initialised.
struct RaceModeRequest
{
    enum Kind
    {
        Live,
        Cash,
        Tv,
        Validation,
        CashValidation,
        Benchmark
    };

    Kind kind = Live;
    // Construction: the tournament (tv, validation), the armed flag
    // (validation), the frames per second (benchmark).
    int tournament = 0;
    bool armed = false;
    int fps = 0;
    // Initialisation (live, tv, validation; cash modes take none).
    bool video = false;
    int track = 0;
    int weather = 0;
    int raceType = 0;
};
