#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/String.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/runtime/services/MmxConnectionInterface.h"

#include <deque>

namespace Fm3
{

class Event;
class MmxBatchRequest;
class MmxClientRequest;
class MmxNameValueList;
class MuxConnection;

// The request layer on the multiplexer session: collects requests into the
// current batch and sends it, hands each answer line to its request, turns
// pushed messages into events (through CreatePushEvent), keeps a batch the
// server reset for a retry, sends a keep-alive after 60 s without a batch,
// and passes the transport's news to the application as events. The server
// answers the batches of a session in the order they went out: batches sent
// before the current one wait in that order for their answers, so that no
// answer reaches the requests of another batch. Main thread only: the
// transport's callbacks arrive inside Update.
class MmxConnection : public MuxConnectionListener, public MmxConnectionInterface
{
public:
    static constexpr double KeepAliveInterval = 60.0;

    // Installs the multiplexer settings from the deployment's file and
    // registers itself as the multiplexer's listener.
    MmxConnection();
    // Deletes the current and the kept batch and stops listening.
    ~MmxConnection() override;

    MmxConnection(const MmxConnection&) = delete;
    MmxConnection& operator=(const MmxConnection&) = delete;

    void OnBadConnection() override;
    // Deletes the batches that were sent (their answers cannot come any
    // more), then passes the news on.
    void OnConnectionClosed() override;
    void OnServerData(const ByteArray& bytes) override;
    void OnOpened() override;

    virtual void SetServer(const String& host, int port, int index);
    // A new session reads the deployment's settings again first, so that a
    // server that came back with new keys is reached without a restart.
    virtual void Open(bool encrypted);
    // Inside the transport's callbacks the two take effect when its update
    // has returned.
    virtual void Close();
    // Deletes every batch, sent or set aside, then ends the session.
    virtual void Destroy();
    // Adds the request (owned from now on) to the current batch, which is
    // made when there is none. When the current batch was sent, it waits
    // for its answer behind the ones before, and a new batch takes the
    // request.
    virtual void AddRequest(MmxClientRequest* request);
    // Sends the current batch, which stays current until its answer. A
    // transport that gave up reconnecting tries again for it.
    virtual void SendBatch();
    // Sends the batch the server set aside again (it becomes the current
    // one); without one, the transport retries its session.
    virtual void Resend();
    // Forgets the current batch. One that was sent still takes its answer
    // off the line when it comes, without handing it to its requests.
    virtual void ClearBatch();
    // Deletes the batch the server set aside, so that no retry sends it.
    void ClearKeptBatch();
    // Keep-alive, then the multiplexer's update. Time is the application's
    // running time in seconds.
    void Update(double time) override;
    virtual bool IsClosed();
    virtual bool IsOpen();
    // A batch set aside, or the transport in bad connection.
    virtual bool IsBadConnection();
    // The transport is broken and has stopped reconnecting by itself.
    virtual bool HasGivenUp();
    // The last Open found no way to the server: both transports failed.
    virtual bool HasOpenFailed();
    virtual bool IsOpening();
    virtual bool IsClosing();
    virtual bool IsEncrypted();
    // A pushed message: nothing here; the game turns it into its events.
    virtual void CreatePushEvent(MmxNameValueList& list);

    MmxBatchRequest* GetCurrentBatch() const { return mpCurrentBatchRequest; }
    // Batches sent before the current one and not yet answered.
    int GetAwaitingCount() const { return static_cast<int>(awaitingBatches.size()); }
    MmxBatchRequest* GetKeptBatch() const { return mpKeptBatchRequest; }
    double GetKeepAliveTime() const { return keepAliveTime; }

    // Hands an event synchronously to the running application, if any.
    static void DeliverEvent(Event* event);

protected:
    // The transport while it is not closed, else null.
    static MuxConnection* GetTransport();
    int GetTransportState();

    MmxBatchRequest* mpCurrentBatchRequest;
    MmxBatchRequest* mpKeptBatchRequest;
    // Sent before the current batch and not yet answered, oldest first.
    std::deque<MmxBatchRequest*> awaitingBatches;
    bool encrypted;
    double keepAliveTime;

private:
    enum PendingEnd
    {
        NoEnd,
        EndClose,
        EndDestroy,
    };

    // Close or Destroy asked for while the transport was inside its own
    // update (from an event): the multiplexer may delete the transport, so
    // it runs once that update has returned.
    void RunPendingEnd();
    // The current batch, when it was sent, joins the batches awaiting
    // their answers.
    void SetCurrentAside();
    void DropAwaitingBatches();

    bool inTransportUpdate = false;
    PendingEnd pendingEnd = NoEnd;
};

} // namespace Fm3
