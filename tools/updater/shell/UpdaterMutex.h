#pragma once

namespace Fm3
{

// The single-instance lock of the updater per game and edition, the named
// mutex "HalvorineUpdater-<game>-<edition>". The updater holds it only when
// no other holder had it: 11 attempts, each failed one followed by a pause
// of 1 s; after the last "Another Updater is still running. Exiting..." is
// logged (and shown when interactive) and false returned.
bool AcquireUpdaterMutex();
// Lets go of a held lock; nothing when none is held.
void ReleaseUpdaterMutex();

} // namespace Fm3
