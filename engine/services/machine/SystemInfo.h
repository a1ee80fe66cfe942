#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The machine's description that the login sends as "hardwareinfo": six
// named text fields, "OS", "BIOS", "CPU", "VIDEO", "MAC" and "HARDDISK",
// collected once and written as escaped name=value entries.
class SystemInfo
{
public:
    static constexpr int FieldCount = 6;

    SystemInfo() = default;
    virtual ~SystemInfo() = default;

    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    // Field index 0 to 5 in the order above (clamped).
    virtual String& GetField(int index);
    // "name=value" of every field that is not empty, joined by separator,
    // into out (replacing it). In a value every separator becomes a
    // backslash and the separator, then every '=' becomes "\="; backslashes
    // already there stay as they are.
    virtual String& Serialize(String& out, char separator);
    // Fills the fields from the machine; false when a step had to stop the
    // collection early.
    virtual bool Collect() = 0;

    // The name of field index (clamped).
    static const char* GetFieldName(int index);

private:
    String fields[FieldCount];
};

} // namespace Fm3
