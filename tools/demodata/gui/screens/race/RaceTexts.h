#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

#include <string>

namespace DemoData
{

// Adds to a file its texts, in both languages or once for all, and the
// definitions the game opens by id.
class RaceTexts
{
public:
    explicit RaceTexts(ScreenFile& file) : file(file) {}

    // A text that differs by language.
    void Add(const std::string& id, const std::string& en, const std::string& de);
    // A text the same in every language (a placeholder the game overwrites,
    // a number or a sign); may be empty.
    void Same(const std::string& id, const std::string& text = "");
    // A definition the game opens by id.
    void Dialog(const std::string& id);
    void Hud(const std::string& id);

private:
    ScreenFile& file;
};

} // namespace DemoData
