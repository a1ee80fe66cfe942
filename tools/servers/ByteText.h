#pragma once

#include "engine/foundation/codec/Codecs.h"

#include <cstring>
#include <string>

namespace Fm3
{

// The text's bytes as an engine byte array (room for one more kept, so that
// an empty text still has storage).
inline ByteArray ToByteArray(const std::string& text)
{
    ByteArray bytes(static_cast<int>(text.size()) + 1, 1);
    bytes.SetQuantity(static_cast<int>(text.size()));
    if (!text.empty())
        std::memcpy(bytes.GetArray(), text.data(), text.size());
    return bytes;
}

} // namespace Fm3
