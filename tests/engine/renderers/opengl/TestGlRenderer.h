#pragma once

// A concrete OpenGL renderer for tests and benchmarks: the context belongs to
// the caller, and the operations whose units are not part of these tests
// (loading fonts, showing the buffer) do nothing.

#include "engine/renderers/opengl/OpenGLRenderer.h"

namespace FmTest
{

class TestGlRenderer : public Fm3::OpenGLRenderer
{
public:
    TestGlRenderer(int width, int height, Fm3::TextureManager* manager = nullptr)
        : OpenGLRenderer(Settings(), width, height, manager)
    {
    }

    static Fm3::RendererSettings Settings()
    {
        Fm3::RendererSettings settings;
        settings.value[1] = 2;
        settings.value[2] = 1;
        return settings;
    }

    // The draw path's members, for tests that call single operations.
    void MakeCurrent(Fm3::Geometry* geometry, Fm3::Effect* effect)
    {
        currentGeometry = geometry;
        currentEffect = effect;
    }
    void MakeCurrentLockable(Fm3::LockableGeometry* geometry, Fm3::LockableEffect* effect)
    {
        currentLockableGeometry = geometry;
        currentLockableEffect = effect;
    }
    void SetShadowMapEffect(Fm3::Effect* effect) { currentShadowMapEffect = effect; }
    void SetReverseCulling(bool reverse) { reverseCulling = reverse ? 1 : 0; }
    int AddTestFont(std::uint32_t firstList, int count) { return AddFont(firstList, count); }
    void DeleteTestFonts() { DeleteFonts(); }

    void DisplayBackBuffer() override {}
    int LoadFont(const char*, int, bool, bool) override { return 0; }
};

} // namespace FmTest
