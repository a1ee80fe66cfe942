#pragma once

#include "engine/scene/geometry/Geometry.h"

namespace Fm3
{

// Lines through the vertices: separate segments (pairs of indices) unless
// contiguous; a contiguous line is an open strip, or a closed loop.
class Polyline : public Geometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Polyline();
    // All vertices active, indexed 0 to n - 1.
    Polyline(Vector3fArray* vertices, bool closed, bool contiguous);
    ~Polyline() override;

    int GetActiveQuantity() const { return activeQuantity; }
    // Clamped to 0 .. the vertex quantity.
    void SetActiveQuantity(int n);
    bool IsClosed() const { return closed; }
    bool IsContiguous() const { return contiguous; }
    void SetFlags(bool closed, bool contiguous);

    // Stream form after the Geometry part: int32 active quantity, bool
    // closed, bool contiguous. The type follows the loaded flags.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void UpdateType();

    int activeQuantity;
    bool closed;
    bool contiguous;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Polyline)
