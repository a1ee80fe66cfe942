/*
 * Stands in for a Direct3D 9 object by answering from a shared record and logging to it. Install
 * keeps the record and registers MakeRecording as the factory; an object made that way holds its
 * own reference to the record. The adapter list bounds the adapter number in the queries, while
 * display mode, capabilities, multisample types and queued creation results also come from the
 * record. A device made here is handed the same record, so its entries can join those of its
 * parent.
 */
#include "compat/d3d9/RecordingDirect3D.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dRecording.h"
#include "compat/d3d9/RecordingDevice.h"

#include <algorithm>
#include <cstdio>

namespace Fm3
{

namespace
{

std::shared_ptr<D3dRecording> installed;

IDirect3D9* MakeRecording()
{
    return installed ? new RecordingDirect3D(installed) : nullptr;
}

const char* DeviceTypeName(D3DDEVTYPE type)
{
    switch (type)
    {
        case D3DDEVTYPE_HAL:
            return "HAL";
        case D3DDEVTYPE_REF:
            return "REF";
        case D3DDEVTYPE_SW:
            return "SW";
    }
    return "?";
}

} // namespace

RecordingDirect3D::RecordingDirect3D(std::shared_ptr<D3dRecording> recording)
    : recording(std::move(recording))
{
    // The parameter hides the member and has already been moved from, so this-> is needed to reach
    // the live pointer.
    this->recording->Add("Direct3DCreate9");
}

RecordingDirect3D::~RecordingDirect3D()
{
    recording->Add("Direct3D Release");
}

void RecordingDirect3D::Install(std::shared_ptr<D3dRecording> recording)
{
    // A null record leaves installed empty, which clears the factory on the next line as well.
    installed = std::move(recording);
    D3d9Layer::SetFactory(installed ? &MakeRecording : nullptr);
}

UINT RecordingDirect3D::GetAdapterCount()
{
    return static_cast<UINT>(recording->adapters.size());
}

HRESULT RecordingDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    // Logged before the arguments are checked, so a refused call shows up in the record too.
    recording->Add("GetAdapterIdentifier %u", adapter);
    if (!identifier || adapter >= recording->adapters.size())
        return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "fm3d3d9");
    // An adapter name longer than the fixed array is cut, and the text still ends in a null.
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s",
                  recording->adapters[adapter].c_str());
    return D3D_OK;
}

HRESULT RecordingDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (!mode || adapter >= recording->adapters.size())
        return D3DERR_INVALIDCALL;
    *mode = recording->displayMode;
    return D3D_OK;
}

HRESULT RecordingDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                                      BOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                                      DWORD* quality)
{
    recording->Add("CheckDeviceMultiSampleType %u %s %u %d %u", adapter, DeviceTypeName(type),
                   static_cast<unsigned>(format), windowed, static_cast<unsigned>(samples));
    // Cleared before the checks, so a refused query leaves 0 levels rather than the caller's old
    // value.
    if (quality)
        *quality = 0;
    const auto& types = recording->multisampleTypes;
    if (adapter >= recording->adapters.size() || format == D3DFMT_UNKNOWN ||
        std::find(types.begin(), types.end(), samples) == types.end())
        return D3DERR_NOTAVAILABLE;
    // One quality level, which makes 0 the one valid quality index.
    if (quality)
        *quality = 1;
    return D3D_OK;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    recording->Add("GetDeviceCaps %u %s", adapter, DeviceTypeName(type));
    if (!caps || recording->capsFail || adapter >= recording->adapters.size())
        return D3DERR_INVALIDCALL;
    *caps = recording->caps;
    // The record holds one set of capabilities for all adapters and types, so these two fields are
    // set from the request.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, DeviceWindow*, DWORD behaviour,
                                        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    recording->Add("CreateDevice %u %s 0x%x", adapter, DeviceTypeName(type), behaviour);
    if (!device || !parameters || adapter >= recording->adapters.size())
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    HRESULT result = D3D_OK;
    // Each call with usable arguments takes one queued result, even if the parameters are refused
    // further down. With a failure and then D3D_OK queued, the first call fails and the second
    // goes on; an empty queue means success.
    if (!recording->createResults.empty())
    {
        result = recording->createResults.front();
        recording->createResults.pop_front();
    }
    if (D3dFailed(result))
        return result;
    if (!RecordingDevice::IsValid(*parameters))
        return D3DERR_INVALIDCALL;
    *device = new RecordingDevice(recording, *parameters, type, adapter);
    return D3D_OK;
}

} // namespace Fm3
