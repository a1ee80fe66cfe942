#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

// Where the 3-D sound is heard from. The renderer sends the position and the
// factors at its ticks when they are marked changed and clears the marks.
class Listener : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Listener();
    ~Listener() override;

    // Stream form after the object part: bytes factors changed and position
    // changed, floats distance, rolloff and doppler factor, position (3
    // floats), orientation (9 floats, row by row), velocity (3 floats)
    // (74 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    bool factorsChanged;
    bool positionChanged;
    float distanceFactor;
    float rolloffFactor;
    float dopplerFactor;
    Vector3f position;
    Matrix3f orientation;
    Vector3f velocity;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Listener)
