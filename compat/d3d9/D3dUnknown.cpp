/*
 * Reference counting in which Release returns a local copy, since the member dies with the object.
 */
#include "compat/d3d9/D3dUnknown.h"

namespace Fm3
{

D3dUnknown::~D3dUnknown() = default;

UINT D3dUnknown::AddRef()
{
    return ++references;
}

UINT D3dUnknown::Release()
{
    const UINT left = --references;
    if (left == 0)
        delete this;
    return left;
}

} // namespace Fm3
