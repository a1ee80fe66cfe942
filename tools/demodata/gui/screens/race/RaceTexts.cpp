/*
 * Appends each entry to the end of the ScreenFile it refers to, without checking for an id already
 * there; that file must outlive the object.
 */
#include "tools/demodata/gui/screens/race/RaceTexts.h"

namespace DemoData
{

void RaceTexts::Add(const std::string& id, const std::string& en, const std::string& de)
{
    file.texts.push_back({id, en, de});
}

void RaceTexts::Same(const std::string& id, const std::string& text)
{
    // The empty last field marks one text for both languages.
    file.texts.push_back({id, text, ""});
}

void RaceTexts::Dialog(const std::string& id)
{
    file.definitions.push_back({id, "dialog", ScreenKind::Dialog});
}

void RaceTexts::Hud(const std::string& id)
{
    file.definitions.push_back({id, "hud", ScreenKind::Hud});
}

} // namespace DemoData
