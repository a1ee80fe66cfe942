/*
 * Wraps the caller's commands in a batch of its own and translates the answer back. Send builds
 * the batch, passes it to the client and keeps both requests alive; OnNetworkEvent later
 * recognises the batch by its address, and either sends it again with a new session id or reports
 * to the sender through a session event. The flags in sessionCommands run parallel to the built
 * batch and tell which answers belong to the caller.
 */
#include "engine/network/server/NetworkSession.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/machine/SystemInfo.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

namespace
{

// The server's error code that asks for the batch to be repeated with the session id it supplies.
constexpr int ErrorNewSessionId = 2;

// Gives an empty text when the system, the application or its configuration is absent.
String ConfigText()
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    SystemConfig* config = application ? application->GetSystemConfig() : nullptr;
    return config ? config->FormatSelection('&') : String();
}

} // namespace

// Without system information the empty text is still packed and encoded, so the parameter is built
// the same way in either case.
String NetworkSession::HardwareInfoText()
{
    System* system = System::Current();
    String info;
    if (system && system->GetSystemInfo())
        system->GetSystemInfo()->Serialize(info, '&');
    ByteArray packed;
    PackString(packed, info);
    String encoded;
    Base64Encode(encoded, packed);
    return encoded;
}

NetworkSession::NetworkSession(NetworkClient* client)
    : mpClient(client), sessionId(0), timestamp(0), sessionCommands(1, 1), extraParameters(128)
{
}

NetworkSession::~NetworkSession() = default;

void NetworkSession::SetLogin(const String& edition, const String& languageName, const std::u16string& nick,
                              const String& passwordDigest, const String& legacyDigest, const String& hash)
{
    clientEdition = edition;
    language = languageName;
    nickname = nick;
    password = passwordDigest;
    passwordLegacy = legacyDigest;
    versionHash = hash;
    // A zero id also makes the next batch carry the installation, hardware and configuration
    // parameters again.
    sessionId = 0;
    timestamp = 0;
}

void NetworkSession::SetParameter(const String& name, const String& value)
{
    if (String* existing = extraParameters.Find(name))
        *existing = value;
    else
        extraParameters.Insert(name, value);
}

bool NetworkSession::RemoveParameter(const String& name)
{
    return extraParameters.Remove(name);
}

bool NetworkSession::IsSessionCommand(int index) const
{
    return index >= 0 && index < sessionCommands.GetQuantity() && sessionCommands[index];
}

void NetworkSession::SetSessionCommand(int index, bool own)
{
    if (index >= 0 && index < sessionCommands.GetQuantity())
        sessionCommands[index] = own;
}

// The result is a new object that the caller must own. Each command added here also appends one
// flag to sessionCommands, which keeps the indexes of both lists equal; a command added without
// its flag would shift the answers copied back later.
NetworkRequest* NetworkSession::BuildRequest(NetworkRequest* request)
{
    sessionCommands.RemoveAll();
    NetworkRequest* built = new NetworkRequest();
    built->NewCommand("authorize");
    built->AddParameterString("clientedition", clientEdition);
    built->AddParameterString("language", language);
    built->AddParameter("nickname", nickname);
    built->AddParameterString("password", password);
    built->AddParameterString("passwordlegacy", passwordLegacy);
    built->AddParameterString("versionhash", versionHash);
    built->AddParameterInt("sessionid", sessionId);
    built->AddParameterInt("timestamp", timestamp);
    // Id 0 means that the server has not assigned a session yet; later batches leave these longer
    // descriptions out.
    if (sessionId == 0)
    {
        System* system = System::Current();
        built->AddParameterString("installationid", system ? system->GetInstallationId() : String());
        built->AddParameterString("hardwareinfo", HardwareInfoText());
        built->AddParameterString("config", ConfigText());
    }
    String name;
    for (String* value = extraParameters.GetFirst(&name); value; value = extraParameters.GetNext(&name))
        built->AddParameterString(name, *value);
    sessionCommands.Append(true);

    if (request)
    {
        for (int i = 0; i < request->GetCommandQuantity(); ++i)
        {
            built->AddCommand(request->GetCommand(i));
            sessionCommands.Append(false);
        }
    }
    // Raised after it was written, so the first batch after SetLogin carries 0 and the next one 1.
    // A batch repeated for a new session id counts as well.
    ++timestamp;
    return built;
}

void NetworkSession::OnAuthorizeResponse(NetworkRequest*)
{
}

