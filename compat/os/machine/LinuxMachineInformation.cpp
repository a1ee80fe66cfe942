/*
 * Answers each question by reading the kernel's files or asking the system at that moment; only
 * the two root paths are kept, so two calls may see different cards. The display questions start
 * from ListCards, which finds and orders the device directories, and PrimaryCard, which picks one
 * of them. GetVideoDevicePath hands that directory out and GetDeviceDescription takes such a path
 * back. What cannot be read ends as false, an empty text or an unset part.
 */
#include "compat/os/machine/LinuxMachineInformation.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <ifaddrs.h>
#include <limits.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// fgets takes at most 4095 characters at a time. A longer cpuinfo line arrives in pieces, and
// GetProcessor skips a piece without a colon.
constexpr std::size_t LongestLine = 4096;

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::string::size_type first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The first line of a small kernel file, trimmed; false when it cannot be
// read.
bool ReadFirstLine(const std::string& path, std::string& line)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[LongestLine];
    const bool read = std::fgets(buffer, sizeof buffer, file) != nullptr;
    std::fclose(file);
    if (!read)
        return false;
    // Drops the newline that fgets keeps. A blank first line still counts as read, which is why
    // callers test for an empty text themselves.
    line = Trim(buffer);
    return true;
}

// A PCI id file ("0x10de"): its value, or -1.
long ReadPciId(const std::string& path)
{
    std::string text;
    if (!ReadFirstLine(path, text) || text.empty())
        return -1;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // The whole text must be a number of at most 16 bits, so that DeviceIdOf can print it in four
    // digits. Base 16 accepts the "0x" prefix: "0x10de" gives 4318.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value > 0xFFFF)
        return -1;
    return static_cast<long>(value);
}

// "PCI\VEN_xxxx&DEV_xxxx" of the device directory, or empty.
std::string DeviceIdOf(const std::string& device)
{
    const long vendor = ReadPciId(device + "/vendor");
    const long id = ReadPciId(device + "/device");
    if (vendor < 0 || id < 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "PCI\\VEN_%04lX&DEV_%04lX", vendor, id);
    return text;
}

bool IsBootDevice(const std::string& device)
{
    std::string flag;
    return ReadFirstLine(device + "/boot_vga", flag) && flag == "1";
}

// The card number of a DRM entry "cardN", or -1 for every other entry
// (connectors "card0-HDMI-A-1", render nodes, "version").
int CardNumber(const char* name)
{
    if (std::strncmp(name, "card", 4) != 0 || name[4] == '\0')
        return -1;
    long number = 0;
    for (const char* c = name + 4; *c; ++c)
    {
        // The limit is tested before the next digit is added, so the number stays at or below
        // 10000009 and fits an int. Any character other than a digit rules the entry out, as the
        // '-' in "card0-HDMI-A-1" does.
        if (*c < '0' || *c > '9' || number > 1000000)
            return -1;
        number = number * 10 + (*c - '0');
    }
    return static_cast<int>(number);
}

} // namespace

LinuxMachineInformation::LinuxMachineInformation(std::string sysRoot, std::string procRoot)
    : sysRoot(std::move(sysRoot)), procRoot(std::move(procRoot))
{
}

std::vector<std::string> LinuxMachineInformation::ListCards() const
{
    const std::string drm = sysRoot + "/class/drm";
    std::vector<std::pair<int, std::string>> cards;
    // A directory that cannot be opened gives an empty list, the same as a machine without cards.
    if (DIR* directory = ::opendir(drm.c_str()))
    {
        while (const dirent* entry = ::readdir(directory))
        {
            const int number = CardNumber(entry->d_name);
            if (number >= 0)
                cards.emplace_back(number, drm + "/" + entry->d_name + "/device");
        }
        ::closedir(directory);
    }
    // readdir promises no order. The pairs sort by number first, so card2 comes before card10,
    // which sorting the names as text would reverse.
    std::sort(cards.begin(), cards.end());
    std::vector<std::string> devices;
    for (auto& card : cards)
        devices.push_back(std::move(card.second));
    return devices;
}

std::string LinuxMachineInformation::PrimaryCard() const
{
    // Boot devices are looked for in card order, so the first one wins if several report the flag.
    const std::vector<std::string> cards = ListCards();
    for (const std::string& card : cards)
    {
        if (IsBootDevice(card))
            return card;
    }
    return cards.empty() ? std::string() : cards.front();
}

bool LinuxMachineInformation::GetDisplayDevice(int index, DisplayDevice& device)
{
    const std::vector<std::string> cards = ListCards();
    // The index counts places in the sorted list, not card numbers: a machine with only card1 has
    // it at index 0.
    if (index < 0 || index >= static_cast<int>(cards.size()))
        return false;
    device.deviceId = DeviceIdOf(cards[index]);
    device.primary = cards[index] == PrimaryCard();
    return true;
}

