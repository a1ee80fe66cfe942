#pragma once

// The default-state table filled as the start-up fills it, for tests and
// benchmarks that draw without the start-up.

#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/ShadowState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"

namespace SceneTesting
{

// Fills the default-state table once; repeated calls change nothing.
inline void InstallDefaultStates()
{
    using namespace Fm3;
    if (GlobalState::GetDefault(GlobalState::Alpha))
        return;
    DefaultStateRegistration<AlphaState>::Initialize();
    DefaultStateRegistration<CullState>::Initialize();
    DefaultStateRegistration<DitherState>::Initialize();
    DefaultStateRegistration<FogState>::Initialize();
    DefaultStateRegistration<MaterialState>::Initialize();
    DefaultStateRegistration<ShadeState>::Initialize();
    DefaultStateRegistration<WireframeState>::Initialize();
    DefaultStateRegistration<ZBufferState>::Initialize();
    DefaultStateRegistration<StencilBufferState>::Initialize();
    DefaultStateRegistration<ColorState>::Initialize();
    DefaultStateRegistration<ShadowState>::Initialize();
}

} // namespace SceneTesting
