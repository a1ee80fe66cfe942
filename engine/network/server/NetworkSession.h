#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"

#include <memory>
#include <string>

namespace Fm3
{

class Event;
class Mode;
class ModeState;
class NetworkClient;
class NetworkEvent;
class NetworkRequest;

// The player's login: every request sent through it goes to the server as a
// new batch behind an "authorize" command that carries the login, the
// session id and a rising timestamp. A request for a new session id is
// answered by sending the batch again; otherwise the answers are copied back
// into the caller's request and a session event goes to the sender.
//
// The caller's request is shared: the session keeps it until the next send
// replaces it (or the session ends), the caller keeps its own reference for
// as long as it reads the answer. The batch the session builds is its own
// and is freed when the next send replaces it.
class NetworkSession
{
public:
    // The client is not owned.
    explicit NetworkSession(NetworkClient* client);
    virtual ~NetworkSession();

    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // The batch for the caller's request: "authorize" first, then copies of
    // the caller's commands; counts the timestamp up.
    virtual NetworkRequest* BuildRequest(NetworkRequest* request);
    // Called with the answered batch before the answers are copied back.
    virtual void OnAuthorizeResponse(NetworkRequest* built);

    // The login, with the password fields already as the server wants them.
    // Starts a new session: id and timestamp 0.
    void SetLogin(const String& clientEdition, const String& language, const std::u16string& nickname,
                  const String& password, const String& passwordLegacy, const String& versionHash);
    // A parameter appended to every "authorize" command (replaces one of the
    // same name).
    void SetParameter(const String& name, const String& value);
    // False when there was none of that name.
    bool RemoveParameter(const String& name);

    // The machine's description as the logins send it ("hardwareinfo"): the
    // entries joined by '&', packed and in Base64.
    static String HardwareInfoText();

    // Builds the batch and sends it; answers the client's job.
    NetworkEvent* Send(std::shared_ptr<NetworkRequest> request, Mode* targetMode, ModeState* targetState);
    // True when the event answers the session's batch; it is then handled and
    // consumed.
    bool OnNetworkEvent(Event* event);

    int GetSessionId() const { return sessionId; }
    int GetTimestamp() const { return timestamp; }
    NetworkRequest* GetBuiltRequest() const { return builtRequest.get(); }
    // Whether command index of the built batch was added by the session.
    bool IsSessionCommand(int index) const;

protected:
    // Flags command index of the built batch as the session's own.
    void SetSessionCommand(int index, bool own);

private:
    NetworkClient* mpClient;
    String clientEdition;
    String language;
    std::u16string nickname;
    String password;
    String passwordLegacy;
    String versionHash;
    int sessionId;
    int timestamp;
    std::shared_ptr<NetworkRequest> callerRequest;
    std::unique_ptr<NetworkRequest> builtRequest;
    Array<bool> sessionCommands;
    HashTable<String, String> extraParameters;
};

} // namespace Fm3
