#pragma once

#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

// A set of points, the first `active quantity` vertices.
class Polypoint : public Geometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Polypoint();
    ~Polypoint() override;

    int GetActiveQuantity() const { return activeQuantity; }
    // Clamped to 0 .. the vertex quantity.
    void SetActiveQuantity(int n);

    // Stream form after the Geometry part: int32 active quantity.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    int activeQuantity;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Polypoint)
