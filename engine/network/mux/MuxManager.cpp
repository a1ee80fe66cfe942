/*
 * Runs the session as a state machine that Update advances. OpenConnection makes a TCP transport,
 * and each Update first lets the transport work, then reads its state to mark the session open,
 * fall back to HTTP or clean up. The manager owns the transport and deletes it in DropTransport,
 * while the listener is merely passed on. Server name, port, index and encryption have to be set
 * before OpenConnection, since they are handed over there.
 */
#include "engine/network/mux/MuxManager.h"

#include "engine/foundation/log/Log.h"
#include "engine/network/mux/MuxConnection.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxTcpConnection.h"

namespace Fm3
{

namespace
{

MuxManager::TransportCreator httpCreator = nullptr;

} // namespace

MuxManager& MuxManager::Instance()
{
    // Allocated and not deleted, so no destructor runs at exit while other code may still use the
    // manager.
    static MuxManager* instance = new MuxManager();
    return *instance;
}

void MuxManager::SetHttpTransportCreator(TransportCreator creator)
{
    httpCreator = creator;
}

MuxManager::TransportCreator MuxManager::GetHttpTransportCreator()
{
    return httpCreator;
}

MuxConnection* MuxManager::GetConnection() const
{
    // Asks the transport and not the manager's own state, so a session that closed since the last
    // Update already reads as null.
    return connection && connection->GetState() != MuxConnection::StateClosed ? connection : nullptr;
}

void MuxManager::OpenConnection()
{
    if (state != Closed && state != Failed)
        return;
    if (!listener)
        Log::Warning("MuxManager::OpenConnection: Warning, no callback listener set!");
    if (port == -1)
        Log::Error("MuxManager::OpenConnection: Error, no server port set");
    if (index == -1)
        Log::Error("MuxManager::OpenConnection: Error, no server index set");
    if (serverName.GetLength() == 0)
        Log::Error("MuxManager::OpenConnection: Error, no server name set");

    // A transport left from a failed session is not reused.
    DropTransport(true);
    state = TcpOpening;
    connection = new MuxTcpConnection();
    connection->SetListener(listener);
    connection->SetServer(serverName, port, index);
    connection->Open(encrypted);
}

void MuxManager::OpenHttp()
{
    state = HttpOpening;
    // Without a creator the manager ends in Failed with no transport, and Update returns at once
    // until OpenConnection is called again.
    if (!httpCreator)
    {
        Log::Error("MuxManager: ERROR, no HTTP transport");
        state = Failed;
        return;
    }
    connection = httpCreator();
    connection->SetListener(listener);
    connection->SetServer(serverName, port, index);
    connection->Open(encrypted);
}

void MuxManager::DropTransport(bool destroy)
{
    if (!connection)
        return;
    // Callers pass false when the transport has already closed itself.
    if (destroy)
        connection->Destroy();
    delete connection;
    connection = nullptr;
}

void MuxManager::Update(double time)
{
    if (!connection)
        return;
    connection->Update(time);
    const int transport = connection->GetState();

    switch (state)
    {
    case TcpOpening:
    case HttpOpening:
    {
        const bool tcp = state == TcpOpening;
        if (transport == MuxConnection::StateOpen)
        {
            state = tcp ? TcpOpen : HttpOpen;
            Log::Info(tcp ? "MuxManager: TCP connection opened" : "MuxManager: HTTP connection opened");
            break;
        }
        if (transport == MuxConnection::StateOpening)
            break;
        // Closed, closing or bad: the attempt failed.
        if (transport == MuxConnection::StateClosed)
            Log::Info(tcp ? "MuxManager: TCP connection closed" : "MuxManager: HTTP connection closed");
        if (transport == MuxConnection::StateClosed || transport == MuxConnection::StateClosing)
            Log::Info(tcp ? "MuxManager: TCP connection closing" : "MuxManager: HTTP connection closing");
        Log::Info(tcp ? "Muxmanager: ERROR, TCP, bad connection" : "MuxManager: ERROR, HTTP, bad connection");
        // Has to come before OpenHttp, which overwrites the pointer without freeing it. A refused
        // TCP connect thus leads to HttpOpening, and a failure there to Failed, so one open makes
        // at most two attempts.
        DropTransport(true);
        if (tcp)
            OpenHttp();
        else
            state = Failed;
        break;
    }
    // A transport gone bad is left alone here, because it may reconnect by itself; the manager's
    // state stays open meanwhile.
    case TcpOpen:
    case HttpOpen:
        // The server ended the session: the next open starts a new one.
        if (transport == MuxConnection::StateClosed)
        {
            Log::Info("MuxManager: connection closed by the server");
            state = Closed;
            DropTransport(false);
        }
        break;
    case Closing:
        if (transport == MuxConnection::StateClosed)
        {
            state = Closed;
            DropTransport(false);
        }
        else if (transport == MuxConnection::StateBadConnection)
        {
            // The close can no longer be confirmed over a bad connection, so the session ends
            // without waiting for it.
            state = Closed;
            DropTransport(true);
        }
        break;
    default:
        break;
    }
}

void MuxManager::Close()
{
    if (!connection)
        return;
    if (connection->GetState() == MuxConnection::StateBadConnection)
    {
        // The transport is gone and the state is Closed before the callback, so a listener may
        // call OpenConnection from inside it.
        DropTransport(true);
        state = Closed;
        if (listener)
            listener->OnConnectionClosed();
        return;
    }
    connection->Close();
    state = Closing;
}

void MuxManager::Destroy()
{
    // With no transport the state is left as it is: Failed stays Failed.
    if (!connection)
        return;
    DropTransport(true);
    state = Closed;
}

} // namespace Fm3
