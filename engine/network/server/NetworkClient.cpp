#include "engine/network/server/NetworkClient.h"

#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/http/ProxySettings.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ParameterEscaping.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/runtime/system/System.h"

#include <cstdlib>
#include <vector>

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

const bool registered = (NetworkClientInterface::RegisterCreator(&CreateNetworkClient), true);

// The parameters whose values are the login digests the server accepts.
bool IsSecretParameter(std::string_view name)
{
    return name == "password" || name == "passwordlegacy" || name == "pass";
}

// The decimal value of the leading number (C atoi rules).
int LeadingInt(std::u16string_view text)
{
    std::string ascii;
    WideToAscii(ascii, text);
    return std::atoi(ascii.c_str());
}

// Every piece, empty ones included; an empty text is one empty piece.
void SplitWide(std::u16string_view text, char16_t separator, std::vector<std::u16string_view>& pieces)
{
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        if (end == std::u16string_view::npos)
        {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void FormatError(NetworkRequest* request, const char* message)
{
    Log::CategoryError(NetworkLogCategory, "%s", message);
    request->SetStatus(NetworkRequest::StatusFormatError);
}

} // namespace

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

void NetworkClient::StartTransfer(NetworkRequest* request)
{
    if (serverHost.GetLength() == 0 || serverPath.GetLength() == 0 || serverPort == 0)
        return;
    String body;
    EncodeRequest(request, body);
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

void NetworkClient::Update()
{
    if (!mpJob)
        return;
    if (mpTransfer && !mpTransfer->Update())
        return;

    const char* failure = nullptr;
    const char* data = nullptr;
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
        delete mpTransfer;
        mpTransfer = nullptr;
        Deliver();
        return;
    }

    Log::CategoryDebug(NetworkLogCategory, "%s", failure);
    delete mpTransfer;
    mpTransfer = nullptr;
    if (retryCount < LastRetry)
    {
        ++retryCount;
    }
    else if (proxyEnabled)
    {
        // Straight to the server from now on, for the rest of the run.
        proxyEnabled = false;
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

void NetworkClient::Deliver()
{
    // Off the client first: the receiver may send its next request from
    // inside its handler.
    NetworkEvent* job = mpJob;
    mpJob = nullptr;
    DeliverEvent(job);
    delete job;
}

void NetworkClient::DeliverEvent(Event* event)
{
    if (System* system = System::Current())
        system->PostEvent(event);
}

void NetworkClient::EncodeRequest(const NetworkRequest* request, String& body)
{
    body = String();
    if (!request)
        return;
    // Built in growing buffers: String appends copy the whole text.
    std::string text;
    std::string digestInput;
    for (int i = 0; i < request->GetCommandQuantity(); ++i)
    {
        const NetworkCommand& command = request->GetCommand(i);
        if (i > 0)
            text += '\n';
        const std::size_t commandStart = text.size();
        text += "command=";
        text += EscapeStringParameter(command.GetName()).GetText();
        for (int p = 0; p < command.GetParameterQuantity(); ++p)
        {
            text += '&';
            const String name = EscapeStringParameter(command.GetParameterName(p));
            text.append(name.GetText(), static_cast<std::size_t>(name.GetLength()));
            text += '=';
            const String value = EscapeParameter(command.GetParameterValue(p));
            text.append(value.GetText(), static_cast<std::size_t>(value.GetLength()));
        }
        digestInput.append(text, commandStart, std::string::npos);
    }
    unsigned char digest[16];
    ComputeKeyedMd5(digest, digestInput.data(), digestInput.size());
    static const char digits[] = "0123456789abcdef";
    text += '\n';
    for (unsigned char byte : digest)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    body = String(static_cast<int>(text.size()), text.data());
}

void NetworkClient::DecodeResponse(NetworkRequest* request, std::u16string_view reply)
{
    if (!request)
        return;
    const int commandCount = request->GetCommandQuantity();
    for (int k = 0; k < commandCount; ++k)
        request->GetCommand(k).SetColumns(Array<std::u16string>());

    std::vector<std::u16string_view> lines;
    SplitWide(reply, u'\n', lines);
    if (static_cast<int>(lines.size()) > commandCount + 1)
    {
        FormatError(request, "Got more response lines than commands sent");
        return;
    }

    for (int k = 0; k < commandCount; ++k)
    {
        NetworkCommand& command = request->GetCommand(k);
        std::vector<std::u16string_view> columns;
        SplitWide(lines[k < static_cast<int>(lines.size()) ? k : static_cast<int>(lines.size()) - 1], u';', columns);
        if (static_cast<int>(columns.size()) < 2)
        {
            FormatError(request, "Not enough columns in server response");
            return;
        }
        String name;
        if (!WideToAsciiString(name, columns[0]))
        {
            FormatError(request, "Could not decode response column 0 as ASCII");
            return;
        }
        if (name != command.GetName())
        {
            FormatError(request, "Response command name and request command name do not match");
            return;
        }
        for (int c = 2; c < static_cast<int>(columns.size()); ++c)
        {
            std::u16string text;
            if (!UnescapeParameter(text, columns[c]))
            {
                FormatError(request, "Could not decode parameter");
                return;
            }
            command.AddColumn(text);
        }
        if (columns[1] == u"0")
            continue;
        const int code = LeadingInt(columns[1]);
        if (code == 0)
        {
            Log::CategoryError(NetworkLogCategory, "Response line %i has invalid format, errorcode not int", k);
            request->SetStatus(NetworkRequest::StatusFormatError);
            return;
        }
        if (static_cast<int>(columns.size()) == 2)
        {
            Log::CategoryError(NetworkLogCategory, "Response line %i has invalid format, missing error message", k);
            request->SetStatus(NetworkRequest::StatusFormatError);
            return;
        }
        request->SetStatus(NetworkRequest::StatusCommandError);
        request->SetErrorCode(code);
        request->SetFailedIndex(k);
        if (NetworkLogCategory.GetLevel() >= 3)
        {
            const std::u16string message(columns[2]);
            Log::CategoryDebugW(NetworkLogCategory, u"Command error: code=%i, message=%s", code, message.c_str());
            for (int c = 3; c < static_cast<int>(columns.size()); ++c)
                Log::CategoryDebugW(NetworkLogCategory, u"    col %i=%s", c,
                                    command.GetColumnText(c - 2).c_str());
        }
        return;
    }

    if (static_cast<int>(lines.size()) == commandCount + 1)
    {
        if (!lines[commandCount].empty())
        {
            FormatError(request, "Last line not empty");
            return;
        }
        request->SetStatus(NetworkRequest::StatusOk);
        return;
    }
    FormatError(request, "Not all commands have been answered");
}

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
        shown += body[end];
        start = end + 1;
    }
    return shown;
}

} // namespace Fm3
