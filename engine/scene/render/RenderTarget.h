#pragma once

#include "engine/scene/render/RendererSettings.h"

namespace Fm3
{

class Renderer;
class Texture;

// A surface a renderer draws into in place of its window. Only the back end
// that installs the render-target hooks defines targets; the base keeps what
// every target was made with.
class RenderTarget
{
public:
    RenderTarget(const RendererSettings& settings, Renderer* renderer, Texture* texture, int width,
                 int height)
        : settings(settings), renderer(renderer), texture(texture), width(width), height(height)
    {
    }
    virtual ~RenderTarget() = default;

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    const RendererSettings& GetSettings() const { return settings; }
    Renderer* GetRenderer() const { return renderer; }
    Texture* GetTexture() const { return texture; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

protected:
    RendererSettings settings;
    Renderer* renderer;
    Texture* texture;
    int width;
    int height;
};

// Installed by the back end that supports render targets; null otherwise.
using RenderTargetCreateFunction = RenderTarget* (*)(const RendererSettings& settings, int width, int height,
                                                     Renderer* renderer);
using RenderTargetDestroyFunction = void (*)(RenderTarget* target);

extern RenderTargetCreateFunction RenderTargetCreateHook;
extern RenderTargetDestroyFunction RenderTargetDestroyHook;

} // namespace Fm3
