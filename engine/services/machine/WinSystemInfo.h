#pragma once

#include "engine/services/machine/SystemInfo.h"

namespace Fm3
{

// The system information of this machine, from the machine-information
// provider: OS ("major.minor.build.platform.name"), CPU
// ("vendor/identifier/MHz", a part the machine does not tell is "unknown"),
// VIDEO (the primary display device's description) and MAC (the adapters'
// hardware addresses joined by '/'). BIOS and HARDDISK stay empty.
class WinSystemInfo : public SystemInfo
{
public:
    // All fields empty.
    WinSystemInfo() = default;

    // False when there is no display device to describe; MAC is then not
    // collected.
    bool Collect() override;
};

} // namespace Fm3
