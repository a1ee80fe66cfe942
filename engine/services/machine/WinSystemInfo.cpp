/*
 * Collects the fields by asking the machine information for one item after another and formatting
 * each answer as text. The OS or CPU query may fail without ending the run, which just leaves that
 * field unset, whereas a failed display query ends it.
 */
#include "engine/services/machine/WinSystemInfo.h"

#include "compat/os/machine/MachineInformation.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// Indices for GetField, which must follow the order of the names in SystemInfo.
enum Field
{
    Os = 0,
    Cpu = 2,
    Video = 3,
    Mac = 4,
};

String OsText(const OsVersion& version)
{
    // Four ints of at most 11 characters, four dots and the terminator need 49 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d.", version.major, version.minor, version.build,
                  version.platformId);
    // The format ends in a dot, so the name follows directly: 5, 1, 2600 and 2 give "5.1.2600.2."
    // and then the name.
    return String(text) + String(version.name.c_str());
}

String CpuText(const ProcessorDescription& processor)
{
    // Stays "unknown" unless the processor description has a clock rate.
    String speed("unknown");
    if (processor.megahertz)
        IntToString(speed, *processor.megahertz, 1);
    const String vendor(processor.vendor ? processor.vendor->c_str() : "unknown");
    const String identifier(processor.identifier ? processor.identifier->c_str() : "unknown");
    return vendor + String("/") + identifier + String("/") + speed;
}

// An empty list gives an empty text, which Serialize then leaves out.
String MacText(const std::vector<HardwareAddress>& addresses)
{
    String text("");
    for (std::size_t i = 0; i < addresses.size(); ++i)
    {
        const HardwareAddress& a = addresses[i];
        // Six two-digit parts and five colons make 17 characters, plus the terminator.
        char address[24];
        std::snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", a[0], a[1], a[2], a[3], a[4],
                      a[5]);
        if (i > 0)
            text += '/';
        text += String(address);
    }
    return text;
}

} // namespace

bool WinSystemInfo::Collect()
{
    MachineInformation& machine = MachineInformation::Current();

    OsVersion version;
    if (machine.GetOsVersion(version))
        GetField(Os) = OsText(version);

    ProcessorDescription processor;
    if (machine.GetProcessor(processor))
        GetField(Cpu) = CpuText(processor);

    Log::Debug("opening key Hardware\\devicemap\\video");
    std::string path;
    Log::Debug("query value \\device\\video0");
    // Leaving here keeps the OS and CPU texts already stored; the path found is needed for the
    // description query below.
    if (!machine.GetVideoDevicePath(path))
        return false;
    Log::Debug(" -> %s", path.c_str());
    Log::Debug("opening key %s", path.c_str());
    Log::Debug("query value Device Description");
    std::string description;
    if (!machine.GetDeviceDescription(path, description))
        return false;
    GetField(Video) = String(description.c_str());

    std::vector<HardwareAddress> addresses;
    if (machine.GetAdapterAddresses(addresses))
        GetField(Mac) = MacText(addresses);
    return true;
}

} // namespace Fm3
