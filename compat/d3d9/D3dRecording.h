#pragma once

#include "compat/d3d9/D3d9Types.h"

#include <deque>
#include <string>
#include <vector>

namespace Fm3
{

class RecordingDevice;

// What the recording Direct3D object and its device answer, and what they
// saw: tests fill the answers, hand the record to RecordingDirect3D and read
// the call log and the device's state afterwards.
struct D3dRecording
{
    // One description per adapter.
    std::vector<std::string> adapters{"Recording adapter"};
    D3DCAPS9 caps = DefaultCaps();
    // GetDeviceCaps of the Direct3D object fails.
    bool capsFail = false;
    // The sample counts CheckDeviceMultiSampleType accepts; a check with
    // D3DFMT_UNKNOWN always fails, as no surface has that format.
    std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes{D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    // The desktop's mode; a device in a window takes its format for the
    // back buffer.
    D3DDISPLAYMODE displayMode{800, 600, 60, D3DFMT_X8R8G8B8};
    // Answers taken in turn by CreateDevice, TestCooperativeLevel and Reset;
    // D3D_OK once used up.
    std::deque<HRESULT> createResults;
    std::deque<HRESULT> cooperativeResults;
    std::deque<HRESULT> resetResults;

    // Every call, one line each ("CreateDevice 0 HAL 0x42").
    std::vector<std::string> calls;
    // The device made last while it exists.
    RecordingDevice* device = nullptr;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Lines that begin with the text.
    int Count(const std::string& prefix) const;
    // The index of the first line at or after `from` that begins with the
    // text, or -1.
    int Find(const std::string& prefix, int from = 0) const;

    // A hardware device of shader model 2 with 8 texture units, 8 lights,
    // 4096-texel textures, 8 stencil operations and 32-bit indices.
    static D3DCAPS9 DefaultCaps();
};

} // namespace Fm3
