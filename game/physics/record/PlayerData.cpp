/*
 * Reads, writes and measures a skier's data as a flat run of fields in one fixed order. Load and
 * Save must name the same fields in the same order, and GetStreamSize must add up to what Save
 * writes, so a new stored field goes into all three. The name is UTF-16 in memory and becomes
 * UTF-8 only at the stream.
 */
#include "game/physics/record/PlayerData.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/stream/Stream.h"

namespace
{
// Gender byte, suit style, two hues, ski style, grip, carve and speed.
constexpr int FixedBytes = 1 + 4 + 4 + 4 + 4 + 4 + 4 + 4;

// The stored form of the name. A lone surrogate becomes '?', as everywhere
// wide text goes to UTF-8.
Fm3::String NameToUtf8(const std::u16string& name)
{
    std::string utf8;
    Fm3::WideToUtf8(utf8, name);
    return Fm3::String(static_cast<int>(utf8.size()), utf8.data());
}
} // namespace

FM3_IMPLEMENT_TYPE(PlayerData, "PlayerData", Fm3::Object)
FM3_IMPLEMENT_FACTORY(PlayerData)

PlayerData::PlayerData()
    : mGender(false), mSuitStyle(0), mSuitHue(0.0f), mDetailHue(0.0f), mSkiStyle(0), mGrip(0), mCarve(100),
      mSpeed(0)
{
}

PlayerData::~PlayerData() = default;

void PlayerData::Load(Fm3::Stream& stream, Fm3::StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.GetBufferLength() == 0 || stream.HasError())
        return;
    Fm3::String name;
    // The chain stops at the first failed read: fields before it already hold stream values, while
    // later ones and mName keep what they had.
    if (!stream.ReadString(name) || !stream.ReadString(mEdition) || !stream.ReadBool(mGender) ||
        !stream.ReadValue4(mSuitStyle) || !stream.ReadValue4(mSuitHue) || !stream.ReadValue4(mDetailHue) ||
        !stream.ReadValue4(mSkiStyle) || !stream.ReadValue4(mGrip) || !stream.ReadValue4(mCarve) ||
        !stream.ReadValue4(mSpeed))
        return;
    Fm3::Utf8ToWide(mName, std::string_view(name.GetText(), static_cast<std::size_t>(name.GetLength())));
}

void PlayerData::Save(Fm3::Stream& stream)
{
    Object::Save(stream);
    stream.WriteString(NameToUtf8(mName));
    stream.WriteString(mEdition);
    stream.WriteBool(mGender);
    stream.WriteValue4(mSuitStyle);
    stream.WriteValue4(mSuitHue);
    stream.WriteValue4(mDetailHue);
    stream.WriteValue4(mSkiStyle);
    stream.WriteValue4(mGrip);
    stream.WriteValue4(mCarve);
    stream.WriteValue4(mSpeed);
}

int PlayerData::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(PlayerData) - sizeof(Object)) +
           static_cast<int>(mName.size() * sizeof(char16_t)) + mEdition.GetLength();
}

int PlayerData::GetStreamSize(const Fm3::StreamFormatVersion& version) const
{
    // The name is converted again because its UTF-8 length can differ from mName.size(). A
    // 3-letter ASCII name and a 2-byte edition give 4 + 3 + 4 + 2 + 29 = 42 bytes after Object's
    // part.
    return Object::GetStreamSize(version) + 4 + NameToUtf8(mName).GetLength() + 4 + mEdition.GetLength() +
           FixedBytes;
}
