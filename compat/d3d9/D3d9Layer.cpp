/*
 * Keeps one process-wide switch and one replaceable maker function, both of which Direct3DCreate9
 * consults before it makes an object; SetFactory answers the earlier maker so that a test can put
 * it back.
 */
#include "compat/d3d9/D3d9Layer.h"

#include "compat/d3d9/drawing/GlDirect3D.h"

namespace Fm3
{

namespace
{

bool present = true;
// The drawing device unless a test installs another maker.
D3d9Layer::Factory factory = &GlDirect3D::Make;

} // namespace

void D3d9Layer::SetPresent(bool isPresent)
{
    present = isPresent;
}

bool D3d9Layer::IsPresent()
{
    return present;
}

D3d9Layer::Factory D3d9Layer::SetFactory(Factory newFactory)
{
    const Factory old = factory;
    factory = newFactory;
    return old;
}

D3d9Layer::Factory D3d9Layer::GetFactory()
{
    return factory;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // The maker is tested for null before the call through it.
    if (!present || !factory || sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return factory();
}

} // namespace Fm3
