/*
 * Gives callers the installed provider through an atomic pointer, else a LinuxMachineInformation
 * built on first need; an installed provider must stay alive while callers may use it.
 */
#include "compat/os/machine/MachineInformation.h"

#include "compat/os/machine/LinuxMachineInformation.h"

#include <atomic>

namespace Fm3
{

namespace
{

std::atomic<MachineInformation*> installedProvider{nullptr};

} // namespace

MachineInformation& MachineInformation::Current()
{
    if (MachineInformation* provider = installedProvider.load())
        return *provider;
    static LinuxMachineInformation machine;
    return machine;
}

void MachineInformation::Install(MachineInformation* provider)
{
    installedProvider.store(provider);
}

} // namespace Fm3
