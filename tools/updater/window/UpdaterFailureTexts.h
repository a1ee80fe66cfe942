#pragma once

#include "tools/updater/engine/UpdateFailure.h"

#include <string>

namespace Fm3
{

// The player's words for the failures whose technical text is not meant for
// him, in the languages of the window's texts: "The update server sent
// damaged data", "Not enough disk space in FOLDER" and "No connection to the
// update server" in English.
class UpdaterFailureTexts
{
public:
    // The text of the failure in the language of the id (UpdaterLanguageId;
    // a language without texts of its own has the English ones); empty for
    // a failure without a kind.
    static std::string Text(const UpdateFailure& failure, int languageId);
    // The same in the language the last InitLanguage chose, as UTF-16.
    static std::u16string TextW(const UpdateFailure& failure);
};

} // namespace Fm3
