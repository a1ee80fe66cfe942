#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/RttiObject.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{

class MmxConnection;

// One request of the multiplexer road: the pairs to send, the pairs of its
// answer line and the game state that asked for it. The cash commands
// derive from it and parse their answers in Decode. A batch owns its
// requests and deletes each one after its answer was delivered.
class MmxClientRequest : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    // The owner is held (counted) until the request is deleted, so an answer
    // never reaches a state that is gone; it may be null.
    explicit MmxClientRequest(ModeState* owner);
    ~MmxClientRequest() override;

    MmxClientRequest(const MmxClientRequest&) = delete;
    MmxClientRequest& operator=(const MmxClientRequest&) = delete;

    // Hands the answer to the owner as one MmxResponseEvent while the owner
    // itself is the active state of the running application's mode;
    // otherwise only an information line.
    virtual void OnServerResponse(MmxConnection* connection);
    // The request list's wire form.
    virtual void Encode(ByteArray& out) const;
    // Decodes the answer line into the response list. A plain request counts
    // as answered whatever the line held: true.
    virtual bool Decode(const ByteArray& line);

    ModeState* GetOwner() const { return owner.Get(); }
    MmxNameValueList& GetRequestList() { return requestList; }
    const MmxNameValueList& GetRequestList() const { return requestList; }
    MmxNameValueList& GetResponseList() { return responseList; }
    const MmxNameValueList& GetResponseList() const { return responseList; }

protected:
    Pointer<ModeState> owner;
    MmxNameValueList requestList;
    MmxNameValueList responseList;
};

} // namespace Fm3
