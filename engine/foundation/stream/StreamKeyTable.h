#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fm3
{

// An open-addressed table of non-zero keys (addresses or ids) with a 32-bit
// value each, for the stream's per-object bookkeeping: an entry costs no
// allocation of its own and a look-up is one probe or two. Key 0 is never
// entered. Emptying marks every slot free at once (a new generation).
//
// With a NearShift, keys are first placed by their value shifted right by
// it, so that addresses close together take slots close together and a run
// of objects made one after another is entered and found about in order
// rather than all over the table. Keys that crowd that way (long probe
// runs) turn the table to scattered places until it is emptied.
template <typename Key, unsigned NearShift = 0>
class StreamKeyTable
{
public:
    int GetQuantity() const { return quantity; }

    // Enters the key with the value; false (the old value kept) when the key
    // is there already, or for key 0. One probe run either way: a look-up
    // first is not needed to keep the growing path out of the caller.
    bool Insert(Key key, std::uint32_t value = 0)
    {
        if (key == 0)
            return false;
        // Near places are kept at most half full.
        const std::size_t load = IsScattered() ? 3 : 2;
        if (4 * (static_cast<std::size_t>(quantity) + 1) > load * slots.size())
            Grow(slots.empty() ? 1024 : 2 * slots.size());
        std::size_t i = Home(key);
        std::size_t run = 0;
        for (; slots[i].mark == generation; i = (i + 1) & mask)
        {
            if (slots[i].key == key)
                return false;
            ++run;
        }
        if constexpr (NearShift > 0)
        {
            probes += run;
            if (!scattered && (run > MaxRun || probes > 8 * (static_cast<std::size_t>(quantity) + 128)))
                return Scatter(key, value);
        }
        slots[i] = Slot{key, value, generation};
        ++quantity;
        return true;
    }

    // The value entered with the key, or null.
    const std::uint32_t* Find(Key key) const
    {
        if (key == 0 || quantity == 0)
            return nullptr;
        for (std::size_t i = Home(key); slots[i].mark == generation; i = (i + 1) & mask)
        {
            if (slots[i].key == key)
                return &slots[i].value;
        }
        return nullptr;
    }

    // Find for a key that, when entered, lies within a few slots of its
    // first place (as near places mostly do); null when it is not found
    // there.
    const std::uint32_t* FindNear(Key key) const
    {
        if (quantity == 0)
            return nullptr;
        std::size_t i = Home(key);
        for (int k = 0; k < NearProbes && slots[i].mark == generation; ++k, i = (i + 1) & mask)
        {
            if (slots[i].key == key)
                return &slots[i].value;
        }
        return nullptr;
    }

    // Starts fetching the memory a look-up of the key reads first.
    void Prefetch(Key key) const
    {
        if (!slots.empty())
            __builtin_prefetch(&slots[Home(key)]);
    }

    // Room for that many keys without growing.
    void Reserve(int count)
    {
        std::size_t capacity = slots.empty() ? 1024 : slots.size();
        while (4 * static_cast<std::size_t>(count) > 3 * capacity)
            capacity *= 2;
        if (capacity > slots.size())
            Grow(capacity);
    }

    // Empties the table without writing its slots: the entries of earlier
    // generations count as free.
    void RemoveAll()
    {
        if (quantity > 0 && ++generation == 0)
        {
            slots.assign(slots.size(), Slot{0, 0, 0});
            generation = 1;
        }
        quantity = 0;
        probes = 0;
        scattered = false; // near places are tried again with the next keys
    }

    // Whether the keys went to scattered places (always without NearShift).
    bool IsScattered() const { return NearShift == 0 || scattered; }

private:
    // A slot is taken when its mark is the table's generation.
    struct Slot
    {
        Key key;
        std::uint32_t value;
        std::uint32_t mark;
    };

    // Slots FindNear looks at.
    static constexpr int NearProbes = 4;
    // Longest probe run allowed to near places.
    static constexpr std::size_t MaxRun = 32;

    std::size_t Home(Key key) const
    {
        if constexpr (NearShift > 0)
        {
            if (!scattered)
                return static_cast<std::size_t>(key >> NearShift) & mask;
        }
        const std::uint64_t h = static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask;
    }

    [[gnu::noinline]] bool Scatter(Key key, std::uint32_t value)
    {
        scattered = true;
        Grow(slots.size());
        return Insert(key, value);
    }

    [[gnu::noinline]] void Grow(std::size_t capacity)
    {
        std::vector<Slot> old;
        old.swap(slots);
        slots.assign(capacity, Slot{0, 0, 0});
        mask = capacity - 1;
        for (const Slot& slot : old)
        {
            if (slot.mark != generation)
                continue;
            std::size_t i = Home(slot.key);
            while (slots[i].mark == generation)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
    }

    std::vector<Slot> slots;
    std::size_t mask = 0;
    int quantity = 0;
    std::uint32_t generation = 1; // never 0, the mark of a slot never taken
    std::size_t probes = 0; // steps past a taken slot by the inserts since RemoveAll
    bool scattered = false;
};

} // namespace Fm3
