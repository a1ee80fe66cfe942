#include "engine/network/mmx/MmxConnection.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mmx/MmxClientRequest.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/network/mmx/MmxOpenedEvent.h"
#include "engine/network/mux/MuxConnection.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

namespace
{

MmxConnectionInterface* CreatePlainConnection()
{
    return new MmxConnection();
}

const bool plainConnectionRegistered = (MmxConnectionInterface::RegisterCreator(&CreatePlainConnection), true);

} // namespace

MmxConnection::MmxConnection()
    : mpCurrentBatchRequest(nullptr), mpKeptBatchRequest(nullptr), encrypted(false), keepAliveTime(0.0)
{
    // The deployment's multiplexer settings, before any transport is made.
    MuxSettings::Load(MuxSettings::FileName);
    MuxManager::Instance().SetListener(this);
}

MmxConnection::~MmxConnection()
{
    delete mpCurrentBatchRequest;
    mpCurrentBatchRequest = nullptr;
    delete mpKeptBatchRequest;
    mpKeptBatchRequest = nullptr;
    DropAwaitingBatches();
    // The multiplexer outlives this object: it must not call back into it.
    MuxManager& manager = MuxManager::Instance();
    if (manager.GetListener() == this)
        manager.SetListener(nullptr);
    MuxConnection* transport = manager.GetTransport();
    if (transport && transport->GetListener() == this)
        transport->SetListener(nullptr);
}

void MmxConnection::DeliverEvent(Event* event)
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    if (application)
        application->OnEvent(event);
}

void MmxConnection::OnBadConnection()
{
    MmxBadConnectionEvent event;
    DeliverEvent(&event);
}

void MmxConnection::OnConnectionClosed()
{
    // No answer of a closed session comes: a batch sent on it would stay
    // current, refuse the requests of the next session and go out again
    // with its first send. A batch not yet sent waits for the next session.
    if (mpCurrentBatchRequest && mpCurrentBatchRequest->GetState() != MmxBatchRequest::StateNew)
    {
        Log::CategoryInfo(NetworkLogCategory, "MmxConnection::OnConnectionClosed() unanswered batch dropped");
        delete mpCurrentBatchRequest;
        mpCurrentBatchRequest = nullptr;
    }
    DropAwaitingBatches();
    MmxConnectionClosedEvent event;
    DeliverEvent(&event);
}

void MmxConnection::OnOpened()
{
    MmxOpenedEvent event;
    DeliverEvent(&event);
}

void MmxConnection::OnServerData(const ByteArray& bytes)
{
    if (bytes.GetQuantity() == 0)
        return;
    const std::uint8_t kind = bytes[0];
    ByteArray body;
    body.Assign(bytes.GetArray() + 1, bytes.GetQuantity() - 1);

    if (kind == '1')
    {
        if (body.GetQuantity() == 0)
            return;
        // The oldest batch on the line gets the answer. Out of its slot
        // first: the states may start a new batch while they handle theirs.
        MmxBatchRequest* batch = nullptr;
        if (!awaitingBatches.empty())
        {
            batch = awaitingBatches.front();
            awaitingBatches.pop_front();
        }
        else if (mpCurrentBatchRequest)
        {
            batch = mpCurrentBatchRequest;
            mpCurrentBatchRequest = nullptr;
        }
        if (!batch)
        {
            Log::Warning("MmxConnection::OnServerData() mpCurrentBatchRequest==NULL");
            return;
        }
        if (batch->IsAbandoned())
        {
            Log::CategoryInfo(NetworkLogCategory,
                              "MmxConnection::OnServerData() answer of a cancelled batch dropped");
            delete batch;
            return;
        }
        if (batch->Decode(body))
        {
            batch->OnServerResponse(this);
        }
        else
        {
            Log::CategoryError(NetworkLogCategory, "batch response had errors, closing connection");
            Close();
        }
        delete batch;
        return;
    }

    if (kind == '3')
    {
        if (mpCurrentBatchRequest)
        {
            if (mpKeptBatchRequest)
            {
                // A second reset before the retry: both go out again together.
                mpKeptBatchRequest->TakeRequestsFrom(*mpCurrentBatchRequest);
                delete mpCurrentBatchRequest;
            }
            else
            {
                mpKeptBatchRequest = mpCurrentBatchRequest;
            }
            mpCurrentBatchRequest = nullptr;
        }
        OnBadConnection();
        return;
    }

    MmxNameValueList list(body);
    CreatePushEvent(list);
}

void MmxConnection::SetServer(const String& host, int port, int index)
{
    MuxManager& manager = MuxManager::Instance();
    manager.SetServerName(host);
    manager.SetPort(port);
    manager.SetIndex(index);
}

void MmxConnection::Open(bool encrypt)
{
    if (!GetTransport())
        MuxSettings::Reload();
    encrypted = encrypt;
    MuxManager& manager = MuxManager::Instance();
    manager.SetEncrypted(encrypt);
    manager.OpenConnection();
}

void MmxConnection::Close()
{
    if (inTransportUpdate)
    {
        if (pendingEnd == NoEnd)
            pendingEnd = EndClose;
        return;
    }
    MuxManager::Instance().Close();
}

