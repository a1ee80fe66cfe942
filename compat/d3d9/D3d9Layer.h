#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

namespace Fm3
{

// The Direct3D 9 layer as the game finds it: built in, present ("D3D9.DLL"
// loads) unless switched off, and one maker of the Direct3D object, which
// the drawing device or a test installs. The layer never touches the
// floating-point control state, whatever flags a device is made with.
class D3d9Layer
{
public:
    using Factory = IDirect3D9* (*)();

    // Present by default; tests switch it off to see the game without it.
    static void SetPresent(bool present);
    static bool IsPresent();

    // The maker of Direct3D objects; null: none can be made. Answers the
    // one that was installed before.
    static Factory SetFactory(Factory factory);
    static Factory GetFactory();
};

// The Direct3D object with one reference, or null when the layer is not
// present, no maker is installed, or the version is not D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

} // namespace Fm3
