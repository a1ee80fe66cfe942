#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace Fm3
{

// An event that threads wait on, over a condition variable. Auto-reset: a
// signal releases one wait and clears itself; manual-reset: it stays set
// until Reset. Events with a name are shared within the process: creating
// one whose name exists opens that event (which keeps its kind and state).
class NamedEvent
{
public:
    // A handle to a new or existing event (null name: a private one); null
    // when no memory is left. Each handle is given back with Close.
    static NamedEvent* Create(const char16_t* name, bool manualReset, bool signalled);

    void Set();
    void Reset();
    // Waits until the event is set.
    void Wait();
    // Waits at most that many milliseconds; false when the time ran out.
    bool WaitFor(std::uint32_t milliseconds);
    // Gives the handle back; the event goes with the last one.
    void Close();

    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

private:
    NamedEvent(std::u16string name, bool manualReset, bool signalled);
    ~NamedEvent() = default;

    const std::u16string name;
    const bool manualReset;
    std::mutex lock;
    std::condition_variable changed;
    bool set;
    int handles = 1; // under the registry's lock
};

} // namespace Fm3
