#pragma once

// The window renderer for tests: construction through a layer of the test's
// own.

#include "engine/renderers/opengl/WglRenderer.h"

#include <memory>
#include <utility>

namespace FmTest
{

class TestWglRenderer : public Fm3::WglRenderer
{
public:
    TestWglRenderer(std::unique_ptr<Fm3::WglContextLayer> layer, const Fm3::RendererSettings& settings, int width,
                    int height, int pixelFormat = 0)
        : WglRenderer(std::move(layer), settings, width, height, nullptr, pixelFormat)
    {
    }
};

} // namespace FmTest
