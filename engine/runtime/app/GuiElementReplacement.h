#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// One scene-model replacement of the running edition: the model `id` is
// shown as the model `to` (an empty `to` keeps the model), scaled and aligned
// within its old place; adGroup marks an advertisement placement.
struct GuiElementReplacement
{
    String id;
    String to;
    float scale = 1.0f;
    // 0 left, 1 center, 2 right.
    int halign = 1;
    // 0 top, 1 center, 2 bottom.
    int valign = 1;
    // -1: no ad group.
    int adGroup = -1;
};

} // namespace Fm3
