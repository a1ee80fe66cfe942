#pragma once

#include <string>

namespace Fm3
{

// What the OpenGL graphics check asks of the device, with the renderer's
// context current.
class GlDeviceProbe
{
public:
    virtual ~GlDeviceProbe();

    // Whether the renderer got a usable context.
    virtual bool IsReady() = 0;
    // One integer of the driver's state (an OpenGL state name).
    virtual int GetInteger(unsigned int name) = 0;
    // Whether both multitexture entry points were loaded.
    virtual bool HasMultitexture() = 0;
    // Asks for a 2-D proxy texture of the format (as internal and pixel
    // format, unsigned bytes, level 0, no border, no data); the OpenGL error
    // that followed, 0 for none.
    virtual unsigned int TryTexture(int format, int width, int height) = 0;
    // The renderer's capability level (0 to 3) and the OpenGL version found.
    virtual int GetCapabilityLevel() = 0;
    virtual int GetMajorVersion() = 0;
    virtual int GetMinorVersion() = 0;
    // The driver's extension string.
    virtual std::string GetExtensions() = 0;
};

} // namespace Fm3
