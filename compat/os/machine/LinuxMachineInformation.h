#pragma once

#include "compat/os/machine/MachineInformation.h"

#include <string>
#include <vector>

namespace Fm3
{

// The running machine's description, read from the kernel:
// - display devices: the DRM cards "cardN" under <sys>/class/drm in card
//   order; the primary one is the card whose device reports boot_vga 1, else
//   the first card; ids from the device's PCI vendor and device files, video
//   memory from its mem_info_vram_total where the driver offers it, the
//   description from its driver's name and its ids;
// - the operating system from uname (the release's first three numbers, the
//   platform number below, the system's name);
// - the processor from <proc>/cpuinfo ("vendor_id", "model name", "cpu MHz"
//   of the first processor);
// - the network adapters from getifaddrs (packet addresses of six bytes,
//   loopback left out, in interface-index order).
// The two roots can be moved for tests.
class LinuxMachineInformation : public MachineInformation
{
public:
    // The platform number of this system in the operating-system version.
    static constexpr int PlatformId = 5;

    explicit LinuxMachineInformation(std::string sysRoot = "/sys", std::string procRoot = "/proc");

    bool GetDisplayDevice(int index, DisplayDevice& device) override;
    bool GetVideoMemory(std::int64_t& bytes) override;
    bool GetOsVersion(OsVersion& version) override;
    bool GetProcessor(ProcessorDescription& processor) override;
    bool GetVideoDevicePath(std::string& path) override;
    bool GetDeviceDescription(const std::string& path, std::string& description) override;
    bool GetAdapterAddresses(std::vector<HardwareAddress>& addresses) override;

    // The first three numbers of a kernel release text ("6.1.0-18-amd64"
    // gives 6, 1, 0); missing numbers are 0.
    static void ParseKernelRelease(const std::string& release, OsVersion& version);

private:
    // The device directories of the cards, in card order.
    std::vector<std::string> ListCards() const;
    // The device directory of the primary card; empty without cards.
    std::string PrimaryCard() const;

    std::string sysRoot;
    std::string procRoot;
};

} // namespace Fm3
