#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

// A named point of a model file, in the coordinates of the model that holds
// it; code that knows the name finds it by the object search.
class Locator : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Locator();
    ~Locator() override;

    const Vector3f& GetPosition() const { return position; }
    void SetPosition(const Vector3f& newPosition) { position = newPosition; }

    // After the object part: x, y and z as float32.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Vector3f position;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Locator)
