#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

namespace Fm3
{

// The Direct3D object of the drawing device: one adapter (the OpenGL
// implementation), its desktop mode, no multisampling, the capabilities of
// the OpenGL context, and devices that draw through OpenGL (GlDevice). It
// is the layer's maker of Direct3D objects unless a test installs another.
class GlDirect3D final : public IDirect3D9
{
public:
    // Makes Direct3DCreate9 answer drawing-device objects again.
    static void Install();
    // A new object with one reference.
    static IDirect3D9* Make();

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override;
    // Those of the OpenGL context current on the calling thread; not
    // available without one.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, DeviceWindow* focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    ~GlDirect3D() override = default;
};

} // namespace Fm3
