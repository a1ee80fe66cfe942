#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/Array.h"

namespace Fm3
{

class MmxClientRequest;
class MmxConnection;

// The requests that travel as one data packet, one line per request, and
// are answered by one packet with one line per request. Owns its requests.
class MmxBatchRequest
{
public:
    enum State
    {
        StateNew = 0,
        StateSent = 1,
        StateAnswered = 2,
        StateFailed = 3,
    };

    MmxBatchRequest();
    // Deletes every request still held.
    virtual ~MmxBatchRequest();

    MmxBatchRequest(const MmxBatchRequest&) = delete;
    MmxBatchRequest& operator=(const MmxBatchRequest&) = delete;

    // Takes the request while the batch is new. A batch already sent refuses
    // it with an error line and deletes it (false).
    bool Add(MmxClientRequest* request);
    // The request lines joined by '\n' (an empty batch gives no bytes); the
    // batch counts as sent.
    virtual void Encode(ByteArray& out);
    // Hands each answer line to its request in order: true (answered) when
    // there is exactly one line per request and every request took its
    // line, else false (failed) with an error line.
    virtual bool Decode(const ByteArray& body);
    // After a good answer: each request delivers its answer and is deleted.
    void OnServerResponse(MmxConnection* connection);
    // Moves other's requests behind this batch's own, whatever the states.
    void TakeRequestsFrom(MmxBatchRequest& other);
    // A sent batch whose callers gave up on it: its requests are deleted, and
    // its answer, when it comes, is only taken off the line.
    void Abandon();
    bool IsAbandoned() const { return abandoned; }

    int GetState() const { return state; }
    int GetRequestCount() const { return requests.GetQuantity(); }
    MmxClientRequest* GetRequest(int i) const { return requests[i]; }

private:
    Array<MmxClientRequest*> requests;
    int state;
    bool abandoned = false;
};

} // namespace Fm3
