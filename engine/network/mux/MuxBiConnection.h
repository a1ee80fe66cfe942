#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/String.h"
#include "engine/network/mux/MuxBiAnswer.h"
#include "engine/network/mux/MuxConnection.h"

#include <deque>
#include <vector>

namespace Fm3
{

class HTTPMuxConnectionPool;
class HTTPMuxTransfer;

// The multiplexer transport over HTTP, for when TCP cannot be opened: every
// exchange with the server is one POST to "/mux" whose body is a short
// command ("open&", "cryptoopen&", "send&", "sr&", "receive&", "close&"),
// answered with a keyword and, for data, length-prefixed packets. While the
// session is open one receiving exchange is always outstanding; each packet
// goes out in an exchange of its own, in the order queued: the next starts
// once the one before was answered. A packet the server refuses as out of
// order makes the session bad (Retry sends it again). An exchange may
// take 40 s and is tried four times, and four more without the proxy when one
// was in use, before the session counts as bad. The data packets and their
// triple DES are those of the TCP transport. Polled on the main thread; the
// exchanges run on the workers of the HTTP carrier.
class MuxBiConnection : public MuxConnection
{
public:
    enum Kind
    {
        KindSend = 0,
        KindSendReceive = 1,
        KindReceive = 2,
        KindOpen = 3,
        KindClose = 4,
    };

    static constexpr double TransferTimeout = SilentServerSeconds;
    static constexpr int MaxRetries = 3;

    MuxBiConnection();
    // Closes (the close exchange is dropped at once) and ends every exchange
    // and pooled connection.
    ~MuxBiConnection() override;

    // Queues one raw data packet.
    bool Send(const ByteArray& bytes) override;
    // Encodes the batch now and queues its bytes (QueueBatch); the batch
    // itself is not kept, so a temporary one may go at once.
    bool SendRequest(MmxBatchRequest* batch) override;
    // Queues the bytes of an encoded batch; batches go out before raw
    // packets. The bytes are kept until the exchange that carries them has
    // ended, whatever happens to the batch meanwhile.
    bool QueueBatch(const ByteArray& encodedBatch);
    void Retry() override;
    void Update(double time) override;
    // Reads the system's proxy settings for the exchanges.
    void SetServer(const String& host, int port, int index) override;
    void Open(bool encrypted) override;
    void Close() override;
    void Destroy() override;
    // As SetServer, with the given proxy (an empty host for none).
    virtual void SetServerWithProxy(const String& host, int port, int index, const String& proxyHost,
                                    int proxyPort);

    // Handles the body of one answer of the server as if an exchange had
    // brought it; false when the answer closed the session and ended every
    // transfer.
    bool HandleAnswer(const char* body, int length);

    const String& GetConnectionIdText() const { return connectionIdText; }
    bool GetUseProxy() const { return useProxy; }
    int GetTransferCounter() const { return transferCounter; }
    int GetOpenReceives() const { return openReceives; }
    int GetOpenSends() const { return openSends; }
    // Transfers in the list, with or without a running exchange.
    int GetTransferCount() const;
    // The retry count of the transfer in the list's n-th slot that is used,
    // -1 when there is none.
    int GetRetryCount(int n) const;
    HTTPMuxConnectionPool* GetPool() const { return pool; }

private:
    struct Transfer
    {
        HTTPMuxTransfer* exchange = nullptr;
        // The bytes of a send, plain; encrypted each time it is started.
        ByteArray payload;
        bool fromBatch = false;
        int packetNumber = 0;
        int receivedCount = 0;
        int kind = KindReceive;
        int retries = 0;
        double startTime = 0.0;
    };

    Transfer* MakeTransfer(int kind);
    // Puts the transfer into the first empty slot, else at the end.
    void AddTransfer(Transfer* transfer);
    void StartTransfer(Transfer* transfer);
    // Whether a send (or send and receive) is in the list, running or
    // waiting to be tried again.
    bool SendOutstanding() const;
    void SendNext();
    void PollReceive();
    void SetDefaultProxy();
    void DeleteTransfers();
    // Ends every transfer; the count of those that had an exchange.
    int EndAllTransfers();
    void MakePool();
    // The D of a send: plain text or "*" and the six-bit text.
    bool MakeData(String& out, const Transfer& transfer);
    void Deliver(const char* body, int length, int offset, int size);
    void SetState(int value, const char* line);

    std::vector<Transfer*> transfers;
    HTTPMuxConnectionPool* pool = nullptr;
    std::deque<ByteArray> batchQueue;
    std::deque<ByteArray> rawQueue;
    // Whether the most recently made transfer carried a batch.
    bool lastBatch = false;
    // The kind of the answer handled last.
    int lastAnswer = MuxBiAnswer::Empty;
    int openReceives = 0;
    int openSends = 0;
    int transferCounter = 0;
    String connectionIdText;
    // K of the open command, made by an encrypted Open.
    String keyText;
    bool useProxy = false;
    String proxyHost;
    int proxyPort = 0;
    String path = "/mux";
    // Changes whenever every transfer is ended, so that an update that
    // called out can tell its transfers are gone.
    int generation = 0;
};

} // namespace Fm3
