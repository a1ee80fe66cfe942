/*
 * Takes and releases the named lock that keeps a second updater off the same game and edition. The
 * held lock lives in state.mutex, whose being non-null also means "held", so acquiring twice is
 * harmless. Game and edition must have been read from the options before acquiring, as they form
 * the name.
 */
#include "tools/updater/shell/UpdaterMutex.h"

#include "compat/os/NamedMutex.h"
#include "compat/os/TerminationSignals.h"
#include "tools/updater/shell/UpdaterLog.h"
#include "tools/updater/shell/UpdaterState.h"

#include <string>

namespace Fm3
{

namespace
{

const int MutexAttempts = 11;
const int MutexPauseMilliseconds = 1000;
// The name's limit, as the system's mutex names have.
const std::size_t MaximumNameLength = 259;

} // namespace

bool AcquireUpdaterMutex()
{
    UpdaterState& state = Updater();
    if (state.mutex)
        return true;
    std::u16string name = WidenForMessage("HalvorineUpdater-") + WidenForMessage(state.game.GetText()) + u"-" +
                          WidenForMessage(state.edition.GetText());
    if (name.size() > MaximumNameLength)
        name.resize(MaximumNameLength);
    for (int attempt = 0; attempt < MutexAttempts; ++attempt)
    {
        bool existed = false;
        state.mutex = NamedMutex::Create(name, existed);
        if (state.mutex)
            return true;
        // SIGTERM or Ctrl-C ends the wait at once.
        if (IsTerminationRequested())
        {
            UpdaterLog("terminated");
            return false;
        }
        // The last failed attempt pauses too, so the refusal comes after 11 pauses of 1000 ms,
        // about 11 s.
        UpdaterSleep(MutexPauseMilliseconds);
    }
    const char* const message = "Another Updater is still running. Exiting...";
    UpdaterLog(message);
    UpdaterMessageBox(message);
    return false;
}

void ReleaseUpdaterMutex()
{
    UpdaterState& state = Updater();
    delete state.mutex;
    // Cleared so that a second release deletes null, which does nothing, and a later acquire
    // creates the lock anew.
    state.mutex = nullptr;
}

} // namespace Fm3
