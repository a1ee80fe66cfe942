/*
 * Hands out raw memory blocks and records each by address, so that whatever is left can be freed
 * in one sweep, by Release or at exit. Realloc finds the old size in the record, always moves to a
 * new block and then swaps the entries.
 */
#include "engine/effects/shadow/ShadowScratch.h"

#include "engine/foundation/core/SystemCalls.h"

#include <cstring>
#include <map>

namespace Fm3
{

namespace
{

struct Entry
{
    std::int32_t tag;
    std::size_t bytes;
};

// Built before the main program runs; frees what is left at exit.
class Registry
{
public:
    ~Registry() { FreeAll(); }

    void FreeAll()
    {
        for (const auto& [buffer, entry] : buffers)
            SystemCalls::Deallocate(buffer);
        // The entries now hold freed addresses, so they must go before the next use.
        buffers.clear();
    }

    std::map<void*, Entry> buffers;
};

Registry registry;

} // namespace

void* ShadowScratch::Realloc(void* buffer, std::size_t bytes, std::int32_t tag)
{
    std::size_t oldBytes = 0;
    if (buffer)
    {
        const auto found = registry.buffers.find(buffer);
        if (found == registry.buffers.end())
            return nullptr;
        oldBytes = found->second.bytes;
    }
    if (bytes == 0)
    {
        if (buffer)
        {
            registry.buffers.erase(buffer);
            SystemCalls::Deallocate(buffer);
        }
        return nullptr;
    }
    void* grown = SystemCalls::Allocate(bytes);
    if (!grown)
        return nullptr;
    if (buffer)
    {
        // Copies the smaller size: 100 to 40 bytes copies 40, and so does 40 to 100, leaving the
        // rest unfilled here.
        std::memcpy(grown, buffer, oldBytes < bytes ? oldBytes : bytes);
        registry.buffers.erase(buffer);
        SystemCalls::Deallocate(buffer);
    }
    registry.buffers[grown] = Entry{tag, bytes};
    return grown;
}

void ShadowScratch::Release()
{
    registry.FreeAll();
}

int ShadowScratch::GetCount()
{
    return static_cast<int>(registry.buffers.size());
}

} // namespace Fm3
