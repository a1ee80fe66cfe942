#pragma once

#include "tools/updater/engine/UpdateFailure.h"

#include <string>

namespace Fm3
{

// The player's words for the failures whose technical text is not meant for
// him, in the languages of the window's texts: "The update server sent
// damaged data", "Not enough disk space in FOLDER", "No connection to the
// update server" and "The update server did not send the update (HTTP
// STATUS)" in English, and for a file that cannot take its place the
// window's "The file could not be updated.", the file and why (in English
// and German; the other languages give the why in English); and the player's words for a game that could not
// be started, "The game could not be started: PROGRAM".
class UpdaterFailureTexts
{
public:
    // The text of the failure in the language of the id (UpdaterLanguageId;
    // a language without texts of its own has the English ones); empty for
    // a failure without a kind.
    static std::string Text(const UpdateFailure& failure, int languageId);
    // The same in the language the last InitLanguage chose, as UTF-16.
    static std::u16string TextW(const UpdateFailure& failure);
    // The text of a game program that could not be started, in the
    // language of the id, and in the language the last InitLanguage chose.
    static std::string GameNotStarted(const std::string& program, int languageId);
    static std::u16string GameNotStartedW(const std::string& program);
};

} // namespace Fm3
