#pragma once

// A concrete OpenGL renderer for tests and benchmarks: the context belongs to
// the caller, and the operations whose units are not part of these tests
// (textures, programs, fonts, effect passes, vertex buffers) do nothing.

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
    void SetReverseCulling(bool reverse) { reverseCulling = reverse ? 1 : 0; }

    void DisplayBackBuffer() override {}
    void DrawText(int, int, const Fm3::ColorRGBA&, const char*) override {}
    int LoadFont(const char*, int, bool, bool) override { return 0; }
    void UnloadFont(int) override {}
    bool SelectFont(int) override { return false; }
    Fm3::RendererResourceId LoadTexture(Fm3::Texture*, Fm3::Image*, int) override { return {}; }
    Fm3::RendererResourceId LoadDepthTexture(Fm3::DepthTexture*) override { return {}; }
    void ReleaseTexture(Fm3::RendererResourceId*) override {}
    void ReleaseProgram(Fm3::Shader*) override {}
    void EnableTexture2(int, int, Fm3::LockableEffect*) override {}
    void EnableTexture(int, int, Fm3::Effect*) override {}
    void DisableTexture2(int, int, Fm3::LockableEffect*) override {}
    void DisableTexture(int, int, Fm3::Effect*) override {}
    void SelectTextureUnit(int) override {}
    void EnableVertexAttributes(Fm3::VertexShader*) override {}
    void DisableVertexAttributes(Fm3::VertexShader*) override {}
    void DrawVertexBuffer() override {}
    void CreateHardwareBuffers() override {}
    void EnablePixelProgram(Fm3::PixelShader*) override {}
    void EnableVertexProgram(Fm3::VertexShader*) override {}
    void DisablePixelProgram(Fm3::PixelShader*) override {}
    void DisableVertexProgram(Fm3::VertexShader*) override {}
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
