#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

class MuxConnection;
class MuxConnectionListener;

// The process-wide owner of the multiplexer session: opens it over TCP
// first and falls back to the HTTP transport while the TCP attempt is still
// opening. Polled once per frame on the main thread.
class MuxManager
{
public:
    enum State
    {
        Closed = 0,
        TcpOpening = 1,
        HttpOpening = 2,
        TcpOpen = 3,
        HttpOpen = 4,
        Failed = 5,
        Closing = 6,
    };

    // Makes the HTTP transport; installed by it.
    using TransportCreator = MuxConnection* (*)();

    // Made on the first call, kept until the program ends.
    static MuxManager& Instance();

    static void SetHttpTransportCreator(TransportCreator creator);
    static TransportCreator GetHttpTransportCreator();

    void SetListener(MuxConnectionListener* newListener) { listener = newListener; }
    MuxConnectionListener* GetListener() const { return listener; }
    void SetServerName(const String& name) { serverName = name; }
    void SetPort(int newPort) { port = newPort; }
    void SetIndex(int newIndex) { index = newIndex; }
    void SetEncrypted(bool encrypt) { encrypted = encrypt; }

    // The transport while it is not closed, else null.
    MuxConnection* GetConnection() const;
    int GetState() const { return state; }
    // The transport in whatever state, or null.
    MuxConnection* GetTransport() const { return connection; }

    // Opens a session in state closed or failed; does nothing in the others.
    void OpenConnection();
    // Updates the transport and follows its state: an open session whose
    // transport the server closed makes the manager closed.
    void Update(double time);
    void Close();
    void Destroy();

private:
    MuxManager() = default;

    // Ends the transport: Destroy when asked, then delete.
    void DropTransport(bool destroy);
    // The HTTP attempt after a failed TCP one.
    void OpenHttp();

    MuxConnection* connection = nullptr;
    int state = Closed;
    MuxConnectionListener* listener = nullptr;
    String serverName;
    int port = -1;
    int index = -1;
    bool encrypted = true;
};

} // namespace Fm3
