/*
 * Registers the parked state's run-time type under the name "LiveSendParkedState".
 */
#include "LiveSendSupport.h"

namespace LiveSendTesting
{

FM3_IMPLEMENT_TYPE(ParkedState, "LiveSendParkedState", Fm3::ModeState)

} // namespace LiveSendTesting
