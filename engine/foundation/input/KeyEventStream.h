#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"

#include <cstdint>

namespace Fm3
{

// The input of one run: key changes and typed texts, each attached to the
// physics step before which it was applied. Recorded while a live run is
// simulated and replayed step by step for ghosts, replays and validation,
// so its stored bytes are exact. One object is either recorded into or
// replayed from, never both.
//
// Stored after Object's part: int32 n; n key deltas (int32); n keys (byte);
// n pressed flags (bool); int32 m; per text record its delta (int32), its
// character count k (int32) and k characters.
class KeyEventStream : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    struct KeyRecord
    {
        std::int32_t delta; // steps since the previous key record
        std::uint8_t key;
        bool pressed;
    };

    struct TextRecord
    {
        std::int32_t delta = 0; // steps since the previous text record
        Array<char> characters;
    };

    KeyEventStream();
    ~KeyEventStream() override;

    // Recording: appends a record `step` - (step of the last record) steps on.
    // A text record goes into the next free slot, its characters into the
    // room that slot has; when none is left, room for a block of records is
    // made at once.
    void AddKeyEvent(int step, unsigned char key, bool pressed);
    void AddTextEvent(int step, const Array<char>& characters);
    // Recording: room for `count` text records in all, each free one with
    // room for `characters` characters, so that appending that many takes no
    // memory while recording.
    void ReserveTextRecords(int count, int characters);

    // Replaying: the next record when it belongs to exactly this step (the
    // cursor then moves on), else false and nothing changes. Call again while
    // it answers true; ask for every step in increasing order.
    bool GetKeyEvent(int step, unsigned char& key, bool& pressed);
    bool GetTextEvent(int step, Array<char>& characters);

    int GetKeyRecordCount() const { return keyRecords.GetQuantity(); }
    int GetTextRecordCount() const { return textRecords.GetQuantity(); }
    const KeyRecord& GetKeyRecord(int index) const { return keyRecords[index]; }
    const TextRecord& GetTextRecord(int index) const { return textRecords[index]; }

    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int keyCursor;
    int textCursor;
    int keyStep;
    int textStep;
    Array<KeyRecord> keyRecords;
    Array<TextRecord> textRecords;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::KeyEventStream)