NetworkEvent* NetworkSession::Send(std::shared_ptr<NetworkRequest> request, Mode* targetMode,
                                   ModeState* targetState)
{
    std::unique_ptr<NetworkRequest> built(BuildRequest(request.get()));
    // The client drops the job of the batch this one replaces before the
    // batch itself is freed below.
    NetworkEvent* job = mpClient ? mpClient->Send(built.get(), targetMode, targetState) : nullptr;
    // The previous batch is freed here, so pointers to it, such as one from GetBuiltRequest, end
    // with this line.
    builtRequest = std::move(built);
    callerRequest = std::move(request);
    return job;
}

// Sorts the answer into four outcomes: a new session id, a refused "authorize", a failure of the
// whole batch, or answers to copy back. Only the last one reaches OnAuthorizeResponse.
bool NetworkSession::OnNetworkEvent(Event* event)
{
    // Session events are what this method sends out itself, so they are turned away here.
    if (!event || !event->IsKindOf(NetworkEvent::ClassType()) || event->IsKindOf(SessionEvent::ClassType()))
        return false;
    NetworkEvent* answered = static_cast<NetworkEvent*>(event);
    NetworkRequest* built = builtRequest.get();
    // Requests sent through the same client by others do not match this address and are left to
    // other handlers.
    if (!built || answered->mpRequest != built)
        return false;

    // Held here: the receiver may send its next request (which replaces the
    // session's) from inside its handler.
    std::shared_ptr<NetworkRequest> caller = callerRequest;
    SessionEvent sessionEvent(nullptr, answered->mpTargetMode, answered->mpTargetState, std::u16string());
    sessionEvent.mpRequest = caller.get();

    const int status = built->GetStatus();
    if (status == NetworkRequest::StatusCommandError && built->GetErrorCode() == ErrorNewSessionId)
    {
        // The new id stands in column 0 of the failed command. A missing or non-numeric column
        // reads as 0, which cannot serve as an id and is reported as a format error.
        const int id = built->GetErrorCommand().GetColumnInt(0);
        if (id == 0)
        {
            if (caller)
                caller->SetStatus(NetworkRequest::StatusFormatError);
            NetworkClient::DeliverEvent(&sessionEvent);
            return true;
        }
        sessionId = id;
        // Frees the batch that built points to, hence the immediate return. No session event goes
        // out yet; the sender hears only of the repeated batch.
        Send(caller, answered->mpTargetMode, answered->mpTargetState);
        return true;
    }
    // Index 0 is the "authorize" command, so the login itself was refused. Code and message travel
    // in the event, and the caller's request stays unchanged.
    if (status == NetworkRequest::StatusCommandError && built->GetFailedIndex() == 0)
    {
        sessionEvent.result = built->GetErrorCode();
        sessionEvent.message = built->GetErrorText();
        NetworkClient::DeliverEvent(&sessionEvent);
        return true;
    }
    if (status == NetworkRequest::StatusGivenUp || status == NetworkRequest::StatusFormatError || status == 4)
    {
        if (caller)
            caller->SetStatus(status);
        NetworkClient::DeliverEvent(&sessionEvent);
        return true;
    }

    OnAuthorizeResponse(built);
    if (caller)
    {
        int callerIndex = 0;
        // Counts the caller's commands separately from the batch's. With the flags true, false,
        // false, true, batch commands 1 and 2 map to caller commands 0 and 1, and a failed index
        // of 2 becomes 1 for the caller.
        for (int i = 0; i < built->GetCommandQuantity(); ++i)
        {
            if (IsSessionCommand(i))
                continue;
            // The bound matters if the caller's request has shrunk since sending: GetCommand would
            // then return the shared empty command, and the columns would be written into it.
            if (callerIndex < caller->GetCommandQuantity())
                caller->GetCommand(callerIndex).SetColumns(built->GetCommand(i).GetColumns());
            if (status == NetworkRequest::StatusCommandError && i == built->GetFailedIndex())
                caller->SetFailedIndex(callerIndex);
            ++callerIndex;
        }
        // A failure in a command the session added is not passed on to the caller's status or
        // error code.
        if (status == NetworkRequest::StatusCommandError && !IsSessionCommand(built->GetFailedIndex()))
        {
            caller->SetErrorCode(built->GetErrorCode());
            caller->SetStatus(NetworkRequest::StatusCommandError);
        }
    }
    NetworkClient::DeliverEvent(&sessionEvent);
    return true;
}

} // namespace Fm3
