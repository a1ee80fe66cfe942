#include "compat/os/machine/MachineInformation.h"

#include "compat/os/machine/LinuxMachineInformation.h"

#include <atomic>

namespace Fm3
{

namespace
{

std::atomic<MachineInformation*> installed{nullptr};

} // namespace

MachineInformation& MachineInformation::Current()
{
    if (MachineInformation* provider = installed.load())
        return *provider;
    static LinuxMachineInformation machine;
    return machine;
}

void MachineInformation::Install(MachineInformation* provider)
{
    installed.store(provider);
}

} // namespace Fm3
