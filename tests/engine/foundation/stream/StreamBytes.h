#pragma once

// Test support: the bytes of objects saved through the object stream, for
// tests and fuzz targets that compare or seed streams.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/Stream.h"

#include <cstddef>
#include <string>
#include <vector>

namespace StreamTesting
{

// The stream of the given roots, saved through one stream; empty when the
// save fails.
inline std::string StreamBytes(const std::vector<Fm3::Object*>& roots)
{
    Fm3::Stream stream;
    for (Fm3::Object* root : roots)
        stream.Insert(root);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    std::string bytes;
    if (stream.Save(buffer, length))
        bytes.assign(buffer, static_cast<std::size_t>(length));
    Fm3::SystemCalls::Deallocate(buffer);
    return bytes;
}

} // namespace StreamTesting
