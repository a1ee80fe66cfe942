/*
 * Checks how a record of the machine is collected and written as one line of text. A record is a
 * row of text fields reached by index; Collect fills them, and Serialize joins the filled ones as
 * NAME=value with a separator. The first test fills the fields by hand to try the escaping alone,
 * the next three collect from a fake machine set up beforehand, and the last collects from the
 * machine it runs on and parses the text back.
 */
#include "engine/services/machine/SystemInfo.h"
#include "engine/services/machine/WinSystemInfo.h"

#include "compat/os/machine/FakeMachineInformation.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/CapturedLog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using Fm3::String;
using Fm3::SystemInfo;
using Fm3::WinSystemInfo;

namespace
{

// A record whose fields the test fills.
class FilledSystemInfo : public SystemInfo
{
public:
    // Fills nothing, so the fields hold just what a test assigns through GetField.
    bool Collect() override { return true; }
};

std::string Serialized(SystemInfo& info, char separator)
{
    // Starts with text in the output string: the expected texts do not contain it, so Serialize
    // has to replace the string and not append to it.
    String out("left over");
    return info.Serialize(out, separator).GetText();
}

// The machine of most cases: every part known, two adapters.
void Describe(FakeMachineInformation& machine)
{
    machine.os = Fm3::OsVersion{6, 1, 76, 5, "Linux"};
    machine.processor = Fm3::ProcessorDescription{"AuthenticSample", "Sample CPU 8-Core", 2095};
    machine.videoPath = "/sys/class/drm/card0/device";
    // Holds an ampersand, so the serialized form has to escape it while the field keeps it plain.
    machine.description = "nouveau (PCI\\VEN_10DE&DEV_0171)";
    machine.adapters = std::vector<Fm3::HardwareAddress>{{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e},
                                                         {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01}};
}

} // namespace

TEST(SystemInfo, SerializeEscapesTheSeparatorAndEqualsAndLeavesOutEmptyFields)
{
    // The three texts go to fields 0, 2 and 4. The cases cover a separator in a value, an equals
    // sign in a value, both in a row, and empty fields between filled ones.
    const struct
    {
        const char* os;
        const char* cpu;
        const char* mac;
        // Only the separator in use is escaped: with ';' the text a;b&c becomes a\;b&c and its
        // ampersand stays. A backslash in a value is written as it is.
        char separator;
        const char* text;
    } cases[] = {
        {"1.2", "a/b/3", "", '&', "OS=1.2&CPU=a/b/3"},
        {"", "", "", '&', ""},
        {"", "x", "", '&', "CPU=x"},
        {"a&b", "c=d", "", '&', "OS=a\\&b&CPU=c\\=d"},
        {"a&=b", "", "m", '&', "OS=a\\&\\=b&MAC=m"},
        {"a;b&c", "", "", ';', "OS=a\\;b&c"},
        {"c:\\dir", "", "", '&', "OS=c:\\dir"},
    };
    for (const auto& c : cases)
    {
        // A new record for each case, since fields left from an earlier one would show up in the
        // text.
        FilledSystemInfo info;
        info.GetField(0) = c.os;
        info.GetField(2) = c.cpu;
        info.GetField(4) = c.mac;
        EXPECT_EQ(Serialized(info, c.separator), c.text) << c.os << " " << c.cpu;
    }

    // Every field in its order under its name.
    FilledSystemInfo all;
    // Each field holds its own index, so a swapped name or a wrong order shows at once in the
    // text.
    for (int i = 0; i < SystemInfo::FieldCount; ++i)
        all.GetField(i) = String(std::to_string(i).c_str());
    EXPECT_EQ(Serialized(all, '&'), "OS=0&BIOS=1&CPU=2&VIDEO=3&MAC=4&HARDDISK=5");
}

TEST(WinSystemInfo, CollectsOsCpuVideoAndTheAdaptersAddresses)
{
    // The fake is never handed to the record; it has to exist and be filled before Collect runs.
    FakeMachineInformation machine;
    Describe(machine);
    WinSystemInfo info;
    EXPECT_TRUE(info.Collect());
    EXPECT_STREQ(info.GetField(0).GetText(), "6.1.76.5.Linux");
    EXPECT_STREQ(info.GetField(2).GetText(), "AuthenticSample/Sample CPU 8-Core/2095");
    EXPECT_STREQ(info.GetField(3).GetText(), "nouveau (PCI\\VEN_10DE&DEV_0171)");
    // Bytes are written as two lower case hex digits, so 0x00 gives 00; a slash parts the
    // adapters.
    EXPECT_STREQ(info.GetField(4).GetText(), "00:1a:2b:3c:4d:5e/02:fc:00:00:00:01");
    EXPECT_EQ(Serialized(info, '&'), "OS=6.1.76.5.Linux&CPU=AuthenticSample/Sample CPU 8-Core/2095"
                                     "&VIDEO=nouveau (PCI\\VEN_10DE\\&DEV_0171)"
                                     "&MAC=00:1a:2b:3c:4d:5e/02:fc:00:00:00:01");
}

