#pragma once

// The window renderer for tests: construction through a layer of the test's
// own, and the effect passes (not part of these tests) doing nothing.

#include "engine/renderers/opengl/WglRenderer.h"

#include <memory>
#include <utility>

namespace FmTest
{

class TestWglRenderer : public Fm3::WglRenderer
{
public:
    TestWglRenderer(SDL_Window* window, const Fm3::RendererSettings& settings, int width, int height,
                    Fm3::TextureManager* manager = nullptr)
        : WglRenderer(window, settings, width, height, manager, 0)
    {
    }
    TestWglRenderer(std::unique_ptr<Fm3::WglContextLayer> layer, const Fm3::RendererSettings& settings, int width,
                    int height, int pixelFormat = 0)
        : WglRenderer(std::move(layer), settings, width, height, nullptr, pixelFormat)
    {
    }

    void DrawBumpMap() override {}
    void DrawEnvironmentMap() override {}
    void DrawGlossMap() override {}
    void DrawPlanarReflection() override {}
    void DrawPlanarShadow() override {}
    void DrawProjectedTexture() override {}
    void DrawAlphaSpot() override {}
    void DrawPointSprite() override {}
    void DrawShadowMap() override {}
};

} // namespace FmTest
