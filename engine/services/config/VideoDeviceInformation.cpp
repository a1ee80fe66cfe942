/*
 * Chooses starting graphics settings from the primary display device and the amount of video
 * memory. The device's id text is cut into vendor and device numbers, the chip table turns these
 * into a settings class, and the class picks a row of presets that is written into the
 * configuration. Texture quality is decided separately, from the memory size that the driver or
 * else the kernel reports. The driver query can be replaced through a variable shared by the whole
 * unit.
 */
#include "engine/services/config/VideoDeviceInformation.h"

#include "compat/gl/DriverVideoMemory.h"
#include "compat/os/StartupFaults.h"
#include "compat/os/machine/MachineInformation.h"
#include "engine/foundation/log/Log.h"
#include "engine/services/config/GraphicsChipTable.h"
#include "engine/services/config/SystemConfig.h"

#include <climits>
#include <cstdint>
#include <string>

namespace Fm3
{

namespace
{

constexpr int MediumClass = 1;
constexpr std::int64_t BytesPerMegabyte = 1048576;

struct Presets
{
    const char* resolution;
    int colorDepth;
    int viewDistance;
};

// Indexed directly by a chip's settingsClass, so the chip table may only hold classes 0 to 2
// unless rows are added here.
const Presets ClassPresets[] = {
    {"640 x 480", 16, 100},
    {"800 x 600", 32, 300},
    {"1024 x 768", 32, 300},
};

// The value of up to four hexadecimal digits from position first of text;
// the digits end at the first other character.
unsigned ReadHex4(const std::string& text, std::size_t first)
{
    // Returns 0 when first lies beyond the text or no digit stands there; "4150" gives 0x4150.
    unsigned value = 0;
    for (std::size_t i = first; i < first + 4 && i < text.size(); ++i)
    {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

// The device id of the first display device flagged primary; false when
// there is none.
bool FindPrimaryDevice(MachineInformation& machine, std::string& deviceId)
{
    DisplayDevice device;
    for (int index = 0; machine.GetDisplayDevice(index, device); ++index)
    {
        if (device.primary)
        {
            deviceId = device.deviceId;
            return true;
        }
    }
    return false;
}

// Null means that GetVideoMemory asks QueryDriverVideoMemory.
DriverVideoMemoryQuery driverQuery = nullptr;

// A smaller number stands for more memory: 256 MB gives 0, 128 gives 1. An unknown size of -1
// falls through to 2.
int TextureQualityFor(int megabytes)
{
    if (megabytes >= 256)
        return 0;
    if (megabytes >= 128)
        return 1;
    return 2;
}

} // namespace

void SetDriverVideoMemoryQuery(DriverVideoMemoryQuery query)
{
    driverQuery = query;
}

int GetVideoMemory()
{
    int driverMegabytes = 0;
    std::string source;
    // A driver that succeeds but reports zero or less counts as no answer, and the kernel is asked
    // instead.
    if ((driverQuery ? driverQuery : QueryDriverVideoMemory)(driverMegabytes, source) && driverMegabytes > 0)
    {
        Log::Info("video memory from the driver (%s)", source.c_str());
        return driverMegabytes;
    }
    std::int64_t bytes = 0;
    if (!MachineInformation::Current().GetVideoMemory(bytes))
    {
        Log::Info("video memory unknown: neither the driver nor the kernel tells it");
        return -1;
    }
    Log::Info("video memory from the kernel (mem_info_vram_total)");
    // The division rounds down, so one byte short of 256 MB counts as 255 and gets texture quality
    // 1, not 0. The clamp keeps the narrowing to int in range.
    const std::int64_t megabytes = bytes / BytesPerMegabyte;
    return megabytes > INT_MAX ? INT_MAX : static_cast<int>(megabytes);
}

bool GetVideoDeviceInformation(SystemConfig* config)
{
    StartupFaults::Allocate("video device");
    int settingsClass = MediumClass;
    std::string deviceId;
    if (!FindPrimaryDevice(MachineInformation::Current(), deviceId))
    {
        Log::Error("GetVideoDeviceInformation() failed, using medium settings");
    }
    else
    {
        // The offsets fit ids of the form PCI\VEN_1002&DEV_4150, whose digits begin at 8 and 17.
        // That chip has class 1, which selects 800 x 600, colour depth 32 and view distance 300.
        const unsigned vendor = ReadHex4(deviceId, 8);
        const unsigned device = ReadHex4(deviceId, 17);
        const GraphicsChip* chip =
            GraphicsChipTable::Find(static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(device));
        if (chip)
        {
            Log::Info("Found video device %04x, %04x (%s)", vendor, device, chip->name);
            settingsClass = chip->settingsClass;
        }
        else
        {
            Log::Error("Unknown video device, using medium settings (vendor: %d, device: %d)",
                       static_cast<int>(vendor), static_cast<int>(device));
        }
    }

    const Presets& presets = ClassPresets[settingsClass];
    // The setters only change options that already exist and otherwise log a warning, so config
    // must not be null and must have been merged with its defaults before.
    config->SetSelectedOptionInt("renderer", 0);
    config->SetSelectedOptionString("resolution", presets.resolution);
    config->SetSelectedOptionInt("colordepth", presets.colorDepth);
    config->SetSelectedOptionInt("viewdist", presets.viewDistance);

    const int megabytes = GetVideoMemory();
    Log::Info("available video memory: %d MB", megabytes);
    config->SetSelectedOptionInt("texturequality", TextureQualityFor(megabytes));
    return true;
}

} // namespace Fm3
