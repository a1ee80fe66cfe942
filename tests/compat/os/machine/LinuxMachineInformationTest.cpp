/*
 * Checks the Linux machine queries mostly against a made-up kernel tree in a temporary folder, so
 * cards and processors can be chosen freely. A test writes the files, points a
 * LinuxMachineInformation at the tree's sys and proc folders and compares the answers. Kernel
 * release parsing is tested on plain strings. Network adapters are the exception: they come from
 * the running machine and are compared with a list that the test reads from /sys itself.
 */
#include "compat/os/machine/LinuxMachineInformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using Fm3::DisplayDevice;
using Fm3::HardwareAddress;
using Fm3::LinuxMachineInformation;
using Fm3::OsVersion;
using Fm3::ProcessorDescription;

namespace
{

// A small tree in the layout of the kernel's /sys and /proc.
class KernelTree
{
public:
    KernelTree()
    {
        const char* base = std::getenv("FM_TEST_TMP");
        const std::string parent = base && *base ? base : "/tmp";
        ::mkdir(parent.c_str(), 0700);
        std::string pattern = parent + "/machineXXXXXX";
        root = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    // Takes the whole tree away, so a machine that reads from it is of use only while the tree
    // lives; the tests declare the tree first.
    ~KernelTree() { std::system(("rm -rf '" + root + "'").c_str()); }

    std::string Sys() const { return root + "/sys"; }
    std::string Proc() const { return root + "/proc"; }

    // Makes each level in turn, as mkdir -p does: for sys/class/drm the slashes at 3 and 9 give
    // sys, then sys/class, and the last round, with no slash left, the full path. A level that
    // exists already makes mkdir fail, which does no harm.
    void MakeDirectory(const std::string& relative) const
    {
        std::string path = root;
        std::size_t at = 0;
        while (at != std::string::npos)
        {
            const std::size_t slash = relative.find('/', at);
            path = root + "/" + relative.substr(0, slash);
            ::mkdir(path.c_str(), 0700);
            at = slash == std::string::npos ? slash : slash + 1;
        }
    }

    // Replaces a file that exists, so a test can change the tree midway. The relative path needs a
    // slash, or the file's own name would be made as a folder.
    void Write(const std::string& relative, const std::string& text) const
    {
        MakeDirectory(relative.substr(0, relative.rfind('/')));
        std::FILE* file = std::fopen((root + "/" + relative).c_str(), "wb");
        // A fatal assertion returns from this method only, not from the test, and it compiles only
        // in functions that return void.
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }

    void Link(const std::string& relative, const std::string& target) const
    {
        MakeDirectory(relative.substr(0, relative.rfind('/')));
        ASSERT_EQ(::symlink(target.c_str(), (root + "/" + relative).c_str()), 0);
    }

    // A DRM card with a PCI device; empty texts leave their file out.
    void Card(const std::string& name, const std::string& vendor, const std::string& device,
              const std::string& bootVga, const std::string& driver, const std::string& vram = "") const
    {
        const std::string dir = "sys/class/drm/" + name + "/device";
        MakeDirectory(dir);
        if (!vendor.empty())
            Write(dir + "/vendor", vendor + "\n");
        if (!device.empty())
            Write(dir + "/device", device + "\n");
        if (!bootVga.empty())
            Write(dir + "/boot_vga", bootVga + "\n");
        if (!vram.empty())
            Write(dir + "/mem_info_vram_total", vram + "\n");
        // The tree holds no bus folder, so this link leads nowhere; the driver name can be had
        // only from the link's own text.
        if (!driver.empty())
            Link(dir + "/driver", "../../../../bus/pci/drivers/" + driver);
    }

    std::string root;
};

// Counts up until the first index that is refused, so it relies on the devices having no gaps in
// their numbering.
std::vector<DisplayDevice> AllDevices(LinuxMachineInformation& machine)
{
    std::vector<DisplayDevice> devices;
    DisplayDevice device;
    for (int i = 0; machine.GetDisplayDevice(i, device); ++i)
        devices.push_back(device);
    return devices;
}

} // namespace

TEST(LinuxMachineInformation, ListsTheDrmCardsInCardOrderAndTakesTheBootDeviceAsPrimary)
{
    KernelTree tree;
    // Made out of order on purpose. The expected order 0, 2, 10 is by number; sorted as text,
    // card10 would come before card2.
    tree.Card("card10", "0x1002", "0x4e48", "0", "radeon");
    tree.Card("card0", "0x8086", "0x3e92", "0", "i915");
    tree.Card("card2", "0x10de", "0x0171", "1", "nouveau", "134217728");
    // Connectors, render nodes and other entries are not cards.
    tree.MakeDirectory("sys/class/drm/card0-HDMI-A-1");
    tree.MakeDirectory("sys/class/drm/renderD128");
    tree.Write("sys/class/drm/version", "drm 1.1.0\n");
    LinuxMachineInformation machine(tree.Sys(), tree.Proc());

    const std::vector<DisplayDevice> devices = AllDevices(machine);
    ASSERT_EQ(devices.size(), 3u);
    // The id is built from the two files: 0x8086 and 0x3e92 lose their prefix and the letters
    // become capitals.
    EXPECT_EQ(devices[0].deviceId, "PCI\\VEN_8086&DEV_3E92");
    EXPECT_EQ(devices[1].deviceId, "PCI\\VEN_10DE&DEV_0171");
    EXPECT_EQ(devices[2].deviceId, "PCI\\VEN_1002&DEV_4E48");
    EXPECT_FALSE(devices[0].primary);
    // The boot device is marked where it stands and not moved to the front, so callers must look
    // at the flag rather than take index 0.
    EXPECT_TRUE(devices[1].primary);
    EXPECT_FALSE(devices[2].primary);

    std::int64_t bytes = 0;
    // Memory, path and description all belong to the primary card, here card2, the only one with a
    // memory file.
    ASSERT_TRUE(machine.GetVideoMemory(bytes));
    EXPECT_EQ(bytes, 134217728);

    std::string path;
    ASSERT_TRUE(machine.GetVideoDevicePath(path));
    EXPECT_EQ(path, tree.Sys() + "/class/drm/card2/device");
    std::string description;
    ASSERT_TRUE(machine.GetDeviceDescription(path, description));
    EXPECT_EQ(description, "nouveau (PCI\\VEN_10DE&DEV_0171)");
}

TEST(LinuxMachineInformation, WithoutABootDeviceTheFirstCardIsPrimaryAndUnknownsStayUnknown)
{
    KernelTree tree;
    // A card on another bus: no PCI ids, no boot flag, no memory figure.
    tree.Card("card1", "", "", "", "virtio_gpu");
    tree.Card("card3", "0x1002", "0x73bf", "", "amdgpu", "268435456");
    LinuxMachineInformation machine(tree.Sys(), tree.Proc());

    const std::vector<DisplayDevice> devices = AllDevices(machine);
    ASSERT_EQ(devices.size(), 2u);
    // A card without PCI ids is still listed, with an empty id, and can even be the primary one.
    EXPECT_EQ(devices[0].deviceId, "");
    EXPECT_TRUE(devices[0].primary);
    EXPECT_FALSE(devices[1].primary);

    std::int64_t bytes = 0;
    // card3 has a figure, but the primary card1 has none, and the memory of another card is not
    // given in its place.
    EXPECT_FALSE(machine.GetVideoMemory(bytes));
    std::string path;
    ASSERT_TRUE(machine.GetVideoDevicePath(path));
    std::string description;
    ASSERT_TRUE(machine.GetDeviceDescription(path, description));
    EXPECT_EQ(description, "virtio_gpu");

    // A device with ids but no driver is described by its ids; one with
    // neither cannot be described.
    tree.Card("card4", "0x10de", "0x0242", "", "");
    // card4 was added after the machine was made and is not the primary card: the description is
    // read at the time of the call, for whatever path is passed.
    EXPECT_TRUE(machine.GetDeviceDescription(tree.Sys() + "/class/drm/card4/device", description));
    EXPECT_EQ(description, "PCI\\VEN_10DE&DEV_0242");
    tree.MakeDirectory("sys/class/drm/card5/device");
    EXPECT_FALSE(machine.GetDeviceDescription(tree.Sys() + "/class/drm/card5/device", description));
}

TEST(LinuxMachineInformation, AMachineWithoutCardsHasNoDisplayDevice)
{
    KernelTree tree;
    // The tree is an empty folder here, without even sys/class/drm; a missing folder counts as no
    // cards.
    LinuxMachineInformation machine(tree.Sys(), tree.Proc());
    DisplayDevice device;
    EXPECT_FALSE(machine.GetDisplayDevice(0, device));
    std::int64_t bytes = 0;
    EXPECT_FALSE(machine.GetVideoMemory(bytes));
    std::string path;
    EXPECT_FALSE(machine.GetVideoDevicePath(path));
}

TEST(LinuxMachineInformation, ReadsTheFirstProcessorOfCpuinfo)
{
    KernelTree tree;
    // The blank line ends the first processor, and different values in the second would show up if
    // the reader went on past it.
    tree.Write("proc/cpuinfo", "processor\t: 0\n"
                               "vendor_id\t: GenuineSample\n"
                               "model name\t: Sample CPU @ 3.40GHz\n"
                               "cpu MHz\t\t: 3392.999\n"
                               "flags\t\t: fpu: vme\n"
                               "\n"
                               "processor\t: 1\n"
                               "vendor_id\t: OtherVendor\n"
                               "model name\t: Other\n"
                               "cpu MHz\t\t: 800.000\n");
    LinuxMachineInformation machine(tree.Sys(), tree.Proc());
    ProcessorDescription processor;
    ASSERT_TRUE(machine.GetProcessor(processor));
    EXPECT_EQ(processor.vendor, "GenuineSample");
    EXPECT_EQ(processor.identifier, "Sample CPU @ 3.40GHz");
    // The fraction is cut off, not rounded: 3392.999 gives 3392.
    EXPECT_EQ(processor.megahertz, 3392);

    // A processor that tells only part of it; the rest stays missing.
    tree.Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Board CPU\ncpu MHz\t: fast\n");
    // An old value must not survive: a field the file lacks is reset, so a caller can use one
    // description again.
    processor.vendor = "stale";
    ASSERT_TRUE(machine.GetProcessor(processor));
    EXPECT_FALSE(processor.vendor);
    EXPECT_EQ(processor.identifier, "Board CPU");
    // A speed that is not a number counts as missing, not as 0.
    EXPECT_FALSE(processor.megahertz);

    LinuxMachineInformation without(tree.Sys(), tree.root + "/nothing");
    EXPECT_FALSE(without.GetProcessor(processor));
}

TEST(LinuxMachineInformation, KernelReleaseGivesItsFirstThreeNumbers)
{
    // Missing parts become 0 and a fourth number is ignored. Reading stops at the first text that
    // does not fit, so 3.2-rc1 does not take the 1 of rc1 as its build. A number too large for an
    // int is held at 2147483647.
    const struct
    {
        const char* release;
        int major, minor, build;
    } cases[] = {
        {"6.18.44-fc-v1607", 6, 18, 44}, {"4.19.0-18-amd64", 4, 19, 0}, {"5.10", 5, 10, 0},
        {"6.1.0.5", 6, 1, 0},            {"3.2-rc1", 3, 2, 0},          {"", 0, 0, 0},
        {"custom", 0, 0, 0},             {"99999999999.1.2", 2147483647, 1, 2},
    };
    for (const auto& c : cases)
    {
        OsVersion version;
        LinuxMachineInformation::ParseKernelRelease(c.release, version);
        EXPECT_EQ(version.major, c.major) << c.release;
        EXPECT_EQ(version.minor, c.minor) << c.release;
        EXPECT_EQ(version.build, c.build) << c.release;
    }
}

TEST(LinuxMachineInformation, AdaptersAreThoseOfTheKernelWithoutLoopbackInIndexOrder)
{
    // The kernel's own list of this machine's network links.
    DIR* directory = ::opendir("/sys/class/net");
    if (!directory)
        GTEST_SKIP() << "no /sys/class/net";
    // Gives the first line without its line end. A file that cannot be read gives an empty text,
    // which fails the length check below and so leaves that entry out.
    auto read = [](const std::string& path)
    {
        std::string text;
        if (std::FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[256] = {};
            if (std::fgets(buffer, sizeof buffer, file))
                text = buffer;
            std::fclose(file);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    };
    std::vector<std::pair<int, HardwareAddress>> expected;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string link = std::string("/sys/class/net/") + entry->d_name;
        if (entry->d_name[0] == '.' || read(link + "/addr_len") != "6")
            continue;
        // The file holds hexadecimal text, which strtoul reads with or without 0x: 0x9 has the bit
        // 0x8 and is left out, 0x1003 lacks it and stays.
        if (std::strtoul(read(link + "/flags").c_str(), nullptr, 16) & 0x8) // loopback
            continue;
        HardwareAddress address{};
        // %x writes a whole unsigned int, so the parts are read into wide variables first and
        // narrowed to bytes afterwards.
        unsigned bytes[6] = {};
        ASSERT_EQ(std::sscanf(read(link + "/address").c_str(), "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1],
                              &bytes[2], &bytes[3], &bytes[4], &bytes[5]),
                  6);
        for (int i = 0; i < 6; ++i)
            address[i] = static_cast<std::uint8_t>(bytes[i]);
        expected.emplace_back(std::atoi(read(link + "/ifindex").c_str()), address);
    }
    ::closedir(directory);
    // readdir gives no fixed order. The index is the first half of each pair, so a plain sort puts
    // the links in index order.
    std::sort(expected.begin(), expected.end());

    LinuxMachineInformation machine;
    std::vector<HardwareAddress> addresses;
    // Must succeed even where loopback is the only link; the list is then empty.
    ASSERT_TRUE(machine.GetAdapterAddresses(addresses));
    // Fatal, because the loop below uses the expected count to index both lists.
    ASSERT_EQ(addresses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(addresses[i], expected[i].second) << i;
}
