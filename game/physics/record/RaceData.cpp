/*
 * Moves a run record between memory and an object stream and keeps its two linked objects
 * attached. Saving relies on Register having walked to the player and the key events, so that both
 * are in the stream their links refer to. Loading takes two passes: Load reads the values and
 * notes the two link ids, then Link turns those ids into pointers. Load, Save and GetStreamSize
 * share one field order and size, and must change together.
 */
#include "game/physics/record/RaceData.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

namespace
{
// Two links, nine int32 values, the checkpoint count and the top speed.
constexpr int FixedBytes = 52;
constexpr int CheckpointTimeBytes = 4;
} // namespace

FM3_IMPLEMENT_TYPE(RaceData, "RaceData", Fm3::Object)
FM3_IMPLEMENT_FACTORY(RaceData)

RaceData::RaceData()
    : mTrackId(0), mWeatherId(0), mRaceType(0), mCredit(0), mMarker(0), mBestTime(0), mStatus(Finished),
      mDistance(0), mFinalTime(0), mTopSpeed(0), mNextGate(0), mFaultCount(0)
{
}

// The KeyEventStream is created here so that input can be recorded at once. The default
// constructor leaves both pointers null, and Link sets them later.
RaceData::RaceData(PlayerData* playerData, std::int32_t trackId, std::int32_t weatherId,
                   std::int32_t raceType, std::int32_t credit, std::int32_t bestTime)
    : mpPlayerData(playerData), mTrackId(trackId), mWeatherId(weatherId), mRaceType(raceType),
      mpKeyEvents(new Fm3::KeyEventStream), mCredit(credit), mMarker(1), mBestTime(bestTime),
      mStatus(Running), mDistance(0), mFinalTime(0), mTopSpeed(0), mNextGate(0), mFaultCount(0)
{
}

RaceData::~RaceData() = default;

void RaceData::Load(Fm3::Stream& stream, Fm3::StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.GetBufferLength() == 0 || stream.HasError())
        return;
    std::uint32_t playerId = 0;
    std::uint32_t keyEventsId = 0;
    std::int32_t status = 0;
    std::int32_t count = 0;
    if (!stream.ReadValue4(playerId) || !stream.ReadValue4(mTrackId) || !stream.ReadValue4(mWeatherId) ||
        !stream.ReadValue4(mRaceType) || !stream.ReadValue4(keyEventsId) || !stream.ReadValue4(mCredit) ||
        !stream.ReadValue4(mMarker) || !stream.ReadValue4(mBestTime) || !stream.ReadValue4(status) ||
        !stream.ReadValue4(mDistance) || !stream.ReadValue4(mFinalTime) || !stream.ReadValue4(count))
        return;
    mStatus = static_cast<RunStatus>(status);
    if (record)
    {
        // Link takes the ids back in this order, player first, so the two methods must agree.
        record->AddId(playerId);
        record->AddId(keyEventsId);
    }

    // Records come from the server: the count is checked against the bytes
    // left before the times are sized. A negative count means no times.
    if (count < 0)
        count = 0;
    // The product is taken in 64 bits: a count of 1073741824 times 4 is 4294967296, which does not
    // fit an int32 and could otherwise slip past the check.
    if (static_cast<std::int64_t>(count) * CheckpointTimeBytes > stream.GetBytesLeft())
    {
        Fm3::Log::Error("RaceData::Load: %d checkpoint times do not fit the %d bytes left", count,
                        stream.GetBytesLeft());
        stream.Fail();
        return;
    }
    mCheckpointTimes.SetQuantity(count);
    // The quantity is read back because ReadValues4 below writes count values into the array and
    // would run past its end if it had not grown to that size.
    if (mCheckpointTimes.GetQuantity() != count)
    {
        Fm3::Log::Error("RaceData::Load: no memory for %d checkpoint times", count);
        stream.Fail();
        return;
    }
    if (!stream.ReadValues4(count, mCheckpointTimes.GetArray()))
        return;
    stream.ReadValue4(mTopSpeed);
}

void RaceData::Link(Fm3::Stream& stream, Fm3::StreamLink* record)
{
    Object::Link(stream, record);
    if (!record)
        return;
    // A link to an object of another class counts as none.
    Object* player = stream.GetLinkedObject(record->GetNextId());
    // Both ids are taken before either object is checked, so a missing or wrong player does not
    // shift the id of the key events.
    Object* keyEvents = stream.GetLinkedObject(record->GetNextId());
    mpPlayerData =
        player && player->IsKindOf(PlayerData::ClassType()) ? static_cast<PlayerData*>(player) : nullptr;
    mpKeyEvents = keyEvents && keyEvents->IsKindOf(Fm3::KeyEventStream::ClassType())
                      ? static_cast<Fm3::KeyEventStream*>(keyEvents)
                      : nullptr;
}

bool RaceData::Register(Fm3::Stream& stream, Fm3::Object* owner, const char* streamName)
{
    // When the base answers false, the linked objects are not visited. Otherwise each is
    // registered with this record as its owner, and its own answer does not change the result.
    if (!Object::Register(stream, owner, streamName))
        return false;
    if (mpPlayerData)
        mpPlayerData->Register(stream, this, streamName);
    if (mpKeyEvents)
        mpKeyEvents->Register(stream, this, streamName);
    return true;
}

void RaceData::Save(Fm3::Stream& stream)
{
    Object::Save(stream);
    stream.WriteLink(mpPlayerData);
    stream.WriteValue4(mTrackId);
    stream.WriteValue4(mWeatherId);
    stream.WriteValue4(mRaceType);
    stream.WriteLink(mpKeyEvents);
    stream.WriteValue4(mCredit);
    stream.WriteValue4(mMarker);
    stream.WriteValue4(mBestTime);
    stream.WriteValue4(static_cast<std::int32_t>(mStatus));
    stream.WriteValue4(mDistance);
    stream.WriteValue4(mFinalTime);
    // The count goes before the times because Load needs it to size the array; the top speed
    // follows them, so its offset depends on the count.
    const int count = mCheckpointTimes.GetQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(count));
    stream.WriteValues4(count, mCheckpointTimes.GetArray());
    stream.WriteValue4(mTopSpeed);
}

int RaceData::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(RaceData) - sizeof(Object)) +
           CheckpointTimeBytes * mCheckpointTimes.GetQuantity();
}

int RaceData::GetStreamSize(const Fm3::StreamFormatVersion& version) const
{
    // A run with three checkpoint times takes 52 + 4 * 3 = 64 bytes after Object's part.
    return Object::GetStreamSize(version) + FixedBytes + CheckpointTimeBytes * mCheckpointTimes.GetQuantity();
}
