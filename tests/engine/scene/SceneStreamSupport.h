#pragma once

// Saving and loading scene objects through the object stream in tests.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamBytes.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SceneTesting
{

// The stream of the given roots; empty when the save fails (which it also
// does when an object's stated stream size and its bytes disagree).
inline std::string SaveRoots(const std::vector<Fm3::Object*>& roots)
{
    return StreamTesting::StreamBytes(roots);
}

// The roots of a loaded and linked stream; empty when the load fails.
inline std::vector<Fm3::Pointer<Fm3::Object>> LoadRoots(const std::string& bytes)
{
    std::vector<Fm3::Pointer<Fm3::Object>> roots;
    Fm3::Stream stream;
    if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link())
        return roots;
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        roots.emplace_back(stream.GetObjectAt(i));
    return roots;
}

// The bytes the object's own Save wrote when saved as the root of a stream:
// its record starts with its type name, the first record of that type.
inline std::string RecordOf(Fm3::Object* object)
{
    const std::string bytes = SaveRoots({object});
    const std::string typeName = object->GetType()->GetName();
    const auto length = static_cast<std::int32_t>(typeName.size());
    std::string prefix(4, '\0');
    std::memcpy(prefix.data(), &length, 4);
    const std::size_t at = bytes.find(prefix + typeName);
    const int size = object->GetStreamSize(Fm3::StreamFormatVersion::Current());
    if (at == std::string::npos || at + static_cast<std::size_t>(size) > bytes.size())
        return std::string();
    return bytes.substr(at, static_cast<std::size_t>(size));
}

// Little-endian readers and a patcher over raw stream bytes.
template <typename T>
T ReadAt(const std::string& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <typename T>
void WriteAt(std::string& bytes, std::size_t offset, T value)
{
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

} // namespace SceneTesting
