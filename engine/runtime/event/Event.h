#pragma once

#include "engine/foundation/object/RttiObject.h"

namespace Fm3
{

class Mode;
class ModeState;

// A value handed from the platform or network layer to the application and
// on to the current mode and its states. Events are plain values: never
// reference-counted, never streamed; they are told apart by their type.
class Event : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    // Null targets mean the current mode and whichever state is active.
    explicit Event(Mode* targetMode = nullptr, ModeState* targetState = nullptr);

    Mode* mpTargetMode;
    ModeState* mpTargetState;
};

} // namespace Fm3
