#include "game/physics/race/RaceModeInterface.h"

RaceModeInterface::RaceModeInterface()
    : raceClock(0.0), terrain(nullptr), checkpointDistances(0, 8), startDistance(0), featureMap(nullptr),
      worldShadowMap(nullptr), snowSpray(0), snowSpraySystem(nullptr), cameraZones(0, 8), nearPlane(0.0f),
      farPlane(0.0f), weather(0), skierColor(0.0f, 0.0f, 0.0f, 0.0f), muted(false), soundVolume(0.0f),
      gates(0, 16)
{
}

RaceModeInterface::~RaceModeInterface() = default;

namespace
{

int ClampGate(int index, int count)
{
    // With count 0 an index of 0 or more would give -1, so callers return early on an empty list.
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

} // namespace

void RaceModeInterface::StandInGateFlag(int gateIndex, bool firstFlag, Fm3::Spatial* node, Fm3::Node* dynamicFlags)
{
    const int count = gates.GetQuantity();
    if (count == 0)
        return;
    const int g = ClampGate(gateIndex, count);
    FlagGate& gate = gates[g];
    Fm3::Node* staticFlag = firstFlag ? gate.firstFlag.Get() : gate.secondFlag.Get();
    ++(firstFlag ? gate.firstUses : gate.secondUses);
    if (staticFlag)
        staticFlag->forceCull = true;
    if (dynamicFlags)
    {
        // With 5 gates, gate 2 uses slot 2 for its first flag and slot 7 for its second.
        dynamicFlags->SetChild(firstFlag ? g : g + count, node);
        dynamicFlags->UpdateRenderStateStacks(nullptr, nullptr);
    }
}

void RaceModeInterface::RestoreGateFlag(int gateIndex, bool firstFlag, Fm3::Node* dynamicFlags)
{
    const int count = gates.GetQuantity();
    if (count == 0)
        return;
    const int g = ClampGate(gateIndex, count);
    FlagGate& gate = gates[g];
    int& uses = firstFlag ? gate.firstUses : gate.secondUses;
    // Testing for zero before decrementing keeps a surplus release from driving the count
    // negative; with two users, only the second release goes on.
    if (uses <= 0 || --uses > 0)
        return;
    Fm3::Node* staticFlag = firstFlag ? gate.firstFlag.Get() : gate.secondFlag.Get();
    if (staticFlag)
        staticFlag->forceCull = false;
    if (dynamicFlags)
        dynamicFlags->DetachChildAt(firstFlag ? g : g + count);
}
