#pragma once

#include <cstdint>

namespace Fm3
{

// The graphics chips whose class of settings is known: 0 low, 1 medium,
// 2 high. The rows are sorted by vendor and then device id.
struct GraphicsChip
{
    std::uint16_t vendor;
    std::uint16_t device;
    const char* name;
    int settingsClass;
};

class GraphicsChipTable
{
public:
    static int GetRowCount();
    static const GraphicsChip& GetRow(int index);
    // The row of the chip, or null: a binary search over vendor * 65536 +
    // device between row 0 and the row count.
    static const GraphicsChip* Find(std::uint16_t vendor, std::uint16_t device);
};

} // namespace Fm3
