/*
 * Carries one request at a time to the server and brings its reply back, driven by repeated calls
 * of Update. Send stores a job and starts a transfer; Update then polls that transfer, decodes its
 * data into the request, starts another try or gives up. The job pointer marks a request as
 * pending for its whole life, while the transfer pointer is replaced at each try and may be null
 * even though a job is pending. A finished job goes to the running system as an event and is
 * deleted right afterwards.
 */
#include "engine/network/server/NetworkClient.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/http/ProxySettings.h"
#include "engine/network/server/BatchFormat.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

namespace
{

// Tries per route: through the proxy, then directly.
constexpr int LastRetry = 3;

NetworkClientInterface* CreateNetworkClient()
{
    return new NetworkClient();
}

// The comma expression runs the registration while static objects are initialised and leaves true
// as the value of the constant.
const bool clientCreatorRegistered = (NetworkClientInterface::RegisterCreator(&CreateNetworkClient), true);

// The parameters whose values are the login digests the server accepts.
bool IsSecretParameter(std::string_view name)
{
    return name == "password" || name == "passwordlegacy" || name == "pass";
}

} // namespace

// Port 0 and the empty host and path keep StartTransfer from opening a transfer until SetServer
// has filled them.
NetworkClient::NetworkClient()
    : mpJob(nullptr), mpTransfer(nullptr), retryCount(0), proxyPort(0), proxyEnabled(false), serverPort(0)
{
}

NetworkClient::~NetworkClient()
{
    delete mpTransfer;
    delete mpJob;
}

void NetworkClient::SetServer(const String& host, int port, const String& path)
{
    // Every try reads these fields afresh, so a change in between would send the retries of one
    // request to another server.
    if (mpJob || mpTransfer)
        return;
    serverHost = host;
    serverPort = port;
    serverPath = path;
}

void NetworkClient::DetectProxy()
{
    if (mpJob || mpTransfer)
        return;
    proxyEnabled = ReadProxySettings(proxyHost, proxyPort);
}

NetworkEvent* NetworkClient::Send(NetworkRequest* request, Mode* targetMode, ModeState* targetState)
{
    // Without this the old job and transfer would leak, since both pointers are overwritten below.
    if (mpJob || mpTransfer)
        Cancel();
    retryCount = 0;
    StartTransfer(request);
    mpJob = new NetworkEvent(nullptr, targetMode, targetState);
    mpJob->mpRequest = request;
    return mpJob;
}

void NetworkClient::Cancel()
{
    Log::CategoryDebug(NetworkLogCategory, "Cancel");
    delete mpJob;
    mpJob = nullptr;
    delete mpTransfer;
    mpTransfer = nullptr;
}

// Builds the body anew for each try. Without a complete server address it leaves mpTransfer null,
// which Update counts as a failed try, so such a request still ends in a delivery with
// StatusGivenUp.
void NetworkClient::StartTransfer(NetworkRequest* request)
{
    if (serverHost.GetLength() == 0 || serverPath.GetLength() == 0 || serverPort == 0)
        return;
    String body;
    EncodeRequest(request, body);
    // The masked copy is built only when the log level calls for it.
    if (NetworkLogCategory.GetLevel() >= 3)
    {
        const std::string shown =
            MaskSecrets(std::string_view(body.GetText(), static_cast<std::size_t>(body.GetLength())));
        Log::CategoryDebug(NetworkLogCategory,
                           "NewTransfer, server=%s, port=%i, path=%s, proxy=%s, proxyport=%i, retry=%i: %s",
                           serverHost.GetText(), serverPort, serverPath.GetText(),
                           proxyEnabled ? proxyHost.GetText() : "none", proxyPort, retryCount, shown.c_str());
    }
    mpTransfer = new HTTPTransfer(serverHost.GetText(), serverPort, serverPath.GetText(), body.GetText(),
                                  proxyEnabled ? proxyHost.GetText() : "", proxyEnabled ? proxyPort : 0);
}

