#pragma once

namespace Fm3
{

// The one table that relates the four codes of each key: its DirectInput
// code (the index of the key-state buffers and of key bindings), the
// engine's key id, the virtual key and the character. Searched from the
// first row, the first match winning: the character column holds 0 for
// every key without a character and the first such row is the right arrow,
// so the character 0 gives key id 12.
class KeyTable
{
public:
    enum Column
    {
        DirectInputColumn = 0,
        KeyIdColumn = 1,
        VirtualKeyColumn = 2,
        CharacterColumn = 3
    };

    static constexpr int RowCount = 89;
    // The id of every key without one of its own.
    static constexpr int CharacterKeyId = 56;

    // The result column of the first row whose search column holds value;
    // fallback when none does.
    static int Lookup(int value, Column searchColumn, Column resultColumn, int fallback);

    static int Get(int row, Column column);
};

} // namespace Fm3
