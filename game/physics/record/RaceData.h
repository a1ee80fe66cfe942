#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "game/physics/record/PlayerData.h"

#include <cstdint>

// The record of one run: who skis (shared PlayerData), where and in which
// weather, the race type, the input recorded step by step (KeyEventStream)
// and the results. It is what a race sends to the game server, what ghosts
// and replays are made of and what validation re-simulates, so its stored
// bytes are a file and wire format. A deep copy is made with Object::Copy,
// which copies the PlayerData and the KeyEventStream with it.
//
// Stored after Object's part: link to the PlayerData, track, weather, race
// type (int32), link to the KeyEventStream, credit, marker, best time,
// status, distance, final time (int32), n (int32) and n checkpoint times
// (int32), top speed (int32). The next gate and the fault count live only
// while the run is simulated.
class RaceData : public Fm3::Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum RunStatus : std::int32_t
    {
        Finished = 0, // FinalTime is the time the finish line was crossed
        Out = 1,      // ended early: a missed gate or a fall
        Stopped = 2,  // a replayed unfinished run reached its recorded time
        Running = 3,
    };

    // For the stream factory: no player, no key events, all values 0.
    RaceData();
    // A new run: a new empty KeyEventStream, marker 1, status Running.
    RaceData(PlayerData* playerData, std::int32_t trackId, std::int32_t weatherId, std::int32_t raceType,
             std::int32_t credit, std::int32_t bestTime);
    ~RaceData() override;

    void Load(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    void Link(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    bool Register(Fm3::Stream& stream, Fm3::Object* owner, const char* streamName) override;
    void Save(Fm3::Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const Fm3::StreamFormatVersion& version) const override;

    Fm3::Pointer<PlayerData> mpPlayerData; // shared, not copied
    std::int32_t mTrackId;
    std::int32_t mWeatherId;
    std::int32_t mRaceType;
    Fm3::Pointer<Fm3::KeyEventStream> mpKeyEvents; // keyed by physics step
    std::int32_t mCredit;
    std::int32_t mMarker;   // kept with the record, read by nothing
    std::int32_t mBestTime; // ms to beat, 0 for none
    RunStatus mStatus;
    std::int32_t mDistance;           // whole metres travelled
    std::int32_t mFinalTime;          // race time in ms
    Fm3::Array<int> mCheckpointTimes; // race time in ms at each checkpoint passed
    // The largest speed the race rules saw: the skier's soft-limited speed in
    // millimetres per second, as the HUD and the server read it.
    std::int32_t mTopSpeed;
    std::int32_t mNextGate;   // not stored
    std::int32_t mFaultCount; // not stored: falls and missed gates
};

FM3_REGISTER_FACTORY(::RaceData)
