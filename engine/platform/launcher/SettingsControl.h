#pragma once

#include <string>
#include <vector>

namespace Fm3
{

// One control of a page of the start-up settings window, with its state:
// what the window draws and what the page logic reads back.
struct SettingsControl
{
    enum Kind
    {
        Label,
        Button,
        CheckBox,
        ComboBox,
        Slider
    };

    Kind kind = Label;
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::u16string text;
    // Buttons: the default push button (Return presses it).
    bool isDefault = false;
    // Check boxes.
    bool checked = false;
    // Combo boxes: the entries, the selected one (-1: none) and the height
    // of the opened list.
    std::vector<std::u16string> items;
    int selection = -1;
    int listHeight = 0;

    // Labels with id 3 are drawn right-aligned.
    bool IsRightAligned() const { return kind == Label && id == 3; }
    // Whether Tab stops at it.
    bool TakesFocus() const { return kind != Label; }
};

} // namespace Fm3
