#pragma once

namespace Fm3
{

// A multiplexer connection: batches requests to the game server and receives
// the messages it pushes. Created through the application, owned and deleted
// by the system, stepped once per frame.
class MmxConnection
{
public:
    virtual ~MmxConnection() = default;

    virtual void Update(double time) = 0;
};

} // namespace Fm3
