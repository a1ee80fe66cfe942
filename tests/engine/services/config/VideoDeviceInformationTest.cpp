/*
 * Checks how the engine chooses its first graphics settings from the machine's display device and
 * video memory. A test fills the fake machine and, where needed, the driver's answer, calls
 * GetVideoDeviceInformation on a merged configuration, and then compares the selected options and
 * the log lines. The chip decides resolution, colour depth and view distance, while the memory
 * decides the texture quality. The driver's answer passes through globals that SetUp resets, and
 * one test asks the real driver of an X display instead. The last test checks the order and the
 * lookup of the chip table on its own.
 */
#include "engine/services/config/VideoDeviceInformation.h"

#include "RenderHarness.h"
#include "compat/os/machine/FakeMachineInformation.h"
#include "engine/platform/CapturedLog.h"
#include "engine/services/config/GraphicsChipTable.h"
#include "engine/services/config/SystemConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Fm3::GraphicsChip;
using Fm3::GraphicsChipTable;
using Fm3::SystemConfig;

namespace
{

// Defaults that allow every preset value.
const char* const Defaults = R"(<appconfig><systemconfig>
  <attribute id="renderer" selected="1"><option id="0"/><option id="1"/></attribute>
  <attribute id="resolution" selected="1280 x 1024">
    <option id="640 x 480"/><option id="800 x 600"/><option id="1024 x 768"/><option id="1280 x 1024"/>
  </attribute>
  <attribute id="colordepth" selected="24"><option id="16"/><option id="24"/><option id="32"/></attribute>
  <attribute id="viewdist" selected="50"/>
  <attribute id="texturequality" selected="3"><option id="0"/><option id="1"/><option id="2"/><option id="3"/></attribute>
</systemconfig></appconfig>)";

// The 64-bit type carries over to the products below, which stand for byte counts.
constexpr std::int64_t MB = 1048576;

// The renderer is not a field because ExpectPresets wants 0 for every preset.
struct Presets
{
    const char* resolution;
    int colorDepth;
    int viewDistance;
};

// All three differ from the defaults above (1280 x 1024, 24, 50, and renderer 1), so a preset that
// was not applied cannot pass by chance.
const Presets Low{"640 x 480", 16, 100};
const Presets Medium{"800 x 600", 32, 300};
const Presets High{"1024 x 768", 32, 300};

// The driver's answer the fixture's query gives; none when the size is 0.
int driverMegabytes = 0;
const char* driverSource = "";

// Installed as the driver query. It takes its answer from the two globals above; returning false
// leaves the arguments untouched and makes the engine turn to the kernel's figure.
bool FixedDriverAnswer(int& megabytes, std::string& source)
{
    if (driverMegabytes <= 0)
        return false;
    megabytes = driverMegabytes;
    source = driverSource;
    return true;
}

class VideoDeviceInformationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The machine's figures alone, unless a test has the driver answer.
        driverMegabytes = 0;
        // The query is set for the whole process and not for one configuration, which is why
        // TearDown takes it out again.
        Fm3::SetDriverVideoMemoryQuery(FixedDriverAnswer);
        appConfig.Parse(Defaults);
        // The defaults have to be parsed first, since the configuration is given a pointer into
        // appConfig's tree.
        config = std::make_unique<SystemConfig>(new TiXmlDocument("SystemConfig.xml"),
                                                appConfig.FirstChildElement()->FirstChildElement("systemconfig"));
    }

    void TearDown() override { Fm3::SetDriverVideoMemoryQuery(nullptr); }

    // The text only names the failing case in the output; the checks themselves read the
    // configuration.
    void ExpectPresets(const Presets& presets, const std::string& what)
    {
        EXPECT_EQ(config->GetSelectedOptionInt("renderer"), 0) << what;
        EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), presets.resolution) << what;
        EXPECT_EQ(config->GetSelectedOptionInt("colordepth"), presets.colorDepth) << what;
        EXPECT_EQ(config->GetSelectedOptionInt("viewdist"), presets.viewDistance) << what;
    }

    // Declared before config, so it is destroyed after it and the defaults outlive the
    // configuration that points to them.
    TiXmlDocument appConfig;
    std::unique_ptr<SystemConfig> config;
    // No test passes this object on: the code under test sees whatever devices and videoMemory
    // hold at the time of the call.
    FakeMachineInformation machine;
};

