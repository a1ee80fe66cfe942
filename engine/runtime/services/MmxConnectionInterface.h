#pragma once

namespace Fm3
{

// A multiplexer connection: batches requests to the game server and receives
// the messages it pushes. Created through the application, owned and deleted
// by the system, stepped once per frame.
//
// The network library registers the creator of the plain connection from a
// static initialiser; with no network library linked in there is none.
class MmxConnectionInterface
{
public:
    virtual ~MmxConnectionInterface() = default;

    virtual void Update(double time) = 0;

    using Creator = MmxConnectionInterface* (*)();

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new plain connection, or null without a network library.
    static MmxConnectionInterface* Create() { return creatorFunction ? creatorFunction() : nullptr; }

private:
    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