// Each case starts from the full machine and takes something away. Without a described display
// device Collect returns false and stops early: OS and CPU are filled, but MAC stays empty
// although the adapters are still there.
TEST(WinSystemInfo, MissingPartsLeaveTheirFieldsEmptyOrUnknown)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(FakeMachineInformation&);
        bool collected;
        const char* text;
    } cases[] = {
        {"no display device: OS and CPU only", [](FakeMachineInformation& m) { m.videoPath.reset(); }, false,
         "OS=6.1.76.5.Linux&CPU=AuthenticSample/Sample CPU 8-Core/2095"},
        {"an undescribed display device: OS and CPU only",
         [](FakeMachineInformation& m) { m.description.reset(); }, false,
         "OS=6.1.76.5.Linux&CPU=AuthenticSample/Sample CPU 8-Core/2095"},
        {"adapters not listed", [](FakeMachineInformation& m) { m.adapters.reset(); }, true,
         "OS=6.1.76.5.Linux&CPU=AuthenticSample/Sample CPU 8-Core/2095&VIDEO=nouveau (PCI\\VEN_10DE\\&DEV_0171)"},
        {"no adapters", [](FakeMachineInformation& m) { m.adapters->clear(); }, true,
         "OS=6.1.76.5.Linux&CPU=AuthenticSample/Sample CPU 8-Core/2095&VIDEO=nouveau (PCI\\VEN_10DE\\&DEV_0171)"},
        {"no processor description, no OS version",
         [](FakeMachineInformation& m)
         {
             m.processor.reset();
             m.os.reset();
             // One adapter left, so the address must come without a slash.
             m.adapters->resize(1);
         },
         true, "VIDEO=nouveau (PCI\\VEN_10DE\\&DEV_0171)&MAC=00:1a:2b:3c:4d:5e"},
        {"a processor that tells nothing",
         [](FakeMachineInformation& m)
         {
             // A description that exists but is empty gives "unknown" for each of its three parts,
             // while a missing one, as in the case before, leaves the whole field out.
             m.processor = Fm3::ProcessorDescription{};
             m.videoPath.reset();
         },
         false, "OS=6.1.76.5.Linux&CPU=unknown/unknown/unknown"},
    };
    for (const auto& c : cases)
    {
        FakeMachineInformation machine;
        Describe(machine);
        c.change(machine);
        WinSystemInfo info;
        EXPECT_EQ(info.Collect(), c.collected) << c.what;
        EXPECT_EQ(Serialized(info, '&'), c.text) << c.what;
    }
}

TEST(WinSystemInfo, TracesTheVideoLookUp)
{
    FakeMachineInformation machine;
    Describe(machine);
    CapturedLog log;
    // The look-up is traced at this level. The category is shared by the whole program, so the
    // level is lowered again right after Collect to keep later tests from tracing.
    Fm3::DefaultLogCategory.SetLevel(3);
    WinSystemInfo info;
    info.Collect();
    Fm3::DefaultLogCategory.SetLevel(2);
    // The answer to the first query is the path opened next: the look-up goes from the device map
    // to the device and then to its description.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"||opening key Hardware\\devicemap\\video",
                                                    "||query value \\device\\video0",
                                                    "|| -> /sys/class/drm/card0/device",
                                                    "||opening key /sys/class/drm/card0/device",
                                                    "||query value Device Description"}));
}

TEST(WinSystemInfo, ThisMachinesRecordSplitsBackIntoItsEntries)
{
    // No fake here, so the values depend on the machine and the test checks the form of the text.
    // The result of Collect is not checked, as it is false on a machine without a display device.
    WinSystemInfo info;
    info.Collect();
    String out;
    const std::string text = info.Serialize(out, '&').GetText();
    ASSERT_FALSE(text.empty());

    // Cut at every separator that no backslash escapes, then undo the
    // escapes; each entry is a field name, '=' and the field's value.
    std::vector<std::string> entries(1);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '&' || text[i + 1] == '='))
            entries.back() += text[++i] == '&' ? '\x01' : '\x02';
        else if (text[i] == '&')
            entries.emplace_back();
        else
            entries.back() += text[i];
    }
    // Lies below the first index, so an entry for field 0 passes the order check.
    int previous = -1;
    std::set<std::string> names;
    for (std::string& entry : entries)
    {
        const std::size_t equals = entry.find('=');
        ASSERT_NE(equals, std::string::npos) << entry;
        const std::string name = entry.substr(0, equals);
        std::string value = entry.substr(equals + 1);
        // A second plain '=' would mean that the value was written without its escape.
        EXPECT_EQ(value.find('='), std::string::npos) << entry;
        for (char& c : value)
            c = c == '\x01' ? '&' : (c == '\x02' ? '=' : c);
        int index = 0;
        // Ends at FieldCount when no field has this name, which the next check reports.
        while (index < SystemInfo::FieldCount && name != SystemInfo::GetFieldName(index))
            ++index;
        ASSERT_LT(index, SystemInfo::FieldCount) << name;
        // Strictly growing indices rule out both a wrong order and a field written twice.
        EXPECT_GT(index, previous) << name;
        previous = index;
        EXPECT_STREQ(info.GetField(index).GetText(), value.c_str()) << name;
        names.insert(name);
    }
    EXPECT_TRUE(names.count("OS"));
    // WinSystemInfo leaves these two fields empty, and empty fields are not written.
    EXPECT_FALSE(names.count("BIOS"));
    EXPECT_FALSE(names.count("HARDDISK"));
}
