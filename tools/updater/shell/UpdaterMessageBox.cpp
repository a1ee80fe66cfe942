/*
 * Shows a message box when the updater is interactive, falling back to standard error if the box
 * cannot be shown; otherwise it does nothing.
 */
#include "tools/updater/shell/UpdaterLog.h"

#include "compat/sdl/WindowServices.h"
#include "tools/updater/shell/UpdaterState.h"

#include <cstdio>

namespace Fm3
{

namespace
{

const char* const BoxTitle = "Halvorine Smart Updater";

} // namespace

void UpdaterMessageBox(const char* text)
{
    if (Updater().interactive && !WindowServices::ShowWarning(nullptr, BoxTitle, text ? text : ""))
        std::fprintf(stderr, "%s: %s\n", BoxTitle, text ? text : "");
}

} // namespace Fm3
