#pragma once

#include "engine/platform/system/GlDeviceProbe.h"

namespace Fm3
{

class OpenGLRenderer;

// The graphics check's questions answered by the OpenGL renderer and its
// current context. A null renderer is not ready.
class OpenGLDeviceProbe final : public GlDeviceProbe
{
public:
    explicit OpenGLDeviceProbe(OpenGLRenderer* renderer) : renderer(renderer) {}

    bool IsReady() override;
    int GetInteger(unsigned int name) override;
    bool HasMultitexture() override;
    unsigned int TryTexture(int format, int width, int height) override;
    int GetCapabilityLevel() override;
    int GetMajorVersion() override;
    int GetMinorVersion() override;
    std::string GetExtensions() override;

private:
    OpenGLRenderer* renderer;
};

} // namespace Fm3
