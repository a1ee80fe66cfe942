/*
 * Carries the multiplexer session over HTTP, one exchange for each command, and installs itself as
 * the manager's HTTP transport. Send and SendRequest only queue; Update polls the running
 * exchanges, gives each answer to HandleAnswer, then starts the next packet and keeps a receive
 * running. sentCounter and receivedCounter number the packets of the two directions and enter the
 * encryption, so they have to stay in step with the server. A listener called during Update may
 * end the session; a changed generation then tells the loops that their transfers are gone.
 */
#include "engine/network/mux/MuxBiConnection.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPMuxConnectionPool.h"
#include "engine/network/http/HTTPMuxTransfer.h"
#include "engine/network/http/ProxySettings.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mux/MuxBiAnswer.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

// Lines of an unknown answer are cut to this length.
constexpr int ShownAnswer = 1024;

String Decimal(int value)
{
    return String(std::to_string(value).c_str());
}

// The '*' that marks coded data is outside this set, so plain data cannot be mistaken for coded
// data.
bool LettersAndDigits(const ByteArray& bytes)
{
    for (int i = 0; i < bytes.GetQuantity(); ++i)
    {
        const std::uint8_t c = bytes[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

#define MUX_INFO(...) Log::CategoryInfo(NetworkLogCategory, __VA_ARGS__)
#define MUX_ERROR(...) Log::CategoryError(NetworkLogCategory, __VA_ARGS__)
#define MUX_DEBUG(...) Log::CategoryDebug(NetworkLogCategory, __VA_ARGS__)

MuxConnection* CreateHttpTransport()
{
    return new MuxBiConnection();
}

// The manager falls back to this transport when TCP cannot be opened.
const bool installed = (MuxManager::SetHttpTransportCreator(&CreateHttpTransport), true);

} // namespace

MuxBiConnection::MuxBiConnection() = default;

MuxBiConnection::~MuxBiConnection()
{
    Close();
    DeleteTransfers();
    MUX_INFO("MuxBiConnection: deleting MUX connections");
    EndAllTransfers();
    // The exchanges were made with a reference to the pool, so they are ended before it goes.
    delete pool;
    pool = nullptr;
}

// Raw packets have a queue of their own, which SendNext serves only when no batch waits. True
// means queued, not sent.
bool MuxBiConnection::Send(const ByteArray& bytes)
{
    MUX_INFO("MuxBiConnection: Queuing send request as #%i", static_cast<int>(rawQueue.size()));
    rawQueue.push_back(bytes);
    return true;
}

// The batch is encoded at once and only its bytes are queued, so the caller keeps the batch and
// may delete it right away. MmxConnection relies on this when it sends a keep-alive from a local
// variable.
bool MuxBiConnection::SendRequest(MmxBatchRequest* batch)
{
    if (!batch)
        return false;
    ByteArray bytes;
    batch->Encode(bytes);
    return QueueBatch(bytes);
}

// Accepted in any state, but SendNext takes it out only while the session is open. What still
// waits is lost when the server closes the session or DeleteTransfers runs.
bool MuxBiConnection::QueueBatch(const ByteArray& encodedBatch)
{
    MUX_INFO("MuxBiConnection: Queuing send request as #%i", static_cast<int>(batchQueue.size()));
    batchQueue.push_back(encodedBatch);
    return true;
}

// Slots of finished transfers stay null until they are used again, so the vector's size would
// count too many.
int MuxBiConnection::GetTransferCount() const
{
    int count = 0;
    for (const Transfer* transfer : transfers)
        count += transfer ? 1 : 0;
    return count;
}

// Here n counts the filled slots from 0. With the slots A, null, B, an n of 1 gives the retries of
// B, as the null slot does not lower n. The result is -1 when there are not that many.
int MuxBiConnection::GetRetryCount(int n) const
{
    for (const Transfer* transfer : transfers)
    {
        if (transfer && n-- == 0)
            return transfer->retries;
    }
    return -1;
}

void MuxBiConnection::SetState(int value, const char* line)
{
    state = value;
    MUX_INFO("%s", line);
}

// ---------------------------------------------------------------- server

void MuxBiConnection::SetServer(const String& newHost, int newPort, int newIndex)
{
    // The old session ends here without a word to the server or the listener; a new one needs
    // Open.
    MUX_INFO("MuxBiConnection: SetServer, %s, port: %i, index: %i", newHost.GetText(), newPort, newIndex);
    host = newHost;
    port = newPort;
    index = newIndex;
    // Before SetDefaultProxy, which leaves the proxy as it is while a transfer exists or lastBatch
    // is set.
    DeleteTransfers();
    SetState(StateClosed, "State: CLOSED");
    SetDefaultProxy();
    MakePool();
}

void MuxBiConnection::SetServerWithProxy(const String& newHost, int newPort, int newIndex, const String& newProxyHost,
                                         int newProxyPort)
{
    MUX_INFO("MuxBiConnection: SetServer, %s, port: %i, index: %i, proxy: %s, proxyport: %i", newHost.GetText(),
             newPort, newIndex, newProxyHost.GetText(), newProxyPort);
    host = newHost;
    port = newPort;
    index = newIndex;
    DeleteTransfers();
    SetState(StateClosed, "MuxBiConnection: State: CLOSED");
    proxyHost = newProxyHost;
    proxyPort = newProxyPort;
    useProxy = proxyHost.GetLength() > 0;
    MakePool();
}

void MuxBiConnection::SetDefaultProxy()
{
    // lastBatch stays true from the start of a batch until another transfer is made or all are
    // ended, so the proxy is also kept after the batch itself was answered.
    if (GetTransferCount() != 0 || lastBatch)
        return;
    String systemHost;
    int systemPort = 0;
    const bool enabled = ReadProxySettings(systemHost, systemPort);
    // A proxy switched on without an address is no proxy.
    useProxy = enabled && systemHost.GetLength() > 0;
    proxyHost = systemHost;
    proxyPort = systemPort;
    MUX_INFO("MuxBiConnection: Setting default proxy %s", proxyHost.GetText());
}

void MuxBiConnection::MakePool()
{
    // No exchange may still use the old pool: both callers have deleted the transfers before they
    // come here.
    delete pool;
    pool = new HTTPMuxConnectionPool(host, port, proxyHost, proxyPort);
    pool->SetUseProxy(useProxy);
}

// ------------------------------------------------------------ open, close

void MuxBiConnection::Open(bool encrypt)
{
    if (!pool)
        return;
    if (state != StateClosed)
    {
        MUX_ERROR("MuxBiConnection: Connection is not closed, can not open");
        return;
    }
    encrypted = encrypt;
    keyText = String();
    if (encrypted)
    {
        MUX_INFO("MuxBiConnection: Opening encrypted connection to MUX");
        // The key text is made once for each session and kept, so an open that is tried again
        // sends the same key.
        if (!MakeSessionKey() || !MakeEncryptedKeyText(keyText))
        {
            MUX_ERROR("MuxBiConnection: Error, could not make the session key");
            ClearSessionKey();
            keyText = String();
            return;
        }
    }
    else
    {
        MUX_INFO("MuxBiConnection: Opening connection to MUX");
    }
    // Reset before MakeTransfer, which copies both counters. The packets of each session are
    // numbered from 0.
    sentCounter = 0;
    receivedCounter = 0;
    Transfer* transfer = MakeTransfer(KindOpen);
    AddTransfer(transfer);
    StartTransfer(transfer);
    SetState(StateOpening, "MuxBiConnection: State: OPENING");
}

// Only asks the server to close. The state becomes closed, and the listener hears of it, when a
// "close" answer reaches HandleAnswer. While the session is still opening or already closing,
// nothing is sent.
void MuxBiConnection::Close()
{
    MUX_INFO("MuxBiConnection: Closing connection to MUX");
    if (state == StateOpen || state == StateBadConnection)
    {
        Transfer* transfer = MakeTransfer(KindClose);
        AddTransfer(transfer);
        StartTransfer(transfer);
        SetState(StateClosing, "MuxBiConnection: State: CLOSING");
    }
    else if (state == StateClosed)
    {
        MUX_DEBUG("MuxBiConnection: Connection already closed");
    }
    else
    {
        MUX_DEBUG("MuxBiConnection: Got close in wrong state");
    }
}

// Ends the session at once without asking the server. The state is closed before the listener is
// told, so it finds the session ended when it looks.
void MuxBiConnection::Destroy()
{
    DeleteTransfers();
    SetState(StateClosed, "MuxBiConnection: State: CLOSED");
    if (listener)
        listener->OnConnectionClosed();
}

void MuxBiConnection::Retry()
{
    if (state != StateBadConnection)
        return;
    MUX_INFO("MuxBiConnection: Retry");
    // Every transfer left without an exchange is tried again: the one that
    // gave up and those that failed after it.
    int count = 0;
    bool restarted = false;
    bool restartedOpen = false;
    for (std::size_t i = 0; i < transfers.size(); ++i)
    {
        Transfer* transfer = transfers[i];
        if (!transfer)
            continue;
        ++count;
        if (transfer->exchange)
            continue;
        // Gives the transfer its full number of tries again.
        transfer->retries = 0;
        StartTransfer(transfer);
        restarted = true;
        restartedOpen = restartedOpen || transfer->kind == KindOpen;
    }
    // With nothing to restart the state stays bad. A restarted open must wait for its "open"
    // answer, while other transfers go on under the connection id they had, so the session counts
    // as open again.
    if (restarted)
    {
        if (restartedOpen)
            SetState(StateOpening, "MuxBiConnection: State: OPENING");
        else
            SetState(StateOpen, "MuxBiConnection: State: OPEN");
    }
    MUX_INFO("MuxBiConnection: Queue lengh is %i", count);
}

// --------------------------------------------------------------- transfers

MuxBiConnection::Transfer* MuxBiConnection::MakeTransfer(int kind)
{
    Transfer* transfer = new Transfer;
    transfer->kind = kind;
    // Both numbers are fixed here and survive a restart, so a packet that is tried again keeps its
    // place in the order and its input to the encryption. SendNext raises sentCounter only
    // afterwards: at 3 this packet becomes 3 and the next one 4.
    transfer->packetNumber = sentCounter;
    transfer->receivedCount = receivedCounter;
    lastBatch = false;
    return transfer;
}

// Takes the first empty slot, so a newer transfer may stand before an older one. The position says
// nothing about the order of sending.
void MuxBiConnection::AddTransfer(Transfer* transfer)
{
    for (Transfer*& slot : transfers)
    {
        if (!slot)
        {
            slot = transfer;
            return;
        }
    }
    transfers.push_back(transfer);
}

bool MuxBiConnection::MakeData(String& out, const Transfer& transfer)
{
    out = String();
    const ByteArray* bytes = &transfer.payload;
    ByteArray cipher;
    if (encrypted)
    {
        // The packet number enters the encryption and also stands in the command, so both must
        // come from the same transfer.
        if (MuxFrame::EncryptPayload(sessionKey, static_cast<std::uint32_t>(transfer.packetNumber), transfer.payload,
                                     cipher) != 0)
        {
            MUX_ERROR("MuxBiConnection: Error, packet %i could not be encrypted", transfer.packetNumber);
            return false;
        }
        bytes = &cipher;
    }
    if (bytes->GetQuantity() == 0)
        return true;
    // "abc1" goes out as it stands, while "a=1" is coded behind a '*', because '=' is neither a
    // letter nor a digit.
    if (LettersAndDigits(*bytes))
    {
        MUX_INFO("MuxBiConnection: sending data as plaintext");
        out = String(bytes->GetQuantity(), reinterpret_cast<const char*>(bytes->GetArray()));
    }
    else
    {
        MUX_INFO("MuxBiConnection: sending data 6bit encoded");
        out = "*";
        SixBitEncode(out, *bytes, 0, bytes->GetQuantity());
    }
    return true;
}

void MuxBiConnection::StartTransfer(Transfer* transfer)
{
    // 0 means that the clock has not started: the next Update sets it, so a restarted transfer
    // gets the whole timeout again.
    transfer->startTime = 0.0;
    // Raised at each start, restarts included, so two receive commands with the same counts still
    // differ in their last number.
    ++transferCounter;

    const String id = connectionIdText;
    String command;
    String data;
    switch (transfer->kind)
    {
    case KindOpen:
        command = encrypted ? String("cryptoopen&") + Decimal(index) + "&" + Decimal(MakeOpenNumber()) + "&*" + keyText
                            : String("open&") + Decimal(index) + "&" + Decimal(MakeOpenNumber());
        MUX_INFO("MuxBiConnection: new transfer: Open");
        break;
    case KindSend:
        // With connection id 7 and packet 3 the command is "send&7&3&", and the data follows
        // directly.
        command = String("send&") + id + "&" + Decimal(transfer->packetNumber) + "&";
        MakeData(data, *transfer);
        ++openSends;
        MUX_INFO("MuxBiConnection: new transfer: Send: %s", command.GetText());
        break;
    case KindSendReceive:
        // With connection id 7, 5 packets received, packet 3 and start number 12 this gives
        // "sr&7&5&3&1&12&", followed by the data.
        command = String("sr&") + id + "&" + Decimal(transfer->receivedCount) + "&" + Decimal(transfer->packetNumber) +
                  "&1&" + Decimal(transferCounter) + "&";
        MakeData(data, *transfer);
        ++openSends;
        // Counted at the start, so that the check at the end of the same Update sees a receive
        // running and does not add a second one.
        ++openReceives;
        MUX_INFO("MuxBiConnection: new transfer: Send/Recieve: %s", command.GetText());
        break;
    case KindReceive:
        command = String("receive&") + id + "&" + Decimal(transfer->receivedCount) + "&1&" + Decimal(transferCounter);
        ++openReceives;
        MUX_INFO("MuxBiConnection: new transfer: Recieve");
        break;
    default:
        command = String("close&") + id;
        MUX_INFO("MuxBiConnection: new transfer: Close");
        break;
    }
    MUX_INFO("MuxBiConnection: resCmd: %s, muxCmd: %s", path.GetText(), command.GetText());
    MUX_INFO("MuxBiConnection: open Connections, send: %i, recv: %i", openSends, openReceives);
    // Without a pool the transfer keeps its null exchange, and Update passes over it.
    if (!pool)
        return;
    const String body = command + data;
    transfer->exchange = new HTTPMuxTransfer(path.GetText(), body.GetText(), *pool);
}

// A send that gave up or was refused has no exchange but still counts, so no later packet
// overtakes it before Retry.
bool MuxBiConnection::SendOutstanding() const
{
    for (const Transfer* transfer : transfers)
    {
        if (transfer && (transfer->kind == KindSend || transfer->kind == KindSendReceive))
            return true;
    }
    return false;
}

void MuxBiConnection::SendNext()
{
    if (batchQueue.empty() && rawQueue.empty())
        return;
    // The server takes packets in their order only: the next goes once the
    // one before was answered.
    if (SendOutstanding())
        return;
    // When no receive is running, the packet brings one along in the same exchange; otherwise a
    // plain send is enough.
    Transfer* transfer = MakeTransfer(openReceives == 0 ? KindSendReceive : KindSend);
    if (!batchQueue.empty())
    {
        transfer->payload = batchQueue.front();
        transfer->fromBatch = true;
        batchQueue.pop_front();
    }
    else
    {
        transfer->payload = rawQueue.front();
        rawQueue.pop_front();
    }
    AddTransfer(transfer);
    ++sentCounter;
    // Set after MakeTransfer, which clears it.
    lastBatch = transfer->fromBatch;
    StartTransfer(transfer);
}

void MuxBiConnection::PollReceive()
{
    if (host.GetLength() == 0 || port <= 0 || path.GetLength() == 0)
        return;
    Transfer* transfer = MakeTransfer(KindReceive);
    AddTransfer(transfer);
    StartTransfer(transfer);
}

void MuxBiConnection::DeleteTransfers()
{
    MUX_INFO("MuxBiConnection: Destroying connection to MUX");
    const int queued = static_cast<int>(batchQueue.size());
    batchQueue.clear();
    const int ended = EndAllTransfers();
    MUX_INFO("MuxBiConnection: Deleted %i transfers, %i queued packets", ended, queued);
}

int MuxBiConnection::EndAllTransfers()
{
    int ended = 0;
    for (Transfer*& transfer : transfers)
    {
        if (!transfer)
            continue;
        // Only transfers with a running exchange enter the count; those waiting for a retry are
        // deleted without being counted.
        if (transfer->exchange)
        {
            delete transfer->exchange;
            ++ended;
        }
        delete transfer;
        transfer = nullptr;
    }
    transfers.clear();
    lastBatch = false;
    // Update and HandleAnswer may be further up the call stack with pointers to the transfers just
    // deleted. They compare this number with the one they started with and stop when it differs.
    ++generation;
    return ended;
}

// ------------------------------------------------------------------ update

void MuxBiConnection::Update(double time)
{
    // Counted anew in each pass from the exchanges that are still running; StartTransfer adds the
    // ones started during it.
    openReceives = 0;
    openSends = 0;
    const int startGeneration = generation;
    for (std::size_t i = 0; i < transfers.size() && generation == startGeneration; ++i)
    {
        Transfer* transfer = transfers[i];
        // A transfer without an exchange has given up or failed in a bad session, and waits for
        // Retry.
        if (!transfer || !transfer->exchange)
            continue;
        if (transfer->startTime == 0.0)
            transfer->startTime = time;
        HTTPMuxTransfer* exchange = transfer->exchange;
        const bool done = exchange->Update();
        const double elapsed = time - transfer->startTime;
        if (!done && elapsed <= TransferTimeout)
        {
            if (transfer->kind == KindReceive || transfer->kind == KindSendReceive)
                ++openReceives;
            if (transfer->kind == KindSend || transfer->kind == KindSendReceive)
                ++openSends;
            continue;
        }

        const char* failure = nullptr;
        // Tested before the answer is looked at: an exchange that finishes only after the limit
        // counts as failed, and its answer is not read.
        if (elapsed > TransferTimeout)
            failure = "MuxBiConnection: Transfer timeout";
        else if (exchange->IsOffline())
            failure = "MuxBiConnection: Transfer failed, offline";
        else if (exchange->GetData())
        {
            MUX_INFO("MuxBiConnection: Recieved valid server response");
            // Never past the bytes that came, whatever the header announced.
            int length = exchange->GetDataSize();
            if (length > exchange->GetBodyBytes())
                length = exchange->GetBodyBytes();
            // Copied, because a listener that ends the session while the answer is being read
            // deletes the exchange that holds the bytes.
            const std::string body(exchange->GetData(), static_cast<std::size_t>(length));
            // The exchange stays attached to its transfer during the call, so that EndAllTransfers
            // can delete both. After such an end neither may be touched here, and the loop is left
            // at once.
            if (!HandleAnswer(body.data(), static_cast<int>(body.size())) || generation != startGeneration)
                break;
            delete exchange;
            if (lastAnswer == MuxBiAnswer::WrongSorted &&
                (transfer->kind == KindSend || transfer->kind == KindSendReceive))
            {
                // The server misses a packet before this one, which it can
                // no longer get: the session is bad. The refused packet stays,
                // to go again in its place when the owner retries.
                transfer->exchange = nullptr;
                transfer->retries = MaxRetries;
                MUX_ERROR("MuxBiConnection: packet %i refused as out of order, giving up", transfer->packetNumber);
                const bool wasBad = state == StateBadConnection;
                SetState(StateBadConnection, "MuxBiConnection: State: BADCONNECTION");
                if (listener && !wasBad)
                    listener->OnBadConnection();
                if (generation != startGeneration)
                    break;
                continue;
            }
            delete transfer;
            transfers[i] = nullptr;
            continue;
        }
        else
            failure = "MuxBiConnection: Transfer failed, got no data";

        MUX_ERROR("%s", failure);
        delete exchange;
        transfer->exchange = nullptr;
        // A route gets one first try and MaxRetries more. If MaxRetries were 3, the first three
        // failures would restart the transfer and the fourth would switch off the proxy or,
        // without one, give up.
        if (transfer->retries < MaxRetries)
        {
            ++transfer->retries;
            MUX_INFO("MuxBiConnection: increasing retry count");
        }
        else if (useProxy)
        {
            MUX_INFO("MuxBiConnection: switching off proxy");
            // Holds for the whole transport, not just this transfer: exchanges started later go
            // without the proxy too, until the proxy is set again.
            useProxy = false;
            if (pool)
                pool->SetUseProxy(false);
            transfer->retries = 0;
        }
        else
        {
            MUX_ERROR("MuxBiConnection: bad connection, giving up");
            // The listener hears of the session going bad once, however
            // many exchanges give up with it.
            const bool wasBad = state == StateBadConnection;
            SetState(StateBadConnection, "MuxBiConnection: State: BADCONNECTION");
            if (listener && !wasBad)
                listener->OnBadConnection();
            if (generation != startGeneration)
                break;
        }
        // In a bad session nothing restarts by itself, even with tries left. The transfer keeps
        // its payload and number for Retry.
        if (state != StateBadConnection)
        {
            MUX_DEBUG("MuxBiConnection: resending last request");
            StartTransfer(transfer);
        }
    }

    // Sending comes before polling: a packet that goes out as send and receive raises
    // openReceives, and no separate receive is needed in this pass.
    if (state == StateOpen)
        SendNext();
    // The polling goes on while closing, so that a "close" from the server can still arrive
    // through a receive.
    if ((state == StateOpen || state == StateClosing) && openReceives == 0)
        PollReceive();
}

// ----------------------------------------------------------------- answers

bool MuxBiConnection::HandleAnswer(const char* body, int length)
{
    // The result is false when the session's transfers were deleted on the way, the one being
    // answered included; the caller must then leave them alone.
    MuxBiAnswer answer;
    answer.Parse(body, length);
    // Kept for Update, which has to tell a refused packet from an accepted one after this call.
    lastAnswer = answer.GetKind();
    const int startGeneration = generation;
    switch (answer.GetKind())
    {
    case MuxBiAnswer::Empty:
        MUX_INFO("MuxBiConnection: empty");
        MUX_INFO("MuxBiConnection: Ok");
        break;
    case MuxBiAnswer::Ok:
        MUX_INFO("MuxBiConnection: Ok");
        break;
    case MuxBiAnswer::Data:
        MUX_INFO("MuxBiConnection: recieved DATA");
        if (answer.IsEmptyPacket())
        {
            MUX_INFO("MuxBiConnection: empty packet >DATA00<");
            if (answer.HasNonZeroEmptyLength())
                MUX_ERROR("MuxBiConnection: ERROR: length field is not 0");
            // Counted although nothing is delivered, so that the count named by the next receive
            // includes it.
            ++receivedCounter;
            break;
        }
        if (answer.GetPackets().empty() && answer.GetOverrunOffset() < 0)
            MUX_INFO("MuxBiConnection: no packet >DATA<");
        for (const MuxBiAnswer::Packet& packet : answer.GetPackets())
        {
            Deliver(body, length, packet.offset, packet.length);
            // The listener may have ended the session while it handled this packet; the remaining
            // packets belong to that session and are not delivered.
            if (generation != startGeneration)
                return false;
        }
        if (answer.GetOverrunOffset() >= 0)
            MUX_ERROR("MuxBiConnection: ERROR: packet at byte %i runs past the end of the answer (length %i of %i "
                      "bytes), dropped",
                      answer.GetOverrunOffset(), answer.GetOverrunLength(), length);
        break;
    case MuxBiAnswer::Open:
        MUX_INFO("MuxBiConnection: Connection to MUX was opened");
        // Later commands repeat this text as it came; the number below is only derived from it.
        connectionIdText = String(answer.GetConnectionId().c_str());
        connectionId = std::atoi(connectionIdText.GetText());
        MUX_INFO("MuxBiConnection: mux connection id: %s", connectionIdText.GetText());
        // Set before the listener is called, so that it already finds the session open.
        SetState(StateOpen, "MuxBiConnection: State: OPEN");
        if (listener)
            listener->OnOpened();
        break;
    case MuxBiAnswer::Close:
    {
        MUX_INFO("MuxBiConnection: Connection to MUX was closed");
        const int queued = static_cast<int>(batchQueue.size());
        // Cleared before the listener is told, so a batch it queues during the call is not thrown
        // away with the old ones.
        batchQueue.clear();
        const int ended = EndAllTransfers();
        MUX_INFO("MuxBiConnection: Deleted %i transfers, %i queued packets", ended, queued);
        SetState(StateClosed, "MuxBiConnection: State: CLOSED");
        if (listener)
            listener->OnConnectionClosed();
        // The transfer that brought this answer was deleted above as well, so Update must not go
        // on with it.
        return false;
    }
    case MuxBiAnswer::WrongSorted:
        MUX_ERROR("MuxBiConnection: wrong packet order");
        break;
    case MuxBiAnswer::TooLong:
        // The packet is not sent again: Update deletes its transfer like any answered one, and the
        // next packet may follow.
        MUX_ERROR("MuxBiConnection: packet was too long");
        break;
    default:
    {
        MUX_ERROR("MuxBiConnection: Unknown response");
        const std::string shown(body, static_cast<std::size_t>(length < ShownAnswer ? length : ShownAnswer));
        MUX_INFO("%s", shown.c_str());
        break;
    }
    }
    return generation == startGeneration;
}

void MuxBiConnection::Deliver(const char* body, int length, int offset, int size)
{
    if (offset < 0 || size < 0 || offset + size > length)
        return;
    ByteArray payload(size + 1, 1);
    payload.SetQuantity(size);
    if (size > 0)
        std::memcpy(payload.GetArray(), body + offset, static_cast<std::size_t>(size));
    // Taken before the counter rises: the third packet of a session is decrypted with number 2.
    const int number = receivedCounter;
    // Counted whatever its content, so that the counters and the IVs of both
    // sides stay in step.
    ++receivedCounter;
    if (encrypted)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(sessionKey, static_cast<std::uint32_t>(number), payload, plain) != 0)
        {
            MUX_ERROR("MuxBiConnection: Error, data packet %i could not be decrypted, dropped", number);
            return;
        }
        payload = plain;
    }
    // The text is converted only when the category accepts the line.
    if (NetworkLogCategory.Accepts(2))
    {
        std::u16string text;
        Utf8ToWide(text, std::string_view(reinterpret_cast<const char*>(payload.GetArray()),
                                          static_cast<std::size_t>(payload.GetQuantity())));
        Log::CategoryInfoW(NetworkLogCategory, u"MuxBiConnection: recieved %i bytes data: %s", payload.GetQuantity(),
                           text.c_str());
    }
    // The last step, since the listener may end the session here; HandleAnswer checks the
    // generation after the return.
    if (listener)
        listener->OnServerData(payload);
}

} // namespace Fm3
