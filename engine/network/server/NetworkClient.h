#pragma once

#include "engine/foundation/core/String.h"
#include "engine/runtime/services/NetworkClientInterface.h"

#include <string>
#include <string_view>

namespace Fm3
{

class Event;
class HTTPTransfer;
class Mode;
class ModeState;
class NetworkEvent;
class NetworkRequest;

// The system's request channel to the game server: sends one batch at a time
// as an HTTP POST, tries it four times through the proxy (when one is
// enabled) and four times directly, decodes the reply into the request and
// hands the request as a network event to the application. A new send
// replaces a pending one, which is then never delivered.
class NetworkClient : public NetworkClientInterface
{
public:
    NetworkClient();
    // Deletes a pending job without delivering it.
    ~NetworkClient() override;

    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Ignored while a request is under way.
    void SetServer(const String& host, int port, const String& path);
    const String& GetServerHost() const { return serverHost; }
    int GetServerPort() const { return serverPort; }
    const String& GetServerPath() const { return serverPath; }
    // Reads the system's proxy settings; ignored while a request is under way.
    void DetectProxy() override;
    // Starts the request (not owned: it must live until it is delivered or
    // replaced) and answers the job that will be delivered.
    NetworkEvent* Send(NetworkRequest* request, Mode* targetMode, ModeState* targetState);
    // Drops the pending request without delivering it.
    void Cancel();
    // Finishes, retries or gives up the pending request.
    void Update() override;

    bool IsProxyEnabled() const { return proxyEnabled; }
    bool IsBusy() const { return mpJob != nullptr; }

    // The request's body: one line per command, a line feed and the keyed
    // digest of the command lines in hexadecimal. A null request gives "".
    static void EncodeRequest(const NetworkRequest* request, String& body);
    // Reads the server's reply into the request's answer columns and sets its
    // status, error code and failed index.
    static void DecodeResponse(NetworkRequest* request, std::u16string_view reply);
    // The body as the log shows it: the values of the login digests masked.
    static std::string MaskSecrets(std::string_view body);
    // Hands an event synchronously to the running application.
    static void DeliverEvent(Event* event);

private:
    void StartTransfer(NetworkRequest* request);
    // Takes the job off the client, delivers it and deletes it.
    void Deliver();

    NetworkEvent* mpJob;
    HTTPTransfer* mpTransfer;
    int retryCount;
    String proxyHost;
    int proxyPort;
    bool proxyEnabled;
    String serverHost;
    int serverPort;
    String serverPath;
};

} // namespace Fm3
