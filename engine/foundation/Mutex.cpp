/*
 * A mutex built in memory from System::Allocate, so that running out of memory gives null;
 * entering, leaving or destroying a null mutex does nothing.
 */
#include "engine/foundation/Mutex.h"

#include "engine/foundation/System.h"

#include <new>

namespace Fm3
{

Mutex* Mutex::Create()
{
    void* block = System::Allocate(sizeof(Mutex));
    if (!block)
        return nullptr;
    return new (block) Mutex();
}

void Mutex::Enter(Mutex* mutex)
{
    if (mutex)
        mutex->lock.lock();
}

void Mutex::Leave(Mutex* mutex)
{
    if (mutex)
        mutex->lock.unlock();
}

void Mutex::Destroy(Mutex* mutex)
{
    if (!mutex)
        return;
    // Placement new requires this explicit destructor call before the block is freed.
    mutex->~Mutex();
    System::Deallocate(mutex);
}

} // namespace Fm3
