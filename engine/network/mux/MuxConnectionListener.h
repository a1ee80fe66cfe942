#pragma once

#include "engine/foundation/codec/Codecs.h"

namespace Fm3
{

// What a multiplexer transport tells the one that uses it (the Mmx
// connection): the session went bad, was closed, brought data, opened.
class MuxConnectionListener
{
public:
    virtual ~MuxConnectionListener() = default;

    virtual void OnBadConnection() = 0;
    virtual void OnConnectionClosed() = 0;
    virtual void OnServerData(const ByteArray& bytes) = 0;
    virtual void OnOpened() = 0;
};

} // namespace Fm3
