#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <memory>

namespace Fm3
{

struct D3dRecording;

// The Direct3D object of the recording device: adapters, capabilities and
// multisampling answers and device creation as the record says, each call
// logged there.
class RecordingDirect3D final : public IDirect3D9
{
public:
    explicit RecordingDirect3D(std::shared_ptr<D3dRecording> recording);

    // Makes Direct3DCreate9 answer recording objects on this record (null:
    // no maker at all).
    static void Install(std::shared_ptr<D3dRecording> recording);

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, DeviceWindow* focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    ~RecordingDirect3D() override;

    std::shared_ptr<D3dRecording> recording;
};

} // namespace Fm3
