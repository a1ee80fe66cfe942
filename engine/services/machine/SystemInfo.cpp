/*
 * Maps field indices to names and texts and writes the filled fields as one escaped line. The name
 * table and the fields share one index, so their order must agree.
 */
#include "engine/services/machine/SystemInfo.h"

namespace Fm3
{

namespace
{

const char* const FieldNames[SystemInfo::FieldCount] = {"OS", "BIOS", "CPU", "VIDEO", "MAC", "HARDDISK"};

int ClampField(int index)
{
    return index < 0 ? 0 : (index >= SystemInfo::FieldCount ? SystemInfo::FieldCount - 1 : index);
}

} // namespace

const char* SystemInfo::GetFieldName(int index)
{
    return FieldNames[ClampField(index)];
}

String& SystemInfo::GetField(int index)
{
    return fields[ClampField(index)];
}

String& SystemInfo::Serialize(String& out, char separator)
{
    const char escapedSeparator[3] = {'\\', separator, '\0'};
    const char plainSeparator[2] = {separator, '\0'};
    String text("");
    bool written = false;
    for (int i = 0; i < FieldCount; ++i)
    {
        if (fields[i].GetLength() == 0)
            continue;
        String value = fields[i];
        // With ';' as separator, the value "a;b=c" becomes "a\;b\=c".
        value.ReplaceAll(plainSeparator, escapedSeparator);
        value.ReplaceAll("=", "\\=");
        if (written)
            text += separator;
        text += String(FieldNames[i]) + String("=") + value;
        written = true;
    }
    // Assigned last, so out may even be one of the fields just read.
    out = text;
    return out;
}

} // namespace Fm3
