#pragma once

#include "compat/d3d9/D3d9Types.h"

namespace Fm3
{

// The reference count every object of the Direct3D stand-in carries: made
// with one reference, deleted when Release takes the last one. Main thread
// only, as the device is.
class D3dUnknown
{
public:
    D3dUnknown(const D3dUnknown&) = delete;
    D3dUnknown& operator=(const D3dUnknown&) = delete;

    UINT AddRef();
    // The references left; 0 when the object is gone.
    UINT Release();
    UINT GetReferenceCount() const { return references; }

protected:
    D3dUnknown() = default;
    virtual ~D3dUnknown();

private:
    UINT references = 1;
};

} // namespace Fm3
