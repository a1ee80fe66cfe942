#pragma once

#include <mutex>

namespace Fm3
{

// A recursive mutual-exclusion lock shared by the main thread and the task
// worker. The owner of a lock holds a pointer from Create and hands it back to
// Destroy; the same thread may enter a lock it already holds.
class Mutex
{
public:
    // Allocates and initialises a lock; null when memory is exhausted.
    static Mutex* Create();
    // Null is ignored by all three.
    static void Enter(Mutex* mutex);
    static void Leave(Mutex* mutex);
    static void Destroy(Mutex* mutex);

private:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    std::recursive_mutex lock;
};

} // namespace Fm3
