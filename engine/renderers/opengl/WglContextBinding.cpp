/*
 * Drives a platform layer through choosing, describing, setting, creating and making current, in
 * that order, and stops at the first step that fails.
 */
#include "engine/renderers/opengl/WglContextBinding.h"

#include "engine/foundation/log/Log.h"
#include "engine/renderers/opengl/WglContextLayer.h"
#include "engine/renderers/opengl/WglPixelFormat.h"

namespace Fm3
{

bool WglContextBinding::Bind(WglContextLayer& layer, const RendererSettings& settings, int pixelFormat)
{
    int format = pixelFormat;
    // A non-zero format skips the choice, so the layer must know that number already;
    // SdlWglContextLayer does so only after an earlier ChoosePixelFormat.
    if (format == 0)
    {
        format = layer.ChoosePixelFormat(WglPixelFormat::Request(settings));
        if (format == 0)
        {
            Log::Error("OGL: no valid pixelformat found");
            return false;
        }
    }
    // A format the layer cannot describe is not known to be accelerated.
    GlPixelFormat description;
    // The order of the two tests matters: the accelerated flag is read only after the layer has
    // filled in the description.
    if (!layer.DescribePixelFormat(format, description) || !description.accelerated)
    {
        Log::Error("PixelFormat is not hardware accelerated");
        return false;
    }
    if (!layer.SetPixelFormat(format))
    {
        Log::Error("PixelFormat could not be set");
        return false;
    }
    if (!layer.CreateContext())
    {
        Log::Error("wglCreateContext failed.");
        return false;
    }
    if (!layer.MakeCurrent())
    {
        Log::Error("wglMakeCurrent failed");
        return false;
    }
    return true;
}

} // namespace Fm3
