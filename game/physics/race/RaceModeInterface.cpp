#include "game/physics/race/RaceModeInterface.h"

RaceModeInterface::RaceModeInterface()
    : raceClock(0.0), terrain(nullptr), checkpointDistances(0, 8), startDistance(0), featureMap(nullptr),
      worldShadowMap(nullptr), snowSpray(0), snowSpraySystem(nullptr), cameraZones(0, 8), nearPlane(0.0f),
      farPlane(0.0f), weather(0), skierColor(0.0f, 0.0f, 0.0f, 0.0f), muted(false), soundVolume(0.0f),
      gates(0, 16)
{
}

RaceModeInterface::~RaceModeInterface() = default;
