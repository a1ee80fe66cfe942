#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <cstdint>

namespace Fm3
{

// A streamable list of particle objects: each entry an object, a number and
// a second object. Copying an entry shares both objects.
class ParticleCascade : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    struct Entry
    {
        Pointer<Object> first;
        std::int32_t value = 0;
        Pointer<Object> second;
    };

    ParticleCascade();
    ~ParticleCascade() override;

    Array<Entry>& GetEntries() { return entries; }
    const Array<Entry>& GetEntries() const { return entries; }

    // Stream form after the Object part: int32 entry count, then per entry
    // a link, an int32 and a link.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Array<Entry> entries;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ParticleCascade)
