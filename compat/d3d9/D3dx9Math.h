#pragma once

// The D3DX matrix and plane helpers the renderer uses, written from their
// published formulas, in the row-vector convention of D3DMATRIX (a point is
// a row multiplied from the left; the translation is the fourth row).

#include "compat/d3d9/D3d9Types.h"

namespace Fm3
{

struct D3DXMATRIX : D3DMATRIX
{
};

struct D3DXVECTOR3
{
    float x;
    float y;
    float z;
};

struct D3DXVECTOR4
{
    float x;
    float y;
    float z;
    float w;
};

// The plane a x + b y + c z + d = 0.
struct D3DXPLANE
{
    float a;
    float b;
    float c;
    float d;
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// The view from eye towards at with the up direction, right-handed: the
// viewer looks along -z of the view space.
D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Right-handed projections of the volume left..right, bottom..top, near..far
// onto x and y in [-1, 1] and z in [0, 1].
D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float left, float right, float bottom,
                                             float top, float zNear, float zFar);
D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float left, float right, float bottom, float top,
                                       float zNear, float zFar);
// The inverse, or null (out untouched) when the matrix is singular;
// determinant receives the determinant when not null.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
// a x b: first a, then b. out may be a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
// The mirror image in the plane (normalised first).
D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane);
// Flattens geometry onto the plane as seen from the light: w = 0 for a
// light in the direction (x, y, z), w = 1 for one at the point (x, y, z).
D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane);
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);

} // namespace Fm3
