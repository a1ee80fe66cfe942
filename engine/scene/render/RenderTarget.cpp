/*
 * Defines the two hook pointers that CreateRenderTarget and DestroyRenderTarget call through.
 */
#include "engine/scene/render/RenderTarget.h"

namespace Fm3
{

RenderTargetCreateFunction RenderTargetCreateHook = nullptr;
RenderTargetDestroyFunction RenderTargetDestroyHook = nullptr;

} // namespace Fm3