TEST_F(VideoDeviceInformationTest, AKnownChipGivesItsClassOfSettings)
{
    // A full id with subsystem and revision parts; the shorter ids below show that vendor and
    // device are enough.
    machine.devices = {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0171&SUBSYS_00000000&REV_A3", true)};
    CapturedLog log;
    EXPECT_TRUE(Fm3::GetVideoDeviceInformation(config.get()));
    EXPECT_TRUE(log.Has("Found video device 10de, 0171 (GeForce4 MX 440)")) << log.All();
    ExpectPresets(Medium, "GeForce4 MX 440");

    // The ids come with upper and lower case hex digits, while the log line prints them in lower
    // case, so 4C57 is found and shown as 4c57.
    const struct
    {
        const char* id;
        const char* found;
        Presets presets;
    } cases[] = {
        {"PCI\\VEN_1002&DEV_3150", "Found video device 1002, 3150 (ATI Mobility Radeon X600)", High},
        {"PCI\\VEN_1002&DEV_4C57", "Found video device 1002, 4c57 (ATI Mobility Radeon 7500)", Low},
        {"PCI\\VEN_10de&DEV_0110", "Found video device 10de, 0110 (GeForce2 MX/MX 400)", Low},
        {"PCI\\VEN_10DE&DEV_0242", "Found video device 10de, 0242 (NVIDIA GeForce 6100)", High},
    };
    // The same configuration serves all rows, so each call has to overwrite the preset of the row
    // before it.
    for (const auto& c : cases)
    {
        machine.devices = {FakeMachineInformation::Pci(c.id, true)};
        log.lines.clear();
        Fm3::GetVideoDeviceInformation(config.get());
        EXPECT_TRUE(log.Has(c.found)) << log.All();
        ExpectPresets(c.presets, c.id);
    }
}

TEST_F(VideoDeviceInformationTest, TheFirstDeviceFlaggedPrimaryCounts)
{
    // Only the second device leads to the High preset. The first is not primary and belongs to
    // Low, and the third is primary but comes later and also belongs to Low, so either wrong
    // choice would show.
    machine.devices = {FakeMachineInformation::Pci("PCI\\VEN_1002&DEV_4C57", false),
                       FakeMachineInformation::Pci("PCI\\VEN_1002&DEV_4E48", true),
                       FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0110", true)};
    CapturedLog log;
    Fm3::GetVideoDeviceInformation(config.get());
    EXPECT_TRUE(log.Has("Found video device 1002, 4e48 (ATI Radeon 9800 PRO)")) << log.All();
    ExpectPresets(High, "primary");
}

TEST_F(VideoDeviceInformationTest, AnUnknownChipOrNoPrimaryDeviceGivesMediumSettings)
{
    // The ids in these messages are decimal: 0x8086 is 32902 and 0x2A42 is 10818. A primary device
    // without ids counts as an unknown chip with vendor and device 0; the "failed" message is kept
    // for a machine with no primary device, and even then the call returns true.
    const struct
    {
        const char* what;
        std::vector<Fm3::DisplayDevice> devices;
        const char* line;
    } cases[] = {
        {"vendor not in the table",
         {FakeMachineInformation::Pci("PCI\\VEN_8086&DEV_2A42", true)},
         "Unknown video device, using medium settings (vendor: 32902, device: 10818)"},
        {"device not in the table",
         {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0172", true)},
         "Unknown video device, using medium settings (vendor: 4318, device: 370)"},
        {"a device without PCI ids",
         {FakeMachineInformation::Pci("", true)},
         "Unknown video device, using medium settings (vendor: 0, device: 0)"},
        {"no device flagged primary",
         {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0242", false)},
         "GetVideoDeviceInformation() failed, using medium settings"},
        {"no display device", {}, "GetVideoDeviceInformation() failed, using medium settings"},
    };
    for (const auto& c : cases)
    {
        machine.devices = c.devices;
        // Each row expects the same Medium preset, so the resolution is moved away first to prove
        // that this call wrote it.
        config->SetSelectedOptionString("resolution", "1280 x 1024");
        CapturedLog log;
        EXPECT_TRUE(Fm3::GetVideoDeviceInformation(config.get()));
        EXPECT_TRUE(log.Has(c.line)) << c.what << "\n" << log.All();
        ExpectPresets(Medium, c.what);
    }
}

TEST_F(VideoDeviceInformationTest, TextureQualityFollowsTheVideoMemory)
{
    // A smaller number goes with more memory: 0 from 256 MB, 1 from 128 MB and 2 below that. The
    // rows ending in -1 lie one byte under a limit, and the division to whole megabytes rounds
    // them down to 127 and 255. An unknown size shows as -1 MB and gets 2.
    const struct
    {
        std::optional<std::int64_t> bytes;
        const char* line;
        int quality;
    } cases[] = {
        {64 * MB, "available video memory: 64 MB", 2},   {128 * MB - 1, "available video memory: 127 MB", 2},
        {128 * MB, "available video memory: 128 MB", 1}, {256 * MB - 1, "available video memory: 255 MB", 1},
        {256 * MB, "available video memory: 256 MB", 0}, {std::nullopt, "available video memory: -1 MB", 2},
    };
    // The chip stays the same and the driver is silent, so only the kernel's figure can change the
    // quality.
    machine.devices = {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0171", true)};
    for (const auto& c : cases)
    {
        machine.videoMemory = c.bytes;
        CapturedLog log;
        Fm3::GetVideoDeviceInformation(config.get());
        EXPECT_TRUE(log.Has(c.line)) << log.All();
        EXPECT_EQ(config->GetTextureQuality(), c.quality) << c.line;
    }
}

TEST_F(VideoDeviceInformationTest, TheDriversAnswerComesBeforeTheKernelsFigure)
{
    // The first row tells the sources apart: the driver's 300 MB gives quality 0, where the
    // kernel's 64 MB would give 2. The kernel counts only when the driver does not answer, and
    // with neither the size is -1 MB and the quality 2.
    const struct
    {
        int driver; // MB, 0: the driver does not answer
        const char* source;
        std::optional<std::int64_t> kernel;
        const char* memoryLine;
        const char* sourceLine;
        int quality;
    } cases[] = {
        {300, "GL_NVX_gpu_memory_info", 64 * MB, "available video memory: 300 MB",
         "video memory from the driver (GL_NVX_gpu_memory_info)", 0},
        {130, "GL_ATI_meminfo", std::nullopt, "available video memory: 130 MB",
         "video memory from the driver (GL_ATI_meminfo)", 1},
        {0, "", 512 * MB, "available video memory: 512 MB", "video memory from the kernel (mem_info_vram_total)", 0},
        {0, "", std::nullopt, "available video memory: -1 MB",
         "video memory unknown: neither the driver nor the kernel tells it", 2},
    };
    machine.devices = {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0171", true)};
    for (const auto& c : cases)
    {
        driverMegabytes = c.driver;
        driverSource = c.source;
        machine.videoMemory = c.kernel;
        CapturedLog log;
        Fm3::GetVideoDeviceInformation(config.get());
        EXPECT_TRUE(log.Has(c.memoryLine)) << log.All();
        EXPECT_TRUE(log.Has(c.sourceLine)) << log.All();
        EXPECT_EQ(config->GetTextureQuality(), c.quality) << c.memoryLine;
    }
}

// What glxinfo reports as the display's video memory in MB; -1 when it
// reports none.
int GlxinfoVideoMemory()
{
    // The shell starts even where glxinfo is not installed; the pipe then yields no lines and the
    // result stays -1.
    std::FILE* pipe = popen("glxinfo -B 2>/dev/null", "r");
    if (!pipe)
        return -1;
    int megabytes = -1;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
    {
        int value = 0;
        // The leading blank in the format skips any indentation, so an indented "Video memory:
        // 300MB" gives 300. If several lines match, the last one counts.
        if (std::sscanf(line, " Video memory: %dMB", &value) == 1)
            megabytes = value;
    }
    pclose(pipe);
    return megabytes;
}

// The first start on a display asks the display's OpenGL driver: the figure
// is the one its renderer query gives to other programs too.
TEST_F(VideoDeviceInformationTest, TheFirstStartOnADisplayTakesTheDriversFigure)
{
    std::string error;
    // Comes before glxinfo is run, which needs a running display to ask.
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    const int expected = GlxinfoVideoMemory();
    ASSERT_GT(expected, 0) << "glxinfo tells no video memory on " << std::getenv("DISPLAY");
    // Takes out the answer that SetUp installed, so the engine's own driver query runs.
    Fm3::SetDriverVideoMemoryQuery(nullptr);
    machine.devices = {FakeMachineInformation::Pci("PCI\\VEN_10DE&DEV_0171", true)};
    // A kernel figure that would lead to 64 MB in the log if the driver were not asked.
    machine.videoMemory = 64 * MB;
    CapturedLog log;
    Fm3::GetVideoDeviceInformation(config.get());
    EXPECT_TRUE(log.Has("available video memory: " + std::to_string(expected) + " MB")) << log.All();
    EXPECT_TRUE(log.Has("video memory from the driver (GLX_MESA_query_renderer)")) << log.All();
    // The same limits as in the tests above, applied to whatever the display reports: 200 MB would
    // give 1.
    EXPECT_EQ(config->GetTextureQuality(), expected >= 256 ? 0 : (expected >= 128 ? 1 : 2));
}

TEST(GraphicsChipTable, IsSortedAndEveryRowIsFound)
{
    const int rows = GraphicsChipTable::GetRowCount();
    ASSERT_GT(rows, 8);
    // Puts the vendor in the upper and the device in the lower 16 bits, so 0x10DE and 0x0171
    // become 0x10DE0171. The unsigned factor keeps the largest vendor id from overflowing a signed
    // int.
    auto key = [](const GraphicsChip& chip) { return chip.vendor * 65536u + chip.device; };
    for (int i = 0; i < rows; ++i)
    {
        const GraphicsChip& row = GraphicsChipTable::GetRow(i);
        EXPECT_GE(row.settingsClass, 0) << i;
        EXPECT_LE(row.settingsClass, 2) << i;
        if (i > 0)
        {
            // Equal neighbours are allowed, so the table may hold one id pair more than once.
            EXPECT_LE(key(GraphicsChipTable::GetRow(i - 1)), key(row)) << i;
        }
        const GraphicsChip* found = GraphicsChipTable::Find(row.vendor, row.device);
        ASSERT_NE(found, nullptr) << i;
        // Compares contents and not addresses, because a lookup may land on another row with the
        // same ids. Such rows must then agree in their settings class, or the answer would depend
        // on which one is found.
        EXPECT_EQ(key(*found), key(row)) << i;
        EXPECT_EQ(found->settingsClass, row.settingsClass) << i;
    }

    // Keys below the first row, between rows and above the last are not
    // there.
    const GraphicsChip& first = GraphicsChipTable::GetRow(0);
    const GraphicsChip& last = GraphicsChipTable::GetRow(rows - 1);
    // The sum or difference is computed as int, so the cast brings it back to the 16 bits of a
    // device id.
    EXPECT_EQ(GraphicsChipTable::Find(first.vendor, static_cast<std::uint16_t>(first.device - 1)), nullptr);
    EXPECT_EQ(GraphicsChipTable::Find(last.vendor, static_cast<std::uint16_t>(last.device + 1)), nullptr);
    EXPECT_EQ(GraphicsChipTable::Find(0x0000, 0x0000), nullptr);
    EXPECT_EQ(GraphicsChipTable::Find(0xFFFF, 0xFFFF), nullptr);
    // Both vendors have rows in the table, so these two lookups must fail on the device id and not
    // on the vendor.
    EXPECT_EQ(GraphicsChipTable::Find(0x1002, 0x4147), nullptr);
    EXPECT_EQ(GraphicsChipTable::Find(0x10DE, 0x0200), nullptr);
}

} // namespace
