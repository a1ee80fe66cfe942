#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Fm3
{

// The lines a font breaks a text into. Clearing keeps the strings and their
// storage, so that a text laid out again into the same list needs no new
// memory while its lines fit the old ones.
class GuiTextLines
{
public:
    // Forgets the lines, keeping their storage.
    void Clear() { quantity = 0; }
    int GetQuantity() const { return quantity; }
    // Index from 0 to the quantity - 1.
    const std::u16string& operator[](int index) const { return lines[static_cast<std::size_t>(index)]; }
    void Append(std::u16string_view line)
    {
        if (static_cast<std::size_t>(quantity) < lines.size())
            lines[static_cast<std::size_t>(quantity)].assign(line);
        else
            lines.emplace_back(line);
        ++quantity;
    }

private:
    std::vector<std::u16string> lines;
    int quantity = 0;
};

} // namespace Fm3
