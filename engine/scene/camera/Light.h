#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

// A light source placed by its own transformation: location, and the
// direction, up and right axes as the columns of the rotation (in that
// order, unlike a camera). It takes effect when it is attached to a spatial
// object: the render-state update hands it to every geometry below that
// object. A light is never drawn. Every setter runs the world update at
// once, so the light's frame and the bounds up to the root are current.
class Light : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Type
    {
        Ambient = 0,
        Directional,
        Point,
        Spot
    };

    // On, black, intensity 1, no attenuation; at the origin looking down -Z
    // with +Y up.
    explicit Light(int lightType = Ambient);
    ~Light() override;

    void SetLocation(const Vector3f& location);
    void SetAxes(const Vector3f& direction, const Vector3f& up, const Vector3f& right);
    void SetFrame(const Vector3f& location, const Vector3f& direction, const Vector3f& up,
                  const Vector3f& right);
    // The direction is taken as unit length; up and right complete it to an
    // orthonormal frame.
    void SetDirection(const Vector3f& direction);
    Vector3f GetLocation() const { return local.GetTranslate(); }
    Vector3f GetDirection() const { return local.GetRotate().GetColumn(0); }
    Vector3f GetUp() const { return local.GetRotate().GetColumn(1); }
    Vector3f GetRight() const { return local.GetRotate().GetColumn(2); }

    int GetLightType() const { return lightType; }
    void SetLightType(int type) { lightType = type; }
    const ColorRGBA& GetAmbient() const { return ambient; }
    void SetAmbient(const ColorRGBA& color) { ambient = color; }
    const ColorRGBA& GetDiffuse() const { return diffuse; }
    void SetDiffuse(const ColorRGBA& color) { diffuse = color; }
    const ColorRGBA& GetSpecular() const { return specular; }
    void SetSpecular(const ColorRGBA& color) { specular = color; }
    // Multiplies the three colours.
    float GetIntensity() const { return intensity; }
    void SetIntensity(float value) { intensity = value; }
    float GetConstant() const { return constant; }
    float GetLinear() const { return linear; }
    float GetQuadratic() const { return quadratic; }
    void SetAttenuation(float constantFactor, float linearFactor, float quadraticFactor)
    {
        constant = constantFactor;
        linear = linearFactor;
        quadratic = quadraticFactor;
    }
    // The factors apply only while attenuation is on (else 1, 0, 0).
    bool IsAttenuated() const { return attenuate; }
    void SetAttenuated(bool value) { attenuate = value; }
    bool IsOn() const { return on; }
    void SetOn(bool value) { on = value; }
    float GetExponent() const { return exponent; }
    void SetExponent(float value) { exponent = value; }
    // Half-angle of the spot cone, radians.
    float GetAngle() const { return angle; }
    void SetAngle(float value) { angle = value; }

    // The world bound is a point: the local translation in world space.
    void ComputeWorldBound() override;
    // Lights are not picked, gather no states and draw nothing.
    void DoPick(const Ray& ray, Array<PickRecord*>& results) override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;

    // Stream form after the Spatial part: int32 type; ambient, diffuse and
    // specular (r, g, b, a); intensity, constant, linear, quadratic; bool
    // attenuate; bool on; exponent, angle.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    std::int32_t lightType;
    ColorRGBA ambient;
    ColorRGBA diffuse;
    ColorRGBA specular;
    float intensity;
    float constant;
    float linear;
    float quadratic;
    bool attenuate;
    bool on;
    float exponent;
    float angle;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Light)
