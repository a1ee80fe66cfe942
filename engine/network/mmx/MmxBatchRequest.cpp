/*
 * Carries a group of requests through one packet and its answer. Add collects them, Encode joins
 * their lines and closes the batch to additions, Decode matches answer lines to requests by
 * position, and OnServerResponse delivers and deletes them. The state guards adding and
 * delivering, so delivery needs a successful Decode first.
 */
#include "engine/network/mmx/MmxBatchRequest.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mmx/MmxClientRequest.h"

#include <cstring>

namespace Fm3
{

MmxBatchRequest::MmxBatchRequest() : state(StateNew)
{
}

MmxBatchRequest::~MmxBatchRequest()
{
    Log::CategoryInfo(NetworkLogCategory, "~MmxBatchRequest()");
    for (int i = 0; i < requests.GetQuantity(); ++i)
        delete requests[i];
    requests.RemoveAll();
}

bool MmxBatchRequest::Add(MmxClientRequest* request)
{
    if (!request)
        return false;
    if (state != StateNew)
    {
        Log::CategoryError(NetworkLogCategory,
                           "MmxBatchRequest::Add() batch already sent (state %d), request dropped", state);
        delete request;
        return false;
    }
    requests.Append(request);
    return true;
}

void MmxBatchRequest::Encode(ByteArray& out)
{
    int length = 0;
    Array<ByteArray> lines;
    for (int i = 0; i < requests.GetQuantity(); ++i)
    {
        // An empty slot still gives an empty line, which keeps later lines at their request's
        // position.
        ByteArray line;
        if (requests[i])
            requests[i]->Encode(line);
        // Each line after the first adds one byte for its separator: lines of 3 and 5 bytes need 3
        // + 1 + 5 = 9.
        length += line.GetQuantity() + (i > 0 ? 1 : 0);
        lines.Append(line);
    }
    out.SetQuantity(0);
    if (length > 0)
    {
        out.SetQuantity(length);
        std::uint8_t* at = out.GetArray();
        for (int i = 0; i < lines.GetQuantity(); ++i)
        {
            if (i > 0)
                *at++ = '\n';
            const int n = lines[i].GetQuantity();
            if (n > 0)
                std::memcpy(at, lines[i].GetArray(), static_cast<std::size_t>(n));
            at += n;
        }
    }
    state = StateSent;
}

bool MmxBatchRequest::Decode(const ByteArray& body)
{
    const std::uint8_t* bytes = body.GetArray();
    const int size = body.GetQuantity();
    Array<ByteArray> lines;
    int start = 0;
    // Runs one step past the last byte to close the final line, which has no '\n' of its own. A
    // body of "ok\nno" gives two lines, and an empty body gives one empty line.
    for (int i = 0; i <= size; ++i)
    {
        if (i == size || bytes[i] == '\n')
        {
            ByteArray line;
            line.Assign(bytes + start, i - start);
            lines.Append(line);
            start = i + 1;
        }
    }

    // Both counts are checked before any request sees its line, so a mismatched packet changes no
    // request.
    if (lines.GetQuantity() > requests.GetQuantity())
    {
        Log::CategoryError(NetworkLogCategory, "Got more response lines than commands sent");
        state = StateFailed;
        return false;
    }
    if (lines.GetQuantity() < requests.GetQuantity())
    {
        Log::CategoryError(NetworkLogCategory, "Not all commands have been answered");
        state = StateFailed;
        return false;
    }
    for (int i = 0; i < requests.GetQuantity(); ++i)
    {
        // Stops at the first refusal; requests before it have already taken their lines.
        if (!requests[i] || !requests[i]->Decode(lines[i]))
        {
            state = StateFailed;
            return false;
        }
    }
    state = StateAnswered;
    return true;
}

void MmxBatchRequest::OnServerResponse(MmxConnection* connection)
{
    if (state != StateAnswered)
    {
        Log::CategoryError(NetworkLogCategory,
                           "MmxBatchRequest::OnServerResponse() wrong state for server-response (%d)", state);
        return;
    }
    for (int i = 0; i < requests.GetQuantity(); ++i)
    {
        MmxClientRequest* request = requests[i];
        if (!request)
            continue;
        request->OnServerResponse(connection);
        delete request;
        // Cleared so that the destructor does not delete it again. The slot stays, so
        // GetRequestCount is unchanged and GetRequest gives null.
        requests[i] = nullptr;
    }
}

void MmxBatchRequest::TakeRequestsFrom(MmxBatchRequest& other)
{
    for (int i = 0; i < other.requests.GetQuantity(); ++i)
    {
        // Slots already delivered are null and are not moved.
        if (other.requests[i])
            requests.Append(other.requests[i]);
    }
    // Drops the pointers without deleting, as this batch owns the requests now.
    other.requests.RemoveAll();
}

void MmxBatchRequest::Abandon()
{
    for (int i = 0; i < requests.GetQuantity(); ++i)
        delete requests[i];
    // Emptied so that the destructor finds nothing left to delete; the state is left as it was.
    requests.RemoveAll();
    abandoned = true;
}

} // namespace Fm3
