#include "engine/platform/system/KeyTable.h"

namespace Fm3
{

namespace
{

// {DirectInput code, key id, virtual key, character}
constexpr int Rows[KeyTable::RowCount][4] = {
    {205, 12, 39, 0},  // right arrow
    {200, 13, 38, 0},  // up arrow
    {203, 14, 37, 0},  // left arrow
    {208, 15, 40, 0},  // down arrow
    {57, 37, 32, 32},  // space
    {29, 22, 162, 0},  // left control
    {157, 23, 163, 0}, // right control
    {1, 16, 27, 0},    // escape
    {59, 0, 112, 0},   // F1
    {60, 1, 113, 0},
    {61, 2, 114, 0},
    {62, 3, 115, 0},
    {63, 4, 116, 0},
    {64, 5, 117, 0},
    {65, 6, 118, 0},
    {66, 7, 119, 0},
    {67, 8, 120, 0},
    {68, 9, 121, 0},   // F10
    {87, 10, 122, 0},  // F11
    {88, 11, 123, 0},  // F12
    {28, 17, 13, 13},  // return
    {15, 18, 9, 9},    // tab
    {199, 24, 36, 0},  // home
    {207, 25, 35, 0},  // end
    {201, 26, 33, 0},  // page up
    {209, 27, 34, 0},  // page down
    {210, 28, 45, 0},  // insert
    {211, 29, 46, 0},  // delete
    {14, 30, 8, 8},    // backspace
    {56, 33, 164, 0},  // left alt
    {184, 34, 165, 0}, // right alt
    {219, 35, 91, 0},  // left Windows key
    {220, 36, 92, 0},  // right Windows key
    {42, 31, 160, 0},  // left shift
    {54, 32, 161, 0},  // right shift
    {58, 38, 20, 0},   // caps lock
    {69, 39, 144, 0},  // num lock
    {82, 40, 96, 0},   // keypad 0
    {79, 41, 97, 0},
    {80, 42, 98, 0},
    {81, 43, 99, 0},
    {75, 44, 100, 0},
    {76, 45, 101, 0},
    {77, 46, 102, 0},
    {71, 47, 103, 0},
    {72, 48, 104, 0},
    {73, 49, 105, 0},  // keypad 9
    {74, 53, 109, 0},  // keypad subtract
    {78, 52, 107, 0},  // keypad add
    {83, 55, 110, 0},  // keypad decimal point
    {156, 54, 108, 0}, // keypad enter
    {181, 50, 111, 0}, // keypad divide
    {55, 51, 106, 0},  // keypad multiply
    {30, 56, 'A', 'A'},
    {48, 56, 'B', 'B'},
    {46, 56, 'C', 'C'},
    {32, 56, 'D', 'D'},
    {18, 56, 'E', 'E'},
    {33, 56, 'F', 'F'},
    {34, 56, 'G', 'G'},
    {35, 56, 'H', 'H'},
    {23, 56, 'I', 'I'},
    {36, 56, 'J', 'J'},
    {37, 56, 'K', 'K'},
    {38, 56, 'L', 'L'},
    {50, 56, 'M', 'M'},
    {49, 56, 'N', 'N'},
    {24, 56, 'O', 'O'},
    {25, 56, 'P', 'P'},
    {16, 56, 'Q', 'Q'},
    {19, 56, 'R', 'R'},
    {31, 56, 'S', 'S'},
    {20, 56, 'T', 'T'},
    {22, 56, 'U', 'U'},
    {47, 56, 'V', 'V'},
    {17, 56, 'W', 'W'},
    {45, 56, 'X', 'X'},
    {21, 56, 'Y', 'Y'},
    {44, 56, 'Z', 'Z'},
    {11, 56, '0', '0'},
    {2, 56, '1', '1'},
    {3, 56, '2', '2'},
    {4, 56, '3', '3'},
    {5, 56, '4', '4'},
    {6, 56, '5', '5'},
    {7, 56, '6', '6'},
    {8, 56, '7', '7'},
    {9, 56, '8', '8'},
    {10, 56, '9', '9'},
};

} // namespace

int KeyTable::Lookup(int value, Column searchColumn, Column resultColumn, int fallback)
{
    for (const auto& row : Rows)
    {
        if (row[searchColumn] == value)
            return row[resultColumn];
    }
    return fallback;
}

int KeyTable::Get(int row, Column column)
{
    return row >= 0 && row < RowCount ? Rows[row][column] : 0;
}

} // namespace Fm3
