#pragma once

#include "engine/effects/particles/ParticleSystem.h"
#include "engine/foundation/math/Vector3d.h"

namespace Fm3
{

// The particle system of falling snow: flakes that never die, kept inside a
// box centred on the mesh's world translation. Whatever leaves the box on
// one side comes back on the opposite side, so a few hundred flakes snow
// endlessly around a mesh that travels with the camera.
class WrappingParticleSystem : public ParticleSystem
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // A box of 1 x 1 x 1.
    WrappingParticleSystem();
    WrappingParticleSystem(double sizeX, double sizeY, double sizeZ);
    ~WrappingParticleSystem() override;

    // The forces, then every live flake is moved by whole box sizes into
    // the box about the mesh. The step that follows records the moved
    // position as the previous one, so no flake shows the jump.
    void UpdateForces(double time) override;

    const Vector3d& GetCentre() const { return centre; }
    const Vector3d& GetBoxSize() const { return boxSize; }

    // Stream form: the ParticleSystem part, then the box size (3 doubles).
    // The centre comes from the mesh at the next update.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Vector3d centre;
    Vector3d boxSize;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::WrappingParticleSystem)