bool LinuxMachineInformation::GetVideoMemory(std::int64_t& bytes)
{
    const std::string card = PrimaryCard();
    std::string text;
    if (card.empty() || !ReadFirstLine(card + "/mem_info_vram_total", text) || text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Since the text is not empty, the test of *end also rejects text without digits, where
    // strtoll leaves end at the start. On failure bytes keeps its old value.
    if (errno != 0 || *end != '\0' || value < 0)
        return false;
    bytes = value;
    return true;
}

void LinuxMachineInformation::ParseKernelRelease(const std::string& release, OsVersion& version)
{
    int numbers[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int& number : numbers)
    {
        // Parsing stops at the first part that does not begin with a digit, and the rest stay 0.
        // "5.15-rc1" gives 5, 15, 0, because the '-' after 15 is not a dot.
        if (at >= release.size() || release[at] < '0' || release[at] > '9')
            break;
        long value = 0;
        for (; at < release.size() && release[at] >= '0' && release[at] <= '9'; ++at)
            value = std::min<long>(value * 10 + (release[at] - '0'), INT_MAX);
        number = static_cast<int>(value);
        if (at >= release.size() || release[at] != '.')
            break;
        ++at;
    }
    version.major = numbers[0];
    version.minor = numbers[1];
    version.build = numbers[2];
}

bool LinuxMachineInformation::GetOsVersion(OsVersion& version)
{
    utsname names{};
    if (::uname(&names) != 0)
        return false;
    // Sets only the three numbers; the platform number and the name are filled in below.
    ParseKernelRelease(names.release, version);
    version.platformId = PlatformId;
    version.name = names.sysname;
    return true;
}

bool LinuxMachineInformation::GetProcessor(ProcessorDescription& processor)
{
    std::FILE* file = std::fopen((procRoot + "/cpuinfo").c_str(), "rb");
    if (!file)
        return false;
    // Cleared first because the loop fills only parts that are still unset, so the first value of
    // a key wins and nothing from the caller's object remains.
    processor = ProcessorDescription();
    char buffer[LongestLine];
    while (std::fgets(buffer, sizeof buffer, file))
    {
        const char* colon = std::strchr(buffer, ':');
        if (!colon)
        {
            // A blank line ends the first processor's block.
            if (Trim(buffer).empty() && (processor.vendor || processor.identifier || processor.megahertz))
                break;
            continue;
        }
        // Split at the first colon, so later colons stay in the value. Trimming removes the tabs
        // that pad the key.
        const std::string key = Trim(std::string(buffer, static_cast<std::size_t>(colon - buffer)));
        const std::string value = Trim(colon + 1);
        if (key == "vendor_id" && !processor.vendor)
        {
            processor.vendor = value;
        }
        else if (key == "model name" && !processor.identifier)
        {
            processor.identifier = value;
        }
        else if (key == "cpu MHz" && !processor.megahertz)
        {
            char* end = nullptr;
            const double megahertz = std::strtod(value.c_str(), &end);
            // The range is checked before the cast, since converting a double that does not fit an
            // int is undefined. The fraction is dropped: "3400.123" gives 3400.
            if (end != value.c_str() && std::isfinite(megahertz) && megahertz >= 0.0 && megahertz < INT_MAX)
                processor.megahertz = static_cast<int>(megahertz);
        }
    }
    std::fclose(file);
    return true;
}

bool LinuxMachineInformation::GetVideoDevicePath(std::string& path)
{
    path = PrimaryCard();
    return !path.empty();
}

bool LinuxMachineInformation::GetDeviceDescription(const std::string& path, std::string& description)
{
    std::string driver;
    char target[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept free for it. The driver's name is
    // the last part of the link's target; if the link cannot be read, the name stays empty and the
    // ids alone describe the device.
    const ssize_t length = ::readlink((path + "/driver").c_str(), target, sizeof target - 1);
    if (length > 0)
    {
        target[length] = '\0';
        const char* slash = std::strrchr(target, '/');
        driver = slash ? slash + 1 : target;
    }
    const std::string ids = DeviceIdOf(path);
    if (driver.empty() && ids.empty())
        return false;
    if (driver.empty())
        description = ids;
    else if (ids.empty())
        description = driver;
    else
        description = driver + " (" + ids + ")";
    return true;
}

bool LinuxMachineInformation::GetAdapterAddresses(std::vector<HardwareAddress>& addresses)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    std::vector<std::pair<int, HardwareAddress>> found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        // An interface may appear once per address family and may have no address at all; the
        // AF_PACKET entry is the one that carries the hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        HardwareAddress address;
        // Copied out because the list is freed before the addresses are handed over.
        std::memcpy(address.data(), link->sll_addr, address.size());
        found.emplace_back(link->sll_ifindex, address);
    }
    ::freeifaddrs(list);
    // Entries with the same interface index keep the order getifaddrs gave them.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The caller's list is replaced only once the listing has succeeded; it may then be empty
    // although the result is true.
    addresses.clear();
    for (const auto& adapter : found)
        addresses.push_back(adapter.second);
    return true;
}

} // namespace Fm3
