#pragma once

// Saving, loading and hand-building object streams of run records in tests.

#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Object.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace RecordTesting
{

// Enters the factories the run record's streams need, as the start-up does.
inline void InstallRecordFactories()
{
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
}

// Saving and loading as the scene tests do.
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

// The bytes after Object's part in the record the object's own Save wrote
// when saved as the root of a stream (found by its type name).
inline std::string OwnPartOf(Fm3::Object* object)
{
    const std::string record = SceneTesting::RecordOf(object);
    const std::string typeName = object->GetType()->GetName();
    const std::size_t objectPart = 4 + typeName.size() + 4 + 4 + object->GetName().GetLength();
    if (record.size() < objectPart)
        return std::string();
    return record.substr(objectPart);
}

// Little-endian byte builder for hand-made streams.
struct Bytes
{
    std::string data;
    Bytes& I32(std::int32_t v)
    {
        char raw[4];
        for (int i = 0; i < 4; ++i)
            raw[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        data.append(raw, 4);
        return *this;
    }
    Bytes& U32(std::uint32_t v) { return I32(static_cast<std::int32_t>(v)); }
    Bytes& F32(float v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Bytes& Byte(std::uint8_t v)
    {
        data += static_cast<char>(v);
        return *this;
    }
    Bytes& Str(const std::string& text) { return I32(static_cast<std::int32_t>(text.size())).Raw(text); }
    Bytes& Raw(const std::string& raw)
    {
        data += raw;
        return *this;
    }
};

// The head of every stream without external references or schema: the
// header text and two zero counts.
inline std::string StreamHead()
{
    return std::string("Frost Magic Object File 1.05", 29) + std::string(8, '\0');
}

} // namespace RecordTesting