void MmxConnection::Destroy()
{
    ClearBatch();
    // A batch set aside belongs to the session that ends here: kept, it
    // would mark the next session bad and be sent on its first retry.
    delete mpKeptBatchRequest;
    mpKeptBatchRequest = nullptr;
    DropAwaitingBatches();
    if (inTransportUpdate)
    {
        pendingEnd = EndDestroy;
        return;
    }
    MuxManager::Instance().Destroy();
}

void MmxConnection::RunPendingEnd()
{
    const PendingEnd end = pendingEnd;
    pendingEnd = NoEnd;
    if (end == EndClose)
        MuxManager::Instance().Close();
    else if (end == EndDestroy)
        MuxManager::Instance().Destroy();
}

void MmxConnection::AddRequest(MmxClientRequest* request)
{
    if (!request)
        return;
    SetCurrentAside();
    if (!mpCurrentBatchRequest)
        mpCurrentBatchRequest = new MmxBatchRequest();
    mpCurrentBatchRequest->Add(request);
}

void MmxConnection::SetCurrentAside()
{
    if (!mpCurrentBatchRequest || mpCurrentBatchRequest->GetState() == MmxBatchRequest::StateNew)
        return;
    awaitingBatches.push_back(mpCurrentBatchRequest);
    mpCurrentBatchRequest = nullptr;
}

void MmxConnection::DropAwaitingBatches()
{
    for (MmxBatchRequest* batch : awaitingBatches)
        delete batch;
    awaitingBatches.clear();
}

void MmxConnection::SendBatch()
{
    if (!mpCurrentBatchRequest)
        return;
    if (MuxConnection* transport = GetTransport())
    {
        // The request would wait for a session that no longer tries to come
        // back: it tries again, and gives up again when it cannot.
        if (HasGivenUp())
            transport->Retry();
        transport->SendRequest(mpCurrentBatchRequest);
    }
    keepAliveTime = 0.0;
}

void MmxConnection::Resend()
{
    MuxConnection* transport = GetTransport();
    if (!mpKeptBatchRequest)
    {
        if (transport)
            transport->Retry();
        return;
    }
    // A batch sent since the reset is answered before the kept one.
    SetCurrentAside();
    if (mpCurrentBatchRequest)
    {
        // Requests added since the reset go out with the kept batch.
        mpKeptBatchRequest->TakeRequestsFrom(*mpCurrentBatchRequest);
        delete mpCurrentBatchRequest;
    }
    // Current again, so that its answer reaches its requests.
    mpCurrentBatchRequest = mpKeptBatchRequest;
    mpKeptBatchRequest = nullptr;
    if (transport)
        transport->SendRequest(mpCurrentBatchRequest);
}

void MmxConnection::ClearBatch()
{
    if (!mpCurrentBatchRequest)
        return;
    // A batch on the line of a living session is still answered: its
    // answer must not reach the next batch's requests.
    if (mpCurrentBatchRequest->GetState() != MmxBatchRequest::StateNew && GetTransport())
    {
        mpCurrentBatchRequest->Abandon();
        SetCurrentAside();
        return;
    }
    delete mpCurrentBatchRequest;
    mpCurrentBatchRequest = nullptr;
}

void MmxConnection::ClearKeptBatch()
{
    delete mpKeptBatchRequest;
    mpKeptBatchRequest = nullptr;
}

void MmxConnection::Update(double time)
{
    if (IsOpen())
    {
        if (keepAliveTime == 0.0)
            keepAliveTime = time;
        if (time - keepAliveTime > KeepAliveInterval)
        {
            keepAliveTime = time;
            if (MuxConnection* transport = GetTransport())
            {
                MmxBatchRequest keepAlive;
                transport->SendRequest(&keepAlive);
            }
        }
    }
    inTransportUpdate = true;
    MuxManager::Instance().Update(time);
    inTransportUpdate = false;
    RunPendingEnd();
}

MuxConnection* MmxConnection::GetTransport()
{
    return MuxManager::Instance().GetConnection();
}

int MmxConnection::GetTransportState()
{
    MuxConnection* transport = GetTransport();
    return transport ? transport->GetState() : MuxConnection::StateClosed;
}

bool MmxConnection::IsClosed()
{
    return GetTransportState() == MuxConnection::StateClosed;
}

bool MmxConnection::IsOpen()
{
    return GetTransportState() == MuxConnection::StateOpen;
}

bool MmxConnection::IsBadConnection()
{
    return mpKeptBatchRequest != nullptr || GetTransportState() == MuxConnection::StateBadConnection;
}

bool MmxConnection::HasGivenUp()
{
    MuxConnection* transport = GetTransport();
    return transport && transport->GetState() == MuxConnection::StateBadConnection && transport->HasGivenUp();
}

bool MmxConnection::HasOpenFailed()
{
    return MuxManager::Instance().GetState() == MuxManager::Failed;
}

bool MmxConnection::IsOpening()
{
    return GetTransportState() == MuxConnection::StateOpening;
}

bool MmxConnection::IsClosing()
{
    return GetTransportState() == MuxConnection::StateClosing;
}

bool MmxConnection::IsEncrypted()
{
    return encrypted;
}

void MmxConnection::CreatePushEvent(MmxNameValueList&)
{
}

} // namespace Fm3
