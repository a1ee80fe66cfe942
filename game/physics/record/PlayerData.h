#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Object.h"

#include <cstdint>
#include <string>

// Who skis a run: the player's nickname and edition, the skier's looks and
// the ski set-up. Part of every run record, so its stored bytes are a file
// and wire format.
//
// Stored after Object's part: the name as a String of its UTF-8 form, the
// edition (String), gender (1 byte), suit style (int32), suit hue and detail
// hue (float32), ski style, grip, carve and speed (int32).
class PlayerData : public Fm3::Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    PlayerData();
    ~PlayerData() override;

    void Load(Fm3::Stream& stream, Fm3::StreamLink* record) override;
    void Save(Fm3::Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const Fm3::StreamFormatVersion& version) const override;

    std::u16string mName;    // nickname
    Fm3::String mEdition;    // edition id of the player's game
    bool mGender;            // true: the female skier model
    std::int32_t mSuitStyle; // index into the edition's suits
    float mSuitHue;
    float mDetailHue;
    std::int32_t mSkiStyle; // index into the edition's skis
    std::int32_t mGrip;     // ski set-up percentages, 0..100
    std::int32_t mCarve;
    std::int32_t mSpeed;
};

FM3_REGISTER_FACTORY(::PlayerData)
