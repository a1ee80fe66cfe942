/*
 * Answers machine queries from public fields that a test fills in, so code that asks the current
 * machine sees chosen hardware. An optional left empty makes its query return false, which is how
 * a test plays a machine that cannot tell. Fields are read at each call and may change between
 * calls.
 */
#pragma once

// Test support: a machine description set by the test, installed as the
// current one while it lives.

#include "compat/os/machine/MachineInformation.h"

#include <optional>
#include <string>
#include <vector>

class FakeMachineInformation : public Fm3::MachineInformation
{
public:
    FakeMachineInformation() { Install(this); }
    // Leaves no machine installed rather than the earlier one, so two of these must not overlap.
    ~FakeMachineInformation() override { Install(nullptr); }

    // Install keeps this object's address, and a copy's destructor would uninstall the original.
    FakeMachineInformation(const FakeMachineInformation&) = delete;
    FakeMachineInformation& operator=(const FakeMachineInformation&) = delete;

    std::vector<Fm3::DisplayDevice> devices;
    std::optional<std::int64_t> videoMemory;
    std::optional<Fm3::OsVersion> os;
    std::optional<Fm3::ProcessorDescription> processor;
    std::optional<std::string> videoPath;
    std::optional<std::string> description;
    std::optional<std::vector<Fm3::HardwareAddress>> adapters;

    // A PCI display device as the machine lists it.
    static Fm3::DisplayDevice Pci(const char* id, bool primary) { return Fm3::DisplayDevice{id, primary}; }

    bool GetDisplayDevice(int index, Fm3::DisplayDevice& device) override
    {
        if (index < 0 || index >= static_cast<int>(devices.size()))
            return false;
        device = devices[index];
        return true;
    }
    bool GetVideoMemory(std::int64_t& bytes) override { return Take(videoMemory, bytes); }
    bool GetOsVersion(Fm3::OsVersion& version) override { return Take(os, version); }
    bool GetProcessor(Fm3::ProcessorDescription& out) override { return Take(processor, out); }
    bool GetVideoDevicePath(std::string& path) override { return Take(videoPath, path); }
    bool GetDeviceDescription(const std::string& path, std::string& out) override
    {
        // Only the path that GetVideoDevicePath gives has a description.
        return videoPath && path == *videoPath && Take(description, out);
    }
    bool GetAdapterAddresses(std::vector<Fm3::HardwareAddress>& out) override { return Take(adapters, out); }

private:
    // Leaves out untouched when there is no value.
    template <typename T>
    static bool Take(const std::optional<T>& value, T& out)
    {
        if (!value)
            return false;
        out = *value;
        return true;
    }
};
