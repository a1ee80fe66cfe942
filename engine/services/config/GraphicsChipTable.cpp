/*
 * Finds a graphics chip's settings class by binary search over a fixed, sorted table. Find joins
 * vendor and device into one number with KeyOf and compares it with the same number built from
 * each row it visits, so the result depends on the table staying in ascending order. GetRow and
 * GetRowCount give plain indexed access to the same rows.
 */
#include "engine/services/config/GraphicsChipTable.h"

namespace Fm3
{

namespace
{

// Sorted ascending by vendor, then device. Two ids of vendor 0x1002 are
// listed twice, both times with the same class; the search finds either.
const GraphicsChip Chips[] = {
    {0x1002, 0x3150, "ATI Mobility Radeon X600", 2},
    {0x1002, 0x3152, "Chip 1002:3152", 2},
    {0x1002, 0x4144, "Chip 1002:4144", 1},
    {0x1002, 0x4146, "ATI Radeon 9600TX", 1},
    {0x1002, 0x4150, "Chip 1002:4150", 1},
    {0x1002, 0x4C57, "ATI Mobility Radeon 7500", 0},
    {0x1002, 0x4E44, "Chip 1002:4E44", 2},
    {0x1002, 0x4E48, "ATI Radeon 9800 PRO", 2},
    {0x1002, 0x5148, "ATI FireGL 8800", 0},
    {0x1002, 0x5159, "Chip 1002:5159", 0},
    {0x1002, 0x5834, "Chip 1002:5834", 0},
    {0x1002, 0x5834, "Chip 1002:5834", 0},
    {0x1002, 0x7834, "Chip 1002:7834", 0},
    {0x1002, 0x7834, "Chip 1002:7834", 0},
    {0x10DE, 0x0040, "Chip 10DE:0040", 2},
    {0x10DE, 0x0110, "GeForce2 MX/MX 400", 0},
    {0x10DE, 0x0171, "GeForce4 MX 440", 1},
    {0x10DE, 0x0242, "NVIDIA GeForce 6100", 2},
    {0x10DE, 0x0391, "Chip 10DE:0391", 2},
};

constexpr int RowCount = static_cast<int>(sizeof Chips / sizeof Chips[0]);

// The vendor fills the upper 16 bits, so comparing keys orders by vendor first: 0x1002 and 0x4150
// give 0x10024150.
std::uint32_t KeyOf(std::uint32_t vendor, std::uint32_t device)
{
    return vendor * 65536u + device;
}

} // namespace

int GraphicsChipTable::GetRowCount()
{
    return RowCount;
}

const GraphicsChip& GraphicsChipTable::GetRow(int index)
{
    // An index out of range is clamped to the first or last row.
    return Chips[index < 0 ? 0 : (index >= RowCount ? RowCount - 1 : index)];
}

const GraphicsChip* GraphicsChipTable::Find(std::uint16_t vendor, std::uint16_t device)
{
    // The key is sought in rows low to high, with high exclusive. For 0x10024150 the 19 rows give
    // middle 9 (5159, too large), then middle 4, which matches.
    const std::uint32_t key = KeyOf(vendor, device);
    int low = 0;
    int high = RowCount;
    for (;;)
    {
        const int middle = (low + high) / 2;
        if (middle >= RowCount)
            return nullptr;
        const std::uint32_t row = KeyOf(Chips[middle].vendor, Chips[middle].device);
        if (key == row)
            return &Chips[middle];
        if (key > row)
        {
            // Rounding down makes middle equal low once one row is left; without this exit an
            // absent key would loop forever.
            if (low == middle)
                return nullptr;
            low = middle;
        }
        else
        {
            if (high == middle)
                return nullptr;
            high = middle;
        }
    }
}

} // namespace Fm3
