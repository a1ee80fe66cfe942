/*
 * Holds the hooks for making and destroying render targets, both initially null.
 */
#include "engine/scene/RenderTarget.h"

namespace Fm3
{

RenderTargetCreateFunction RenderTargetCreateHook = nullptr;
RenderTargetDestroyFunction RenderTargetDestroyHook = nullptr;

} // namespace Fm3
