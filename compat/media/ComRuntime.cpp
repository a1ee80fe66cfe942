/*
 * Counts open entries to the media runtime in one atomic counter for the whole process.
 */
#include "compat/media/ComTypes.h"

namespace Fm3
{

namespace
{
std::atomic<int> entries{0};
}

HRESULT CoInitialize(void*)
{
    return entries.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Retries if another thread changed the count, and stops at zero so that unmatched calls
    // cannot make it negative.
    int count = entries.load();
    while (count > 0 && !entries.compare_exchange_weak(count, count - 1))
    {
    }
}

int ComEntryCount()
{
    return entries.load();
}

} // namespace Fm3
