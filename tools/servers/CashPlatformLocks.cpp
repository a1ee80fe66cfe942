#include "tools/servers/CashPlatformLocks.h"

namespace Fm3
{

CashPlatformLocks::Section::Section(CashPlatformLocks& locks, bool stores) : locks(locks)
{
    if (stores)
        turn = std::unique_lock<std::mutex>(locks.storeTurn);
    locks.state.lock();
    locks.holderStores = stores;
}

CashPlatformLocks::Section::~Section()
{
    locks.holderStores = false;
    locks.state.unlock();
}

bool CashPlatformLocks::Outside(const std::function<bool()>& call)
{
    const bool stores = holderStores;
    std::unique_lock<std::mutex> turn(storeTurn, std::defer_lock);
    state.unlock();
    // The state is held again however the call ends, before the store's
    // turn taken for it is let go.
    struct Relock
    {
        CashPlatformLocks& locks;
        bool stores;
        ~Relock()
        {
            locks.state.lock();
            locks.holderStores = stores;
        }
    } relock{*this, stores};
    if (!stores)
        turn.lock();
    return call();
}

} // namespace Fm3
