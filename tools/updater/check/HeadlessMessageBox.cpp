// The message box of the version check's library, in place of the
// program's (shell/UpdaterMessageBox.cpp), which needs the window system: the
// check is never interactive, so it shows nothing.
#include "tools/updater/shell/UpdaterLog.h"

namespace Fm3
{

void UpdaterMessageBox(const char*)
{
}

} // namespace Fm3
