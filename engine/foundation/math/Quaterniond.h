#pragma once

namespace Fm3
{

// Four doubles in the order w, x, y, z; the identity rotation by default.
class Quaterniond
{
public:
    constexpr Quaterniond() : w(1.0), x(0.0), y(0.0), z(0.0) {}
    constexpr Quaterniond(double w0, double x0, double y0, double z0) : w(w0), x(x0), y(y0), z(z0) {}

    double w, x, y, z;
};

static_assert(sizeof(Quaterniond) == 32, "Quaterniond must stay packed");

} // namespace Fm3
