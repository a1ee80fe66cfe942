/*
 * Places a recursive lock in a block from SystemCalls, so running out of memory gives null and no
 * exception; Destroy undoes both steps by hand, destructor first, then the block.
 */
#include "engine/foundation/core/Mutex.h"

#include "engine/foundation/core/SystemCalls.h"

#include <new>

namespace Fm3
{

Mutex* Mutex::Create()
{
    void* block = SystemCalls::Allocate(sizeof(Mutex));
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
    mutex->~Mutex();
    SystemCalls::Deallocate(mutex);
}

} // namespace Fm3
