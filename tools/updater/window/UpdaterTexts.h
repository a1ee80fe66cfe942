#pragma once

#include <string>
#include <vector>

namespace Fm3
{

// The updater's 13 player-facing texts in the player's language. Each starts
// as its built-in text; initLanguage takes the texts of the language's string
// table over it. Texts are UTF-8.
enum UpdaterTextId
{
    TextCheckingVersion = 0,
    TextNewUpdater = 1,
    TextPlay = 2,
    TextError = 3,
    TextFailedTempFile = 4,
    TextFailedUpdater = 5,
    TextPackets = 6,
    TextSkip = 7,
    TextNoConnection = 8,
    TextFailDownUpdater = 9,
    TextFailFileUpdate = 10,
    TextNoData = 11,
    TextRemain = 12,
    UpdaterTextCount = 13
};

// One language's string table: the language id and its strings by id (0 to
// 15); a null entry is a string the table lacks.
struct UpdaterStringTable
{
    static constexpr int Size = 16;
    // A text of this many characters (UTF-16 units) or more does not fit its
    // slot and leaves the text as it was.
    static constexpr int TextLimit = 100;

    int languageId = 0;
    const char* texts[Size] = {};
};

// The language id of a "language" option's code, compared case-insensitively:
// "de" 7, "en" 9, "fr" 12, "es" 10, "it" 16, "no" 20, "rm" 512; an empty code
// is "de"; any other code has no language of its own (0, the neutral table).
int UpdaterLanguageId(const std::string& code);

// The seven string tables compiled into the updater: the neutral (English)
// one with id 0 and those of de, fr, es, it, no and rm.
const std::vector<UpdaterStringTable>& BuiltInStringTables();

// Sets every text to its built-in text, then takes each string of the code's
// table (the neutral table for a code without one) that is shorter than the
// slot. Always true.
bool InitLanguage(const std::string& code, const std::vector<UpdaterStringTable>& tables);
// InitLanguage with the run's "language" option and the built-in tables.
bool initLanguage();

// The language id the last InitLanguage chose (that of "de" before).
int CurrentLanguageId();

// The text of the id as the last initLanguage left it (built-in before).
const std::string& UpdaterText(int id);
std::u16string UpdaterTextW(int id);

} // namespace Fm3
