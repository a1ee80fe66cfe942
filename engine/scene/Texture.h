#pragma once

#include "engine/scene/RendererBinding.h"

namespace Fm3
{

// The part of a texture the renderer interface works with: its minification
// filter, the description of a texture that is drawn into (render-target
// size and formats, image formats), its slot in the renderer's render-target
// list, and its per-renderer bindings. Sampling settings, the image and the
// stream form join this class with the rest of the scene's textures.
class Texture
{
public:
    Texture() : bindings(1, 1) {}
    virtual ~Texture() = default;

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int GetMinificationFilter() const { return minificationFilter; }
    void SetMinificationFilter(int filter) { minificationFilter = filter; }

    int GetRenderTargetWidth() const { return renderTargetWidth; }
    int GetRenderTargetHeight() const { return renderTargetHeight; }
    int GetRenderTargetInternalFormat() const { return renderTargetInternalFormat; }
    int GetRenderTargetPixelFormat() const { return renderTargetPixelFormat; }
    void SetRenderTargetFormat(int width, int height, int internalFormat, int pixelFormat)
    {
        renderTargetWidth = width;
        renderTargetHeight = height;
        renderTargetInternalFormat = internalFormat;
        renderTargetPixelFormat = pixelFormat;
    }

    int GetRenderTargetIndex() const { return renderTargetIndex; }
    void SetRenderTargetIndex(int index) { renderTargetIndex = index; }

    RendererBindingArray& GetRendererBindings() { return bindings; }

protected:
    // 0 nearest, 1 linear (level 0 only); 2..5 the mipmapped filters.
    int minificationFilter = 5;
    int renderTargetWidth = 0;
    int renderTargetHeight = 0;
    int renderTargetInternalFormat = 0;
    int renderTargetPixelFormat = 0;
    RendererBindingArray bindings;
    int renderTargetIndex = -1;
};

} // namespace Fm3
