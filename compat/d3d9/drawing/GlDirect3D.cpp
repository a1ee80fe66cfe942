/*
 * Provides the Direct3D 9 entry object on top of OpenGL and SDL, describing one adapter, number 0.
 * Install hands the factory to D3d9Layer, which can then make the object through Make. The
 * renderer name and the capabilities come from the current OpenGL context, the display mode from
 * SDL. Only the capabilities fail without their source; the other two fall back to fixed answers.
 * CreateDevice leaves the real work to GlDevice::Create.
 */
#include "compat/d3d9/drawing/GlDirect3D.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/drawing/GlDevice.h"
#include "compat/gl/GlContext.h"

#include <SDL.h>

#include <cstdio>

namespace Fm3
{

void GlDirect3D::Install()
{
    D3d9Layer::SetFactory(&GlDirect3D::Make);
}

IDirect3D9* GlDirect3D::Make()
{
    return new GlDirect3D;
}

UINT GlDirect3D::GetAdapterCount()
{
    return 1;
}

HRESULT GlDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (!identifier || adapter != 0)
        return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "fm3d3d9gl");
    // Stays null without a current context, or if OpenGL returns no name; the description then
    // reads "OpenGL".
    const char* renderer = nullptr;
    if (GlContext::GetCurrent())
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s",
                  renderer ? renderer : "OpenGL");
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "%s", "display0");
    return D3D_OK;
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (!mode || adapter != 0)
        return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode desktop{};
    // SDL reports success as 0. If video is not initialised or the query fails, the 800 by 600
    // mode above stands.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    {
        mode->Width = static_cast<UINT>(desktop.w);
        mode->Height = static_cast<UINT>(desktop.h);
        mode->RefreshRate = static_cast<UINT>(desktop.refresh_rate);
    }
    return D3D_OK;
}

HRESULT GlDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT format, BOOL,
                                               D3DMULTISAMPLE_TYPE samples, DWORD* quality)
{
    // The quality pointer is optional, and is cleared even when the call then fails.
    if (quality)
        *quality = 0;
    if (adapter != 0 || format == D3DFMT_UNKNOWN)
        return D3DERR_INVALIDCALL;
    return samples == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (!caps || adapter != 0)
        return D3DERR_INVALIDCALL;
    if (!GlContext::GetCurrent())
        return D3DERR_NOTAVAILABLE;
    *caps = GlDevice::ReadCurrentCaps();
    caps->DeviceType = type;
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE, DeviceWindow* focusWindow, DWORD,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (!device || !parameters || adapter != 0)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    std::string error;
    // The output was set to null beforehand, so a failed creation leaves no stale pointer with the
    // caller.
    GlDevice* made = GlDevice::Create(focusWindow, *parameters, error);
    if (!made)
        return D3DERR_NOTAVAILABLE;
    *device = made;
    return D3D_OK;
}

} // namespace Fm3
