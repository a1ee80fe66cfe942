#pragma once

namespace Fm3
{

// The request channel: sends one batch of server commands at a time and posts
// the result as a network event. The system creates, owns and deletes it; the
// application polls it once per frame.
//
// The network library registers its creators from a static initialiser, so
// that the system, below it in the layers, can start and create it; with no
// network library linked in both do nothing.
class NetworkClientInterface
{
public:
    virtual ~NetworkClientInterface() = default;

    // Reads the system proxy settings once.
    virtual void DetectProxy() = 0;
    // The per-frame poll: finishes, retries or posts the pending request.
    virtual void Update() = 0;

    using Creator = NetworkClientInterface* (*)();
    using LibraryStartup = void (*)(int version);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    static void RegisterLibraryStartup(LibraryStartup startup) { libraryStartup = startup; }

    // A new request channel, or null without a network library.
    static NetworkClientInterface* Create() { return creatorFunction ? creatorFunction() : nullptr; }
    // Starts the HTTP connection library.
    static void StartLibrary(int version)
    {
        if (libraryStartup)
            libraryStartup(version);
    }

private:
    static inline Creator creatorFunction = nullptr;
    static inline LibraryStartup libraryStartup = nullptr;
};

} // namespace Fm3
