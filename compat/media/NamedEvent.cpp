/*
 * Implements events as a flag guarded by a mutex and a condition variable, plus a process-wide map
 * from name to event. The registry's lock guards the map and the handle counts, while each event's
 * own lock guards its flag.
 */
#include "compat/media/NamedEvent.h"

#include <chrono>
#include <map>
#include <new>

namespace Fm3
{

namespace
{

std::mutex& RegistryLock()
{
    // Created on first use, so events can also be made while other static objects are still being
    // set up.
    static std::mutex registryLock;
    return registryLock;
}

std::map<std::u16string, NamedEvent*>& Registry()
{
    static std::map<std::u16string, NamedEvent*> events;
    return events;
}

} // namespace

NamedEvent::NamedEvent(std::u16string eventName, bool manual, bool signalled)
    : name(std::move(eventName)), manualReset(manual), set(signalled)
{
}

NamedEvent* NamedEvent::Create(const char16_t* eventName, bool manual, bool signalled)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (eventName != nullptr && *eventName != u'\0')
    {
        auto found = Registry().find(eventName);
        if (found != Registry().end())
        {
            // Counted under the same lock that Close holds while it erases and deletes, so a found
            // event cannot vanish before its new handle counts. The manual and signalled arguments
            // are ignored here.
            ++found->second->handles;
            return found->second;
        }
    }
    auto* event = new (std::nothrow) NamedEvent(eventName != nullptr ? eventName : u"", manual, signalled);
    if (event != nullptr && !event->name.empty())
        Registry()[event->name] = event;
    return event;
}

void NamedEvent::Close()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (--handles > 0)
        return;
    if (!name.empty())
        Registry().erase(name);
    // The guard holds the registry's mutex, not a member, so it can still unlock after the delete.
    // No thread may be waiting on the event by then.
    delete this;
}

void NamedEvent::Set()
{
    std::lock_guard<std::mutex> guard(lock);
    set = true;
    // An auto-reset signal can satisfy one waiter, so waking more would be wasted. Two calls
    // before any wait still release just one, as the flag does not count.
    if (manualReset)
        changed.notify_all();
    else
        changed.notify_one();
}

void NamedEvent::Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    set = false;
}

void NamedEvent::Wait()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return set; });
    if (!manualReset)
        set = false;
}

bool NamedEvent::WaitFor(std::uint32_t milliseconds)
{
    std::unique_lock<std::mutex> guard(lock);
    // The flag is tested before sleeping and after every wakeup, so an earlier Set is not missed
    // and a spurious wakeup is not taken for a signal. With 0 milliseconds this just polls.
    if (!changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return set; }))
        return false;
    if (!manualReset)
        set = false;
    return true;
}

} // namespace Fm3
