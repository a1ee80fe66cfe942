#pragma once

#include <functional>
#include <mutex>

namespace Fm3
{

// How the cash platform's threads take turns: the state lock guards what
// the platform knows, and the store's turn lets one batch at a time write
// to the database. A batch that may write takes the store's turn for the
// whole batch, before the state lock (never the other way round); every
// call to the database lets go of the state lock while it runs, so that a
// slow database (another process holding the file up to the busy timeout)
// keeps no other session's commands waiting that do not write.
class CashPlatformLocks
{
public:
    // The state held by this thread while it lives: a batch, a preset or a
    // getter. With stores set, the store's turn too, taken first.
    class Section
    {
    public:
        explicit Section(CashPlatformLocks& locks, bool stores = false);
        ~Section();
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

    private:
        CashPlatformLocks& locks;
        std::unique_lock<std::mutex> turn;
    };

    // Within a section of this thread: runs the database call with the
    // state lock let go and the store's turn held (taken for the call when
    // the section has none, with the state lock let go while it waits),
    // and holds the state again before it returns the call's result.
    bool Outside(const std::function<bool()>& call);

private:
    std::mutex storeTurn;
    std::mutex state;
    // Whether the section that holds the state holds the store's turn;
    // read and written with the state held.
    bool holderStores = false;
};

} // namespace Fm3
