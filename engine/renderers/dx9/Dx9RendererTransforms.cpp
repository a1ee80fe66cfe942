// The Direct3D 9 renderer's camera and transforms: projection, viewport and
// view of the frame, the world matrix of each geometry, the screen
// transformation, and the matrices of program constants.

#include "compat/d3d9/D3dx9Math.h"
#include "engine/renderers/common/MatrixOption.h"
#include "engine/renderers/common/WorldMatrix.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"

namespace Fm3
{

namespace
{

// The unit square seen along -z from (0, 0, 1), as the screen sees it.
void UnitSquareProjection(D3DXMATRIX& projection)
{
    // The square's corners (0,0) and (1,1) land on the corners of the whole viewport. With the eye
    // at z 1 and the range 0 to 1, a point at z 1 gets depth 0 and a point at z 0 gets depth 1.
    D3DXMatrixOrthoOffCenterRH(&projection, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

void UnitSquareView(D3DXMATRIX& view)
{
    const D3DXVECTOR3 eye{0.0f, 0.0f, 1.0f};
    const D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    D3DXMatrixLookAtRH(&view, &eye, &at, &up);
}

D3DXVECTOR3 ToD3dx(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// A matrix of the device in the engine's row-major layout.
void ToEngine(const D3DXMATRIX& m, float* out)
{
    TransposeMatrix(&m.m[0][0], out);
}

} // namespace

// The matrix stays in the member after it is sent, because the program constants and the screen
// transformation read it from there. Without a device the call returns early and leaves the member
// as it was.
void Dx9Renderer::ApplyProjection()
{
    if (!device)
        return;
    if (camera)
    {
        float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
        camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
        if (camera->IsKindOf(PerspectiveCamera::ClassType()))
            D3DXMatrixPerspectiveOffCenterRH(&projection, rMin, rMax, uMin, uMax, dMin, dMax);
        else if (camera->IsKindOf(ParallelCamera::ClassType()))
            D3DXMatrixOrthoOffCenterRH(&projection, rMin, rMax, uMin, uMax, dMin, dMax);
        // The engine looks along +z of its view space, Direct3D's right-handed
        // matrices along -z.
        for (float& element : projection.m[2])
            element = -element;
    }
    else
    {
        // No z flip on this path: UnitSquareView leaves its z alone too, so the pair still agrees.
        // Flipping one without the other would put the square behind the eye.
        UnitSquareProjection(projection);
    }
    lastResult = device->SetTransform(D3DTS_PROJECTION, &projection);
}

void Dx9Renderer::ApplyViewport()
{
    if (!device)
        return;
    const ViewportArea area = GetViewportArea();
    D3DVIEWPORT9 viewport{};
    viewport.X = static_cast<DWORD>(static_cast<int>(area.left * area.width));
    // The area's edges are fractions measured from the bottom, while Direct3D counts rows from the
    // top. With height 600, top 0.75 and bottom 0.25, Y is 0.25 * 600 = 150 and Height is 0.5 *
    // 600 = 300. The casts drop any fraction of a pixel.
    viewport.Y = static_cast<DWORD>(static_cast<int>((1.0f - area.top) * area.height));
    viewport.Width = static_cast<DWORD>(static_cast<int>((area.right - area.left) * area.width));
    viewport.Height = static_cast<DWORD>(static_cast<int>((area.top - area.bottom) * area.height));
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    lastResult = device->SetViewport(&viewport);
}

void Dx9Renderer::ApplyView()
{
    if (!device)
        return;
    if (camera)
    {
        // The camera's local frame, not its world frame.
        const D3DXVECTOR3 eye = ToD3dx(camera->GetLocation());
        const Vector3f direction = camera->GetDirection();
        // The look-at function wants a point rather than a direction, so the target lies one
        // direction vector ahead of the eye.
        const D3DXVECTOR3 at{eye.x + direction.x, eye.y + direction.y, eye.z + direction.z};
        const D3DXVECTOR3 up = ToD3dx(camera->GetUp());
        D3DXMatrixLookAtRH(&view, &eye, &at, &up);
        // This negates view-space z, the third column under Direct3D's row vectors. A point 5
        // units ahead comes out of the look-at matrix at z -5 and becomes +5. The negated third
        // row in ApplyProjection cancels the sign again, so both flips must stay or go together.
        for (auto& row : view.m)
            row[2] = -row[2];
    }
    else
    {
        UnitSquareView(view);
    }
    lastResult = device->SetTransform(D3DTS_VIEW, &view);
}

void Dx9Renderer::SetWorldOnDevice()
{
    if (device)
        lastResult = device->SetTransform(D3DTS_WORLD, &world);
}

// There is one slot for the saved matrix, shared with SetScreenTransformation. Each call therefore
// needs its restore before the next save, or the outer matrix is lost.
void Dx9Renderer::SetWorld(const Spatial* spatial)
{
    savedWorld = world;
    BuildWorldMatrix(spatial->world, &world.m[0][0]);
    SetWorldOnDevice();
    // Scale in the world matrix also changes the length of normals, which would distort
    // fixed-function lighting, so the device renormalises them for this object.
    if (device && WorldScalesNormals(spatial->world))
        lastResult = device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
}

// The same scale test decides whether to switch normalising off, so the spatial's world
// transformation must not change between SetWorld and this call.
void Dx9Renderer::RestoreWorld(const Spatial* spatial)
{
    if (device && WorldScalesNormals(spatial->world))
        lastResult = device->SetRenderState(D3DRS_NORMALIZENORMALS, 0);
    world = savedWorld;
    SetWorldOnDevice();
}

// All three matrices are saved and replaced even without a device, so the members and
// RestoreScreenTransformation stay consistent. Each save must come before the member is
// overwritten.
void Dx9Renderer::SetScreenTransformation()
{
    savedWorld = world;
    D3DXMatrixIdentity(&world);
    SetWorldOnDevice();
    savedProjection = projection;
    UnitSquareProjection(projection);
    savedView = view;
    UnitSquareView(view);
    if (!device)
        return;
    lastResult = device->SetTransform(D3DTS_PROJECTION, &projection);
    lastResult = device->SetTransform(D3DTS_VIEW, &view);
}

void Dx9Renderer::RestoreScreenTransformation()
{
    world = savedWorld;
    projection = savedProjection;
    view = savedView;
    SetWorldOnDevice();
    if (!device)
        return;
    lastResult = device->SetTransform(D3DTS_PROJECTION, &projection);
    lastResult = device->SetTransform(D3DTS_VIEW, &view);
}

void Dx9Renderer::GetModelMatrixConstant(int option, float* result)
{
    GetWorldMatrixConstant(&world.m[0][0], option, result);
}

void Dx9Renderer::GetProjectionMatrixConstant(int option, float* result)
{
    // For a camera projection this includes the flipped z sign, so it fits view-space positions
    // that grow along +z.
    ToEngine(projection, result);
    ApplyMatrixOption(option, result);
}

void Dx9Renderer::GetModelViewMatrixConstant(int option, float* result)
{
    float v[16];
    float w[16];
    ToEngine(view, v);
    ToEngine(world, w);
    // After transposing, vectors stand on the right of the matrix, so the world matrix is the
    // right-hand factor and acts first.
    MultiplyMatrix(v, w, result);
    ApplyMatrixOption(option, result);
}

void Dx9Renderer::GetModelViewProjectionMatrixConstant(int option, float* result)
{
    float p[16];
    float v[16];
    float w[16];
    float vw[16];
    ToEngine(projection, p);
    ToEngine(view, v);
    ToEngine(world, w);
    MultiplyMatrix(v, w, vw);
    // Projection goes on the left of the view and world product, as it acts last. The option is
    // applied to the finished product, not to the separate factors.
    MultiplyMatrix(p, vw, result);
    ApplyMatrixOption(option, result);
}

} // namespace Fm3
