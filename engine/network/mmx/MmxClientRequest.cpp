#include "engine/network/mmx/MmxClientRequest.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

FM3_IMPLEMENT_ROOT_TYPE(MmxClientRequest, "Fm3.MmxClientRequest")

MmxClientRequest::MmxClientRequest(ModeState* owner) : owner(owner)
{
}

MmxClientRequest::~MmxClientRequest() = default;

namespace
{

// The top state of the running application's mode, or null. Found without
// asking the owner: its mode may be gone while the request waited.
ModeState* ActiveState()
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    Mode* mode = application ? application->GetMode() : nullptr;
    ModeStack* stack = mode ? mode->GetStack() : nullptr;
    return stack ? stack->GetTop() : nullptr;
}

} // namespace

void MmxClientRequest::OnServerResponse(MmxConnection*)
{
    ModeState* active = ActiveState();
    if (!owner || active != owner.Get())
    {
        Log::CategoryInfo(NetworkLogCategory,
                          "MmxClientRequest::OnServerResponse() not the active state! (no ResponseEvent propagated)");
        return;
    }
    MmxResponseEvent event(this);
    // Held through the call: the state may leave its mode meanwhile.
    const Pointer<ModeState> receiver = owner;
    receiver->OnEvent(&event);
}

void MmxClientRequest::Encode(ByteArray& out) const
{
    requestList.Encode(out);
}

bool MmxClientRequest::Decode(const ByteArray& line)
{
    responseList.Decode(line);
    return true;
}

} // namespace Fm3
