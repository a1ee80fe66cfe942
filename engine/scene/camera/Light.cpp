/*
 * Holds a light's colours, attenuation and spot values, and places the light through the local
 * transformation it has as a spatial object. The setters that move or turn it write the local part
 * first and then run the update that brings the world part in line; SetDirection goes through
 * SetAxes for this. Load and Save must keep the same field order, and the stream size has to match
 * them.
 */
#include "engine/scene/camera/Light.h"

#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/BoundingVolume.h"

#include <cfloat>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Light, "Fm3.Light", Spatial)
FM3_IMPLEMENT_FACTORY_WITH(Light, new Light(Light::Ambient))

namespace
{

} // namespace

// The colours are black with alpha 1, and a half-angle of pi leaves the cone open in all
// directions.
Light::Light(int lightType)
    : lightType(lightType), ambient(0.0f, 0.0f, 0.0f, 1.0f), diffuse(0.0f, 0.0f, 0.0f, 1.0f),
      specular(0.0f, 0.0f, 0.0f, 1.0f), intensity(1.0f), constant(1.0f), linear(0.0f), quadratic(0.0f),
      attenuate(false), on(true), exponent(0.0f), angle(Math::PI)
{
    local.SetTranslate(Vector3f::ZERO);
    local.SetRotate(
        Matrix3f::FromColumns(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
    // During construction virtual calls reach Light's own overrides, not those of a class derived
    // from it.
    UpdateTransformsAndBounds(-DBL_MAX, true);
}

Light::~Light() = default;

void Light::SetLocation(const Vector3f& location)
{
    local.SetTranslate(location);
    UpdateTransformsAndBounds(-DBL_MAX, true);
}

void Light::SetAxes(const Vector3f& direction, const Vector3f& up, const Vector3f& right)
{
    local.SetRotate(Matrix3f::FromColumns(direction, up, right));
    UpdateTransformsAndBounds(-DBL_MAX, true);
}

// Sets both parts before a single update, where SetLocation followed by SetAxes would run two.
void Light::SetFrame(const Vector3f& location, const Vector3f& direction, const Vector3f& up,
                     const Vector3f& right)
{
    local.SetTranslate(location);
    local.SetRotate(Matrix3f::FromColumns(direction, up, right));
    UpdateTransformsAndBounds(-DBL_MAX, true);
}

void Light::SetDirection(const Vector3f& direction)
{
    Vector3f u;
    Vector3f v;
    // The basis call works on a copy, so the direction column receives exactly the vector the
    // caller passed. It is not normalised here.
    Vector3f w = direction;
    Vector3f::GenerateOrthonormalBasis(u, v, w, true);
    SetAxes(direction, u, v);
}

void Light::ComputeWorldBound()
{
    worldBound->SetCenter(world.ApplyForward(local.GetTranslate()));
    worldBound->SetRadius(0.0f);
}

void Light::DoPick(const Ray&, Array<PickRecord*>&)
{
}

void Light::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void Light::Draw(Renderer*, bool)
{
}

void Light::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t type = 0;
    float colors[12] = {};
    float factors[4] = {};
    bool flags[2] = {};
    float spot[2] = {};
    // The reads stop at the first failure, and no member of Light is assigned until all have
    // succeeded. The two flags sit between the factors and the spot values, as Save writes them.
    if (!stream.ReadValue4(type) || !stream.ReadValues4(12, colors) || !stream.ReadValues4(4, factors) ||
        !stream.ReadBools(2, flags) || !stream.ReadValues4(2, spot))
        return;
    lightType = type;
    ambient = ColorRGBA(colors[0], colors[1], colors[2], colors[3]);
    diffuse = ColorRGBA(colors[4], colors[5], colors[6], colors[7]);
    specular = ColorRGBA(colors[8], colors[9], colors[10], colors[11]);
    intensity = factors[0];
    constant = factors[1];
    linear = factors[2];
    quadratic = factors[3];
    attenuate = flags[0];
    on = flags[1];
    exponent = spot[0];
    angle = spot[1];
}

void Light::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WriteValue4(lightType);
    const float colors[12] = {ambient.r, ambient.g, ambient.b,  ambient.a,  diffuse.r,  diffuse.g,
                              diffuse.b, diffuse.a, specular.r, specular.g, specular.b, specular.a};
    stream.WriteValues4(12, colors);
    const float factors[4] = {intensity, constant, linear, quadratic};
    stream.WriteValues4(4, factors);
    stream.WriteBool(attenuate);
    stream.WriteBool(on);
    stream.WriteValue4(exponent);
    stream.WriteValue4(angle);
}

int Light::GetMemorySize() const
{
    // Two bytes more than the stream form, since the two bools are padded to 4 bytes ahead of the
    // exponent.
    return Spatial::GetMemorySize() + 80;
}

int Light::GetStreamSize(const StreamFormatVersion& version) const
{
    // 4 for the type, 48 for three colours, 16 for the factors, 2 for the flags and 8 for the
    // exponent and angle.
    return Spatial::GetStreamSize(version) + 78;
}

} // namespace Fm3
