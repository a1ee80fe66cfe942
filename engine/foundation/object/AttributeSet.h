#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/AttributeCollection.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

// An attribute whose value is a set of counted object references ("Set"):
// an object is held at most once. Removal moves the last element into the
// freed slot, so the order of the others may change.
//
// Stored form (as an owned AttributeArray's): a bool (true) and an int32
// element count, then the link id of every element. The stream's
// registration pass registers the elements (each is saved as a record of
// its own), and its link pass resolves the ids into references; an id that
// resolves to nothing is dropped.
class AttributeSet : public AttributeCollection
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    using Elements = Array<Pointer<Object>>;

    AttributeSet();
    ~AttributeSet() override;

    // An empty set: capacity 1, growth step 1.
    void CreateValue() override;
    int GetValueSize() const override;
    void RegisterValue(Stream& stream, Object* owner, const char* streamName) override;
    bool LoadValue(Stream& stream) override;
    void SaveValue(Stream& stream) override;
    void LinkValue(Stream& stream, StreamLink* record) override;
    // Binds the attribute to that set of another object (not owned).
    void SetValue(Elements* elements);

    int GetQuantity() const;
    // The element at that index (clamped); null when the set is empty.
    Object* GetElement(int index) const;
    bool Contains(const Object* object) const;
    // Takes one reference to the object; false (and nothing changes) for
    // null, for an object already held and without a value.
    virtual bool Add(Object* object);
    // Releases the set's reference; false when the object is not held.
    virtual bool Remove(const Object* object);
    // Empties the set and gives it that capacity and growth step (each at
    // least 1).
    void SetCapacity(int capacity, int growBy);

protected:
    explicit AttributeSet(const char* word);
    void FreeValue() override;
    Elements* Items() const { return static_cast<Elements*>(value); }
    int IndexOf(const Object* object) const;
    // Whether one more element fits (a full array without growth step would
    // overwrite its last element).
    bool HasRoom() const;

private:
    // The array a set makes for itself: capacity 1, growth step 1.
    class OwnedElements final : public Elements
    {
    public:
        OwnedElements() : Elements(1, 1) {}
    };

    // The ids read by LoadValue, until the link pass resolves them.
    std::vector<std::uint32_t> loadedIds;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AttributeSet)