// Does at most one step per call: wait, deliver an answer, or start the next try. A reply that
// arrives but cannot be decoded is delivered with StatusFormatError and is not retried.
void NetworkClient::Update()
{
    if (!mpJob)
        return;
    if (mpTransfer && !mpTransfer->Update())
        return;

    const char* failure = nullptr;
    const char* data = nullptr;
    // The null check has to come first, because the other two branches call into the transfer.
    if (!mpTransfer)
        failure = "Transfer failed, no transfer";
    else if (mpTransfer->IsOffline())
        failure = "Transfer failed, offline";
    else if ((data = mpTransfer->GetData()) == nullptr)
        failure = "Transfer failed, got no data";

    NetworkRequest* request = mpJob->mpRequest;
    if (!failure)
    {
        std::u16string reply;
        if (Utf8ToWide(reply, data))
        {
            Log::CategoryDebug(NetworkLogCategory, "Got response: %s", data);
            DecodeResponse(request, reply);
        }
        else
        {
            Log::CategoryDebug(NetworkLogCategory, "Could not decode response as UTF-16");
            request->SetStatus(NetworkRequest::StatusFormatError);
        }
        // Deleted only now, after the last use of data, which was obtained from this transfer.
        delete mpTransfer;
        mpTransfer = nullptr;
        // Nothing may touch the members after this call, as the receiver may already have started
        // a new request on this client.
        Deliver();
        return;
    }

    Log::CategoryDebug(NetworkLogCategory, "%s", failure);
    delete mpTransfer;
    mpTransfer = nullptr;
    // With LastRetry 3 the first try runs at count 0 and the retries at 1, 2 and 3; the fourth
    // failure falls through to the branches below.
    if (retryCount < LastRetry)
    {
        ++retryCount;
    }
    else if (proxyEnabled)
    {
        // Straight to the server from now on, for the rest of the run.
        proxyEnabled = false;
        // Gives the direct route its own four tries, so a request that starts with the proxy
        // enabled fails eight times before it is given up.
        retryCount = 0;
    }
    else
    {
        Log::CategoryDebug(NetworkLogCategory, "give up");
        request->SetStatus(NetworkRequest::StatusGivenUp);
        Deliver();
        return;
    }
    StartTransfer(request);
}

void NetworkClient::EncodeRequest(const NetworkRequest* request, String& body)
{
    EncodeBatch(request, body);
}

void NetworkClient::DecodeResponse(NetworkRequest* request, std::u16string_view reply)
{
    DecodeBatchReply(request, reply);
}

void NetworkClient::Deliver()
{
    // Off the client first: the receiver may send its next request from
    // inside its handler.
    NetworkEvent* job = mpJob;
    mpJob = nullptr;
    // The event lives only until this call returns, so a receiver must not keep the pointer.
    DeliverEvent(job);
    delete job;
}

// Without a current system the event is dropped, and Deliver still deletes the job.
void NetworkClient::DeliverEvent(Event* event)
{
    if (System* system = System::Current())
        system->PostEvent(event);
}

// Copies the body pair by pair and replaces only secret values, so
// "command=authorize&password=ab&x=1" becomes "command=authorize&password=***&x=1". A piece
// without '=', such as the digest line, is copied unchanged.
std::string NetworkClient::MaskSecrets(std::string_view body)
{
    // Names and values never hold '&', '=' or a line feed unescaped, so the
    // pairs can be found by their separators.
    std::string shown;
    shown.reserve(body.size());
    std::size_t start = 0;
    while (start <= body.size())
    {
        std::size_t end = body.find_first_of("&\n", start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && IsSecretParameter(pair.substr(0, equals)))
        {
            shown.append(pair.substr(0, equals + 1));
            shown += "***";
        }
        else
        {
            shown.append(pair);
        }
        if (end == body.size())
            break;
        // Puts back the separator that was found, '&' or line feed, so the log keeps the line
        // structure of the body.
        shown += body[end];
        start = end + 1;
    }
    return shown;
}

} // namespace Fm3
