#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fm3
{

// One display device as the machine lists it.
struct DisplayDevice
{
    // "PCI\VEN_xxxx&DEV_xxxx" with upper-case hexadecimal ids for a PCI
    // device; empty when the device has no PCI ids.
    std::string deviceId;
    bool primary = false;
};

// The operating system's version: the kernel release's first three numbers,
// the platform number and the system's name.
struct OsVersion
{
    int major = 0;
    int minor = 0;
    int build = 0;
    int platformId = 0;
    std::string name;
};

// What the machine tells of its (first) processor; each part may be missing.
struct ProcessorDescription
{
    std::optional<std::string> vendor;
    std::optional<std::string> identifier;
    std::optional<int> megahertz;
};

using HardwareAddress = std::array<std::uint8_t, 6>;

// The machine's description for the graphics presets and the system
// information record: display devices, video memory, operating system,
// processor and network adapters. The running machine's provider reads the
// kernel's files; tests install one of their own.
class MachineInformation
{
public:
    virtual ~MachineInformation() = default;

    // Display device index (0, 1, 2, ...); false past the last one.
    virtual bool GetDisplayDevice(int index, DisplayDevice& device) = 0;
    // The memory of the primary display device in bytes; false when the
    // device does not tell.
    virtual bool GetVideoMemory(std::int64_t& bytes) = 0;
    virtual bool GetOsVersion(OsVersion& version) = 0;
    // False when there is no processor description at all.
    virtual bool GetProcessor(ProcessorDescription& processor) = 0;
    // Where the primary display device's description is kept; false when
    // there is no display device.
    virtual bool GetVideoDevicePath(std::string& path) = 0;
    // The description of the device at path; false when it cannot be read.
    virtual bool GetDeviceDescription(const std::string& path, std::string& description) = 0;
    // The hardware addresses of the network adapters, loopback left out, in
    // the adapters' order; false when the adapters cannot be listed.
    virtual bool GetAdapterAddresses(std::vector<HardwareAddress>& addresses) = 0;

    // The installed provider, else the running machine's.
    static MachineInformation& Current();
    // Installs a provider (not owned); null restores the running machine's.
    static void Install(MachineInformation* provider);
};

} // namespace Fm3
